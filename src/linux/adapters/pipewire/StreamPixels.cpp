/*
 * Checks a buffer's numbers before any pixel is read, then copies the picture row by row into the
 * order the frames are stored in.
 */
#include "linux/adapters/pipewire/StreamPixels.h"

#include <cstring>

#include "platform/WindowCapture.h"

namespace zuroru::adapters {

std::optional<PixelView> pixelView(const BufferLayout& b) {
    if (!b.data || b.size == 0 || b.width <= 0 || b.height <= 0) return std::nullopt;
    if (int64_t(b.width) * b.height > platform::kMaxPicturePixels) return std::nullopt;
    const int64_t packed = int64_t(b.width) * 4;
    const int64_t stride = b.stride == 0 ? packed : b.stride;
    // Refuses negative strides as well as rows too short for the width.
    if (stride < packed) return std::nullopt;
    Rect r{0, 0, b.width, b.height};
    if (b.crop && b.crop->width > 0 && b.crop->height > 0) {
        const Rect& c = *b.crop;
        // Subtracting keeps the sum of position and size from overflowing: x 90 with width 20 in a
        // picture 100 wide fails, as 90 is more than 80.
        if (c.x < 0 || c.y < 0 || c.x > b.width - c.width || c.y > b.height - c.height)
            return std::nullopt;
        r = c;
    }
    // The chunk must lie inside the mapping, and the rows read inside the chunk.
    if (b.offset > b.mapped || b.size > b.mapped - b.offset) return std::nullopt;
    // The last row counts without its padding: stride 20 and a 2 by 2 crop at (1, 1) give start 24
    // and end 24 + 20 + 8 = 52.
    const int64_t start = int64_t(r.y) * stride + int64_t(r.x) * 4;
    const int64_t end = start + int64_t(r.height - 1) * stride + int64_t(r.width) * 4;
    if (end > int64_t(b.size)) return std::nullopt;
    return PixelView{b.data + b.offset + start, int(stride), r.width, r.height};
}

void copyAsBGRX(const PixelView& view, PixelOrder order, uint8_t* dst, int dstStride) {
    const size_t rowBytes = size_t(view.width) * 4;
    const bool swap = order == PixelOrder::RGBx || order == PixelOrder::RGBA;
    for (int y = 0; y < view.height; ++y) {
        const uint8_t* from = view.first + size_t(y) * view.stride;
        uint8_t* to = dst + size_t(y) * dstStride;
        if (!swap) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        // Red and blue trade places; the fourth byte is carried over unchanged.
        for (int x = 0; x < view.width; ++x) {
            to[x * 4 + 0] = from[x * 4 + 2];
            to[x * 4 + 1] = from[x * 4 + 1];
            to[x * 4 + 2] = from[x * 4 + 0];
            to[x * 4 + 3] = from[x * 4 + 3];
        }
    }
}

}  // namespace zuroru::adapters
