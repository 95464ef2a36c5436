// The baseline of the start-up benchmark: the least a Qt Widgets program does to show a
// window of the same size.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.resize(650, 420);
    window.show();
    return application.exec();
}
