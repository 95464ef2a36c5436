// Draws the SVG icon at the given sizes while the program is built, so that the program
// itself neither loads Qt's SVG modules nor draws the icon while it starts. Each size is
// written as its bare pixels, premultiplied RGBA bytes row by row: reading a PNG instead
// would cost the program a scan of Qt's image plugins and the decoding.
// Usage: render_icon ICON.svg OUTPUT_DIRECTORY SIZE...   writes OUTPUT_DIRECTORY/SIZE.rgba

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: render_icon ICON.svg OUTPUT_DIRECTORY SIZE...\n");
        return 2;
    }
    const QDir output(arguments[2]);
    for (const QString& size_text : arguments.mid(3)) {
        bool is_number = false;
        const int size = size_text.toInt(&is_number);
        QImageReader reader(arguments[1]);
        reader.setScaledSize(QSize(size, size));
        const QImage image = reader.read().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        if (!is_number || size <= 0 || image.isNull()) {
            std::fprintf(stderr,
                         "render_icon: cannot draw %s at %s pixels: %s (Qt's SVG image plugin, "
                         "Debian: libqt6svg6, draws it)\n",
                         qPrintable(arguments[1]), qPrintable(size_text),
                         qPrintable(reader.errorString()));
            return 1;
        }
        const QString path = output.filePath(size_text + QStringLiteral(".rgba"));
        QFile file(path);
        const auto bytes = reinterpret_cast<const char*>(image.constBits());
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(bytes, image.sizeInBytes()) != image.sizeInBytes() || !file.flush()) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
