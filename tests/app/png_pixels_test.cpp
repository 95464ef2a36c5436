#include "app/png_pixels.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QResource>
#include <QTest>
#include <QWidget>

using namespace brenvik;

namespace {

QByteArray png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray big_endian(quint32 value) {
    const char bytes[] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                          static_cast<char>(value >> 8), static_cast<char>(value)};
    return {bytes, 4};
}

// A chunk with a zero checksum, which the decoder does not check.
QByteArray chunk(const char* type, const QByteArray& data) {
    return big_endian(static_cast<quint32>(data.size())) + type + data + QByteArray(4, '\0');
}

// An RGBA PNG made by hand from its rows, each a filter byte and then its samples.
QByteArray rgba_png(quint32 width, quint32 height, const QByteArray& rows) {
    return QByteArray("\x89PNG\r\n\x1a\n", 8) +
           chunk("IHDR",
                 big_endian(width) + big_endian(height) + QByteArray("\x08\x06\x00\x00\x00", 5)) +
           chunk("IDAT", qCompress(rows).mid(4)) + chunk("IEND", {});
}

// Two pixels, the second given as its difference from the first (the Sub filter).
QByteArray sub_filtered_pair() {
    return rgba_png(2, 1, QByteArray("\x01\x10\x20\x30\x40\x01\x01\x01\x01", 9));
}

QByteArray unknown_filter() {
    return rgba_png(1, 1, QByteArray("\x05\x01\x02\x03\x04", 5));
}

QByteArray rows_shorter_than_header() {
    return rgba_png(2, 1, QByteArray("\x00\x01\x02\x03\x04", 5));
}

QImage read_by_qt(const QByteArray& png) {
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGBA8888);
}

// Noise makes the PNG writer pick a different row filter from row to row; the gradient and
// the flat rows give it the others.
QImage varied_image(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int kind = y % 3;
            const QRgb pixel = kind == 0   ? random.generate()
                               : kind == 1 ? qRgba(x * 7, y * 5, x + y, (x * 3) % 256)
                                           : qRgba(10, 20, 30, 40);
            image.setPixel(x, y, pixel);
        }
    }
    return image;
}

} // namespace

class PngPixelsTest : public QObject {
    Q_OBJECT

private slots:
    void reads_what_qt_reads_data() {
        QTest::addColumn<QImage>("image");
        QTest::newRow("varied rows, every filter") << varied_image(37, 30);
        QTest::newRow("one pixel") << varied_image(1, 1);
        QTest::newRow("one column") << varied_image(1, 9);
        QTest::newRow("fully transparent") << [] {
            QImage image(5, 4, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            return image;
        }();
    }

    void reads_what_qt_reads() {
        QFETCH(QImage, image);
        const QByteArray png = png_of(image);
        const auto decoded = decode_rgba_png(png);
        QVERIFY(decoded.has_value());
        QCOMPARE(*decoded, read_by_qt(png));
    }

    // The style draws each group box's frame from this image; were it to stop being read,
    // start-up would silently pay for Qt's image readers again.
    void reads_the_group_box_frame_qt_ships() {
        const QString path =
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");
        const QResource frame(path);
        const QByteArray png = frame.uncompressedData();
        QVERIFY(!png.isEmpty());
        const auto decoded = decode_rgba_png(png);
        QVERIFY(decoded.has_value());
        QCOMPARE(*decoded, read_by_qt(png));
    }

    void reads_rows_made_by_hand() {
        const auto decoded = decode_rgba_png(sub_filtered_pair());
        QVERIFY(decoded.has_value());
        QCOMPARE(decoded->pixelColor(0, 0), QColor(0x10, 0x20, 0x30, 0x40));
        QCOMPARE(decoded->pixelColor(1, 0), QColor(0x11, 0x21, 0x31, 0x41));
    }

    void refuses_other_and_damaged_input_data() {
        QTest::addColumn<QByteArray>("png");
        const QByteArray good = png_of(varied_image(16, 12));
        QImage opaque(6, 6, QImage::Format_RGB32);
        opaque.fill(Qt::red);
        QTest::newRow("RGB without alpha") << png_of(opaque);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("signature only") << good.left(8);
        QTest::newRow("cut in the header") << good.left(20);
        QTest::newRow("cut in the image data") << good.left(good.size() / 2);
        QTest::newRow("no end chunk") << good.left(good.size() - 12);
        QTest::newRow("unknown row filter") << unknown_filter();
        QTest::newRow("rows shorter than the header says") << rows_shorter_than_header();
        QTest::newRow("not a PNG") << QByteArray("GIF89a and more bytes than a header");
        QByteArray huge = good;
        // Width at offset 16: 65536 pixels, beyond what a frame is.
        huge[16] = 0;
        huge[17] = 1;
        huge[18] = 0;
        huge[19] = 0;
        QTest::newRow("too wide") << huge;
        QByteArray length_past_end = good;
        length_past_end[33] = 127;
        QTest::newRow("chunk longer than the data") << length_past_end;
    }

    void refuses_other_and_damaged_input() {
        QFETCH(QByteArray, png);
        QVERIFY(!decode_rgba_png(png).has_value());
    }
};

QTEST_MAIN(PngPixelsTest)
#include "png_pixels_test.moc"
