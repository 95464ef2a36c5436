#pragma once

#include <QByteArrayView>
#include <QImage>
#include <optional>

namespace brenvik {

// The pixels of a PNG of 8-bit RGBA samples without interlacing (colour type 6, bit depth 8),
// as a QImage in RGBA8888: the form of the images Qt's styles draw their frames from. Nullopt
// for any other PNG and for damaged data. Reading through QImageReader instead would first
// make Qt scan its image-format plugins, which costs more than decoding so small an image.
std::optional<QImage> decode_rgba_png(QByteArrayView png);

} // namespace brenvik
