#pragma once

#include <QPixmap>
#include <QProxyStyle>

namespace brenvik {

// The window's style as it draws, without guessing the format of an image before the first
// frame: the first image a Qt program reads without a format named makes Qt load every
// image-format plugin to ask each whether it knows the data. Fusion reads such an image for the
// frame of every group box, and the menu bar asks for its extension icon, three more, in its
// constructor. The frame's image is decoded here as the PNG it is, without Qt's image readers,
// which would still scan the plugins, and the icon is made only when it is first drawn (the
// menu bar shows it only when its menus do not fit).
class ImagePluginFreeStyle final : public QProxyStyle {
public:
    explicit ImagePluginFreeStyle(QStyle* base);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    // Read when the style is made, which is before the window's faces are loaded, so that the
    // first paint does not wait for it. Null when the base style is not Fusion, when Qt no
    // longer has the image or it is no longer in the form the decoder reads, and then the base
    // style draws.
    QPixmap group_box_frame_;
};

} // namespace brenvik
