// The baseline of the start-up benchmark: the program's window as a plain Qt Widgets program
// builds it, in main and in one pass, with nothing the program does around it (no tool
// discovery, no directory listing, no threads beside the window, Qt's stock Fusion style).
// The same regions, texts, faces, list and log sizes, so that it draws about as many pixels
// and glyphs as the program. Against the program it shows what the program adds to the
// window's own cost; against the bare window, what the window's content costs.

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <initializer_list>
#include <utility>

namespace {

QFont window_font(int points, bool bold) {
    QFont font = QApplication::font();
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

QWidget* radio_row(const QString& caption, std::initializer_list<const char*> choices) {
    auto* row_widget = new QWidget;
    auto* row = new QHBoxLayout(row_widget);
    row->setContentsMargins(0, 0, 0, 6);
    row->addWidget(new QLabel(caption));
    auto* group = new QButtonGroup(row_widget);
    for (const char* choice : choices) {
        auto* button = new QRadioButton(QString::fromLatin1(choice));
        group->addButton(button);
        row->addWidget(button);
    }
    group->buttons().constFirst()->setChecked(true);
    row->addStretch(1);
    return row_widget;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Plain Qt window"));
    // As the program's, the window takes the natural size of its contents, at least 650x420.
    window.layout()->setSizeConstraint(QLayout::SetFixedSize);

    QMenu* file_menu = window.menuBar()->addMenu(QStringLiteral("&File"));
    file_menu->addAction(QStringLiteral("Quit"))->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    QMenu* help_menu = window.menuBar()->addMenu(QStringLiteral("&Help"));
    help_menu->addAction(QStringLiteral("Credits"));
    help_menu->addAction(QStringLiteral("Changelog"));
    help_menu->addSeparator();
    help_menu->addAction(QStringLiteral("About"));

    auto* body = new QWidget;
    body->setMinimumSize(650, 420 - window.menuBar()->sizeHint().height());
    auto* regions = new QVBoxLayout(body);
    regions->setContentsMargins(8, 4, 8, 0);
    regions->setSpacing(4);

    auto* browser = new QGroupBox(QStringLiteral("File Browser"));
    auto* browser_layout = new QVBoxLayout(browser);
    auto* directory_row = new QHBoxLayout;
    directory_row->addWidget(new QLabel(QStringLiteral("Directory:")));
    auto* directory = new QLineEdit(QDir::currentPath());
    directory->setMinimumWidth(directory->fontMetrics().averageCharWidth() * 60);
    directory_row->addWidget(directory, 1);
    directory_row->addWidget(new QPushButton(QStringLiteral("Browse...")));
    directory_row->addWidget(new QPushButton(QStringLiteral("Refresh")));
    browser_layout->addLayout(directory_row);
    browser_layout->addWidget(new QLabel(QStringLiteral("Files (*.iso, *.cue):")));
    auto* files = new QTreeWidget;
    files->setHeaderLabels(
        {QStringLiteral("Filename"), QStringLiteral("Size"), QStringLiteral("Type")});
    files->setRootIsDecorated(false);
    files->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    files->header()->setDefaultAlignment(Qt::AlignCenter);
    // The program's list: its natural column widths and six rows; its log shows four lines.
    for (const auto& [column, width] : {std::pair{0, 320}, {1, 100}, {2, 60}}) {
        files->header()->resizeSection(column, width);
    }
    files->setFixedHeight(files->header()->sizeHint().height() + 6 * files->fontMetrics().height() +
                          2 * files->frameWidth());
    browser_layout->addWidget(files);
    regions->addWidget(browser);

    auto* file_label = new QLabel(QStringLiteral("File: Not Set"));
    file_label->setFont(window_font(9, true));
    regions->addWidget(file_label);

    auto* options = new QGroupBox(QStringLiteral("Compression Options"));
    auto* options_layout = new QVBoxLayout(options);
    options_layout->addWidget(radio_row(QStringLiteral("Output Format:"), {"CHD", "ZSO", "CSO"}));
    options_layout->addWidget(radio_row(QStringLiteral("Compression Engine:"), {"ziso", "maxcso"}));
    options_layout->addWidget(
        new QCheckBox(QStringLiteral("Output as Filename.* (keep source name)")));
    regions->addWidget(options);

    auto* actions = new QHBoxLayout;
    actions->addWidget(new QPushButton(QStringLiteral("Compress")));
    actions->addWidget(new QPushButton(QStringLiteral("BIN2ISO")));
    actions->addStretch(1);
    actions->addWidget(new QPushButton(QStringLiteral("Quit")));
    regions->addLayout(actions);

    auto* log_frame = new QGroupBox(QStringLiteral("Log"));
    auto* log = new QPlainTextEdit;
    log->setReadOnly(true);
    QFont log_font(QStringLiteral("Consolas"), 9);
    log_font.setStyleHint(QFont::Monospace);
    log->setFont(log_font);
    log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (const char* tool : {"chdman", "ziso", "maxcso", "bin2iso"}) {
        log->appendPlainText(QStringLiteral("[MISS] %1: not found").arg(QString::fromLatin1(tool)));
    }
    log->setFixedHeight(log->fontMetrics().lineSpacing() * 4 + 2 * log->frameWidth() + 8);
    (new QVBoxLayout(log_frame))->addWidget(log);
    regions->addWidget(log_frame);

    auto* status = new QLabel(QStringLiteral("Ready"));
    status->setFont(window_font(8, false));
    status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    regions->addWidget(status);

    window.setCentralWidget(body);
    window.show();
    return application.exec();
}
