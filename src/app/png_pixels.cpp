/*
 * Turns the bytes of a PNG into a QImage. decode_rgba_png checks the signature, walks the chunks
 * to gather the size and the compressed samples, inflates them, has unfilter restore the samples
 * in place and copies the rows into the image. Sizes are checked before the bytes they describe
 * are read, and a failed check ends the decoding with nullopt.
 */
#include "app/png_pixels.h"

#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace brenvik {

namespace {

constexpr std::size_t SIGNATURE_SIZE = 8;
// The array also holds a terminating null, so comparisons use SIGNATURE_SIZE, not sizeof.
constexpr char SIGNATURE[] = "\x89PNG\r\n\x1a\n";
constexpr int BYTES_PER_PIXEL = 4;
// The images are a style's small frames; a larger side is refused, so that damaged data cannot
// ask for a large buffer.
constexpr std::uint32_t MAX_SIDE = 1024;

std::uint32_t big_endian_32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 |
           std::uint32_t{b[3]};
}

// Picks the neighbour nearest to left + up - up_left; a tie goes to left, then to up. With left
// 10, up 20 and up_left 12 the estimate is 18, the distances are 8, 2 and 6, and up is returned.
int paeth(int left, int up, int up_left) {
    const int estimate = left + up - up_left;
    const int to_left = std::abs(estimate - left);
    const int to_up = std::abs(estimate - up);
    const int to_up_left = std::abs(estimate - up_left);
    if (to_left <= to_up && to_left <= to_up_left) {
        return left;
    }
    return to_up <= to_up_left ? up : up_left;
}

// Undoes the row filters in place; `rows` holds each row's filter byte and then its samples.
bool unfilter(unsigned char* rows, std::size_t row_bytes, std::size_t height) {
    const std::size_t stride = row_bytes + 1;
    for (std::size_t y = 0; y < height; ++y) {
        unsigned char* row = rows + y * stride + 1;
        const unsigned char* above = y > 0 ? rows + (y - 1) * stride + 1 : nullptr;
        const int filter = row[-1];
        for (std::size_t x = 0; x < row_bytes; ++x) {
            // Four bytes back is the same channel of the previous pixel, already restored because
            // the loop runs left to right. Neighbours outside the image count as 0.
            const int left = x >= BYTES_PER_PIXEL ? row[x - BYTES_PER_PIXEL] : 0;
            const int up = above != nullptr ? above[x] : 0;
            const int up_left =
                above != nullptr && x >= BYTES_PER_PIXEL ? above[x - BYTES_PER_PIXEL] : 0;
            int predicted = 0;
            switch (filter) {
            case 0:
                break;
            case 1:
                predicted = left;
                break;
            case 2:
                predicted = up;
                break;
            case 3:
                predicted = (left + up) / 2;
                break;
            case 4:
                predicted = paeth(left, up, up_left);
                break;
            default:
                // The rows may be half restored here, so the caller must drop them.
                return false;
            }
            // The cast keeps the sum modulo 256, as the filters require: 250 + 10 gives 4.
            row[x] = static_cast<unsigned char>(row[x] + predicted);
        }
    }
    return true;
}

} // namespace

std::optional<QImage> decode_rgba_png(QByteArrayView png) {
    if (static_cast<std::size_t>(png.size()) < SIGNATURE_SIZE ||
        std::memcmp(png.data(), SIGNATURE, SIGNATURE_SIZE) != 0) {
        return std::nullopt;
    }
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool ended = false;
    // qUncompress takes the size of the result first, then the zlib stream that the image
    // data chunks together hold.
    QByteArray compressed(4, '\0');
    for (auto at = static_cast<qsizetype>(SIGNATURE_SIZE); !ended;) {
        // A chunk takes 12 bytes besides its data: length, type and checksum, four each. Data that
        // stops before IEND fails here, which also ends the loop.
        if (png.size() - at < 12) {
            return std::nullopt;
        }
        const std::uint32_t length = big_endian_32(png.data() + at);
        const QByteArrayView type = png.sliced(at + 4, 4);
        // The check above keeps this difference from going negative, so the cast to unsigned is
        // exact.
        if (length > static_cast<std::uint64_t>(png.size() - at - 12)) {
            return std::nullopt;
        }
        const char* data = png.data() + at + 8;
        if (type == "IHDR") {
            // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace 0.
            if (length != 13 || std::memcmp(data + 8, "\x08\x06\x00\x00\x00", 5) != 0) {
                return std::nullopt;
            }
            width = big_endian_32(data);
            height = big_endian_32(data + 4);
        } else if (type == "IDAT") {
            compressed.append(data, static_cast<qsizetype>(length));
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + static_cast<qsizetype>(length);
    }
    // Without an IHDR chunk both sides are still 0 and are refused here.
    if (width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE) {
        return std::nullopt;
    }
    const std::size_t row_bytes = std::size_t{width} * BYTES_PER_PIXEL;
    const std::size_t filtered_size = (row_bytes + 1) * height;
    // MAX_SIDE keeps this within 32 bits: 1024 by 1024 pixels need 4097 * 1024 = 4195328 bytes.
    const auto expected = static_cast<std::uint32_t>(filtered_size);
    for (int i = 0; i < 4; ++i) {
        // Most significant byte first: an image of 2 by 2 has 2 * (8 + 1) = 18 bytes, written as
        // 0, 0, 0, 18.
        compressed[i] = static_cast<char>(expected >> (24 - 8 * i));
    }
    QByteArray rows = qUncompress(compressed);
    // qUncompress returns an empty array on failure, which never matches. The size must be
    // compared first, since unfilter trusts it for its bounds.
    if (static_cast<std::size_t>(rows.size()) != filtered_size ||
        !unfilter(reinterpret_cast<unsigned char*>(rows.data()), row_bytes, height)) {
        return std::nullopt;
    }
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
    if (image.isNull()) {
        return std::nullopt;
    }
    for (std::uint32_t y = 0; y < height; ++y) {
        // Copied row by row, because each decoded row starts with a filter byte that the image has
        // no place for.
        std::memcpy(image.scanLine(static_cast<int>(y)), rows.constData() + y * (row_bytes + 1) + 1,
                    row_bytes);
    }
    return image;
}

} // namespace brenvik
