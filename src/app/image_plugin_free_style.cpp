/*
 * Draws group box frames from a pixmap decoded once in the constructor and passes other primitives
 * on to the base style. The two toolbar extension icons are handed out as placeholders, whose
 * engine fetches the real icon from the base style at the first paint, pixmap or size request and
 * keeps it. If the frame could not be decoded, the pixmap stays null and the base style draws
 * group boxes too.
 */
#include "app/image_plugin_free_style.h"

#include "app/png_pixels.h"

#include <QGroupBox>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QResource>
#include <QStyleOption>
#include <algorithm>
#include <qdrawutil.h>

namespace brenvik {

namespace {

// Fusion's space above the frame of a group box, below its title, and the width of the
// frame image's corners.
constexpr int GROUP_BOX_TOP_MARGIN = 3;
constexpr int FRAME_MARGIN = 6;

// Asks the style for its icon when the icon is first used.
class DeferredIconEngine final : public QIconEngine {
public:
    DeferredIconEngine(const QStyle* style, QStyle::StandardPixmap which)
        : style_(style), which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    // A null result from the style is not remembered, so the next request asks again. If the style
    // is destroyed before the first fetch, the icon stays null.
    const QIcon& icon() {
        if (icon_.isNull() && style_ != nullptr) {
            icon_ = style_->standardIcon(which_);
        }
        return icon_;
    }

    QPointer<const QStyle> style_;
    QStyle::StandardPixmap which_;
    QIcon icon_;
};

bool is_fusion(const QStyle* style) {
    return style->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) == 0;
}

} // namespace

ImagePluginFreeStyle::ImagePluginFreeStyle(QStyle* base) : QProxyStyle(base) {
    if (!is_fusion(baseStyle())) {
        return;
    }
    const QResource frame(
        QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
    // QPixmap needs the application object, so that must exist before this style is constructed.
    if (const auto pixels = decode_rgba_png(frame.uncompressedData())) {
        group_box_frame_ = QPixmap::fromImage(*pixels);
    }
}

void ImagePluginFreeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                         QPainter* painter, const QWidget* widget) const {
    if (element != PE_FrameGroupBox || group_box_frame_.isNull()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const auto* box = qobject_cast<const QGroupBox*>(widget);
    // An untitled, uncheckable box leaves just 3 pixels above its frame. Otherwise the taller of
    // indicator and text counts: 14 and 17 give 17 + 3 = 20. Without a group box widget the larger
    // space is used as well.
    const int top = box != nullptr && !box->isCheckable() && box->title().isEmpty()
                        ? GROUP_BOX_TOP_MARGIN
                        : std::max(pixelMetric(PM_ExclusiveIndicatorHeight, option, widget),
                                   option->fontMetrics.height()) +
                              GROUP_BOX_TOP_MARGIN;
    qDrawBorderPixmap(painter, option->rect.adjusted(0, top, 0, 0),
                      QMargins(FRAME_MARGIN, FRAME_MARGIN, FRAME_MARGIN, FRAME_MARGIN),
                      group_box_frame_);
}

QIcon ImagePluginFreeStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                         const QWidget* widget) const {
    if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton) {
        return QProxyStyle::standardIcon(icon, option, widget);
    }
    // The engine gets the base style, not this one: asking this one would return another deferred
    // icon, without end.
    return QIcon(new DeferredIconEngine(baseStyle(), icon));
}

} // namespace brenvik
