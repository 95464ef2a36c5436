/*
 * Compares a style built on Fusion with plain Fusion, pixel for pixel. Each test creates both
 * styles afresh, renders the same group box or standard icon under each and compares the resulting
 * images. No reference pictures are stored, so the expected look follows the Fusion of the Qt in
 * use.
 */
#include "app/image_plugin_free_style.h"

#include <QGroupBox>
#include <QImage>
#include <QStyleFactory>
#include <QTest>
#include <memory>

using namespace brenvik;

class ImagePluginFreeStyleTest : public QObject {
    Q_OBJECT

private slots:
    void group_boxes_look_as_under_fusion_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<QSize>("size");
        QTest::newRow("titled") << QStringLiteral("Compression Options") << false
                                << QSize(634, 120);
        QTest::newRow("untitled") << QString() << false << QSize(300, 301);
        QTest::newRow("checkable") << QStringLiteral("Log") << true << QSize(200, 80);
        QTest::newRow("smaller than the frame's corners")
            << QStringLiteral("A") << false << QSize(9, 40);
    }

    void group_boxes_look_as_under_fusion() {
        QFETCH(QString, title);
        QFETCH(bool, checkable);
        QFETCH(QSize, size);
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        ImagePluginFreeStyle image_plugin_free(QStyleFactory::create(QStringLiteral("Fusion")));
        const auto drawn_under = [&](QStyle* style) {
            // A fresh box for each style, gone before the style is: setStyle does not take
            // ownership, so the style must outlive the box.
            QGroupBox box(title);
            box.setCheckable(checkable);
            box.setStyle(style);
            box.resize(size);
            return box.grab().toImage();
        };
        QCOMPARE(drawn_under(&image_plugin_free), drawn_under(fusion.get()));
    }

    void the_menu_bar_extension_icon_is_fusions() {
        const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        ImagePluginFreeStyle image_plugin_free(QStyleFactory::create(QStringLiteral("Fusion")));
        for (const auto which : {QStyle::SP_ToolBarHorizontalExtensionButton,
                                 QStyle::SP_ToolBarVerticalExtensionButton}) {
            const QIcon expected = fusion->standardIcon(which);
            const QIcon icon = image_plugin_free.standardIcon(which);
            // Checked first, because two null icons would give equal empty images and pass the
            // comparison below.
            QVERIFY(!icon.isNull());
            // Two sizes, so that an icon that matches at only one of them fails.
            for (const int side : {16, 32}) {
                QCOMPARE(icon.pixmap(side).toImage(), expected.pixmap(side).toImage());
            }
        }
    }
};

QTEST_MAIN(ImagePluginFreeStyleTest)
#include "image_plugin_free_style_test.moc"
