#pragma once
// The pixels of one video buffer as the frame codec wants them: which part of a mapped buffer
// holds the picture (size, stride, crop), and its bytes turned into B, G, R, X.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zuroru::adapters {

// The byte orders a window stream may negotiate (32 bits a pixel; X or A is not read).
enum class PixelOrder { BGRx, BGRA, RGBx, RGBA };

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// One buffer as it arrived: its mapping, the chunk's offset, stride and size, the negotiated
// size, and the crop the producer marked (absent or empty: the whole picture).
struct BufferLayout {
    const uint8_t* data = nullptr;
    size_t mapped = 0;
    uint32_t offset = 0;
    int32_t stride = 0;  // 0: rows are packed
    uint32_t size = 0;
    int width = 0, height = 0;
    std::optional<Rect> crop;
};

// The readable picture of a buffer: its first pixel, row stride and size.
struct PixelView {
    const uint8_t* first = nullptr;
    int stride = 0;
    int width = 0, height = 0;
};

// The picture the buffer holds, cropped; absent when it holds none (an empty chunk, as for
// a cursor-only update) or its numbers do not fit inside the mapping.
std::optional<PixelView> pixelView(const BufferLayout& buffer);

// Copies `view` into rows of B, G, R, X, `dstStride` bytes apart.
void copyAsBGRX(const PixelView& view, PixelOrder order, uint8_t* dst, int dstStride);

}  // namespace zuroru::adapters
