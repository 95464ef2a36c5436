// The reference of the start-up benchmark, for information: the least a Qt Widgets program does to show a
// main window of the program's minimum size with a line of text in it. Text is what makes a
// program read fontconfig's configuration and load a font, which no window with text skips.

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.setCentralWidget(new QLabel(QStringLiteral("A window that shows a line of text.")));
    window.resize(650, 420);
    window.show();
    return application.exec();
}
