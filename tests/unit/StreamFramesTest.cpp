// The pixels of a window stream's buffers: which part of a buffer is the picture, its bytes
// as B, G, R, X, and the newest-frame store between the stream's thread and its readers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "linux/adapters/pipewire/LatestFrame.h"
#include "linux/adapters/pipewire/StreamPixels.h"

using namespace zuroru;
using namespace zuroru::adapters;

namespace {

// Pixel (x, y) of the test pictures: colour channels that tell the pixel and the channel apart.
struct Colour {
    uint8_t r, g, b, a;
};
// Within a 5 x 3 picture no two values are alike across pixels and the three colours: red runs
// from 10 to 46, green from 100 to 136 and blue from 200 to 236. Pixel (4, 2), for example, is 46,
// 136, 236. A row adds 16, so pictures must stay narrower than 17 pixels.
Colour colourAt(int x, int y) {
    return {uint8_t(10 + x + 16 * y), uint8_t(100 + x + 16 * y), uint8_t(200 + x + 16 * y), 0x7F};
}

// A buffer of `width` x `height` pixels in `order`, rows `stride` bytes apart, after `offset`
// bytes, with padding bytes (0xEE) everywhere but the pixels.
std::vector<uint8_t> buffer(PixelOrder order, int width, int height, int stride, int offset) {
    // The padding value is 238, above the largest colour value of 236, so a padding byte read as a
    // colour always shows up as a mismatch.
    std::vector<uint8_t> bytes(size_t(offset) + size_t(stride) * height, 0xEE);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Colour c = colourAt(x, y);
            uint8_t* p = bytes.data() + offset + size_t(y) * stride + size_t(x) * 4;
            const bool bgr = order == PixelOrder::BGRx || order == PixelOrder::BGRA;
            p[0] = bgr ? c.b : c.r;
            p[1] = c.g;
            p[2] = bgr ? c.r : c.b;
            p[3] = c.a;
        }
    return bytes;
}

TEST(StreamFramesTest, BuffersBecomeBGRXPicturesOfTheirCrop) {
    struct Case {
        const char* name;
        PixelOrder order;
        int width, height, stride, offset;
        std::optional<Rect> crop;
    };
    // A stride of 0 means packed rows. The buffer is then filled at width * 4 bytes a row, while
    // the layout still passes the 0 on for pixelView to work out.
    const Case cases[] = {
        {"BGRx packed", PixelOrder::BGRx, 5, 3, 0, 0, std::nullopt},
        {"BGRA padded rows", PixelOrder::BGRA, 5, 3, 5 * 4 + 12, 0, std::nullopt},
        {"RGBx packed, stride given", PixelOrder::RGBx, 5, 3, 5 * 4, 0, std::nullopt},
        {"RGBA padded, after an offset", PixelOrder::RGBA, 5, 3, 64, 8, std::nullopt},
        {"BGRx cropped", PixelOrder::BGRx, 5, 3, 5 * 4 + 4, 0, Rect{1, 1, 3, 2}},
        {"RGBx cropped to one pixel", PixelOrder::RGBx, 5, 3, 0, 4, Rect{4, 2, 1, 1}},
        {"empty crop: the whole picture", PixelOrder::RGBA, 5, 3, 0, 0, Rect{0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int stride = c.stride == 0 ? c.width * 4 : c.stride;
        auto bytes = buffer(c.order, c.width, c.height, stride, c.offset);
        // The second number is the whole mapping and the later size only the chunk after the
        // offset. For the padded RGBA case these are 8 + 3 * 64 = 200 and 192.
        BufferLayout layout{bytes.data(),
                            bytes.size(),
                            uint32_t(c.offset),
                            c.stride,
                            uint32_t(bytes.size() - c.offset),
                            c.width,
                            c.height,
                            c.crop};
        auto view = pixelView(layout);
        ASSERT_TRUE(view);
        // An empty crop counts as none, so the whole picture is expected.
        const Rect r = c.crop && c.crop->width > 0 ? *c.crop : Rect{0, 0, c.width, c.height};
        ASSERT_EQ(view->width, r.width);
        ASSERT_EQ(view->height, r.height);
        const int outStride = r.width * 4 + 8;  // the copy honours the target's stride too
        std::vector<uint8_t> out(size_t(outStride) * r.height, 0);
        copyAsBGRX(*view, c.order, out.data(), outStride);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                // Output pixels count from the crop's corner: with the crop at (1, 1), the first
                // one must be source pixel (1, 1), whose red is 10 + 1 + 16 = 27. The fourth byte
                // is not compared.
                const Colour want = colourAt(r.x + x, r.y + y);
                const uint8_t* got = out.data() + size_t(y) * outStride + size_t(x) * 4;
                ASSERT_EQ(got[0], want.b) << x << "," << y;
                ASSERT_EQ(got[1], want.g) << x << "," << y;
                ASSERT_EQ(got[2], want.r) << x << "," << y;
            }
    }
}

TEST(StreamFramesTest, BuffersWhoseNumbersDoNotFitGiveNoPicture) {
    std::vector<uint8_t> bytes(4 * 4 * 4, 0);
    // Fits with nothing to spare: 4 rows of 16 bytes fill both the chunk and the mapping of 64.
    // That is why a change of one byte or one pixel is enough in most cases below.
    const BufferLayout fits{bytes.data(), bytes.size(), 0, 16, 64, 4, 4, std::nullopt};
    ASSERT_TRUE(pixelView(fits));
    struct Case {
        const char* name;
        BufferLayout layout;
    };
    // Each case starts from a fresh copy of the fitting layout, so changes do not add up.
    auto with = [&](auto change) {
        BufferLayout b = fits;
        change(b);
        return b;
    };
    // A chunk of 63 lacks the last byte of the last row, and an offset of 4 would end the chunk at
    // 68 in a mapping of 64.
    const Case cases[] = {
        {"no mapping", with([](auto& b) { b.data = nullptr; })},
        {"an empty chunk (a cursor-only update)", with([](auto& b) { b.size = 0; })},
        {"no size agreed", with([](auto& b) { b.width = 0; })},
        {"rows shorter than the width", with([](auto& b) { b.stride = 12; })},
        {"a chunk shorter than its rows", with([](auto& b) { b.size = 63; })},
        {"a chunk past the mapping", with([](auto& b) { b.offset = 4; })},
        {"an offset past the mapping", with([](auto& b) { b.offset = 65; })},
        {"a crop past the right edge", with([](auto& b) {
             // Columns 2 to 4 are asked for, but the last one is 3.
             b.crop = Rect{2, 0, 3, 1};
         })},
        {"a crop past the bottom", with([](auto& b) {
             b.crop = Rect{0, 3, 1, 2};
         })},
        {"a crop left of the picture", with([](auto& b) {
             b.crop = Rect{-1, 0, 2, 2};
         })},
        {"more pixels than any picture may have", with([](auto& b) {
             b.width = 16385;
             b.height = 16384;
             // The stride grows with the width, so the rule about short rows is not what refuses
             // this one.
             b.stride = 16385 * 4;
         })},
    };
    for (const auto& c : cases) EXPECT_FALSE(pixelView(c.layout)) << c.name;
}

// A one-colour picture whose every byte is `value`, as a stream buffer would hold it.
struct Filled {
    Filled(int width, int height, uint8_t value)
        : bytes(size_t(width) * height * 4, value), view{bytes.data(), width * 4, width, height} {}
    // Declared before the view, which takes its pointer from here. Moving a Filled keeps the
    // vector's storage and so the view; a copy's view would still point at the bytes of the
    // original.
    std::vector<uint8_t> bytes;
    PixelView view;
};

TEST(StreamFramesTest, TheStoreKeepsTheNewestFrameNumberedUntilTheEnd) {
    LatestFrame frames;
    // Starts at a value no frame has here, so the 0 below shows that latest() writes the number
    // even without a frame.
    uint64_t sequence = 99;
    EXPECT_FALSE(frames.latest(&sequence));
    EXPECT_EQ(sequence, 0u);
    EXPECT_FALSE(frames.size());

    Filled first(4, 2, 1), second(4, 2, 2), larger(6, 3, 3);
    frames.put(first.view, PixelOrder::BGRx);
    auto image = frames.latest(&sequence);
    ASSERT_TRUE(image);
    EXPECT_EQ(sequence, 1u);
    EXPECT_EQ(image->pixels[0], 1);

    // Two frames with no read between them: the second replaces the first, yet both are counted,
    // so the number read next is 3.
    frames.put(second.view, PixelOrder::BGRx);
    frames.put(larger.view, PixelOrder::RGBx);
    image = frames.latest(&sequence);
    ASSERT_TRUE(image);
    EXPECT_EQ(sequence, 3u);
    EXPECT_EQ(image->width, 6);
    EXPECT_EQ(image->height, 3);
    // The store keeps rows packed: 6 pixels of 4 bytes are 24.
    EXPECT_EQ(image->stride, 24);
    EXPECT_EQ(image->pixels.size(), 6u * 3 * 4);
    EXPECT_EQ(image->pixels[0], 3);
    EXPECT_EQ(frames.size(), std::pair(6, 3));
    int readWidth = 0;
    // read() hands the newest frame to the callback and tells whether there was one to hand over.
    EXPECT_TRUE(frames.read([&](const platform::Image& newest) { readWidth = newest.width; }));
    EXPECT_EQ(readWidth, 6);

    // Ending drops the frame already held, so readers get nothing from here on.
    frames.end();
    EXPECT_TRUE(frames.ended());
    EXPECT_FALSE(frames.latest());
    EXPECT_FALSE(frames.size());
    EXPECT_FALSE(
        frames.read([](const platform::Image&) { ADD_FAILURE() << "read after the end"; }));
    frames.put(first.view, PixelOrder::BGRx);  // a buffer still in flight at the end
    EXPECT_FALSE(frames.latest(&sequence));
    // The late frame was neither kept nor counted, and the last number is still reported.
    EXPECT_EQ(sequence, 3u);
}

TEST(StreamFramesTest, AReaderNeverSeesAFrameTornByTheWriter) {
    LatestFrame frames;
    constexpr int kFrames = 300;
    std::vector<Filled> pictures;
    // Widths alternate between 64 and 65, so a mix of two frames would show in the size as well as
    // in the bytes. The byte value wraps: picture 256 is filled with 0 again.
    for (int i = 0; i < kFrames; ++i) pictures.emplace_back(64 + i % 2, 48, uint8_t(i));
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (auto& p : pictures) frames.put(p.view, PixelOrder::BGRx);
        writing = false;
    });
    uint64_t last = 0;
    // The second condition keeps the reader going when the writer finishes first, until frame 300
    // has been checked too.
    while (writing || last < kFrames) {
        uint64_t sequence = 0;
        auto image = frames.latest(&sequence);
        // Nothing is there before the writer's first put.
        if (!image) continue;
        // The reader may get the same frame twice or miss some, but never an older one.
        ASSERT_GE(sequence, last);
        last = sequence;
        // Frame n holds the bytes of picture n-1 only, at that picture's size.
        const uint8_t want = uint8_t(sequence - 1);
        ASSERT_EQ(image->width, 64 + int(sequence - 1) % 2);
        ASSERT_EQ(image->pixels.size(), size_t(image->stride) * image->height);
        for (uint8_t byte : image->pixels) ASSERT_EQ(byte, want);
    }
    writer.join();
    // The newest frame stays in the store after the writer is done, so the last one is always
    // reached.
    EXPECT_EQ(last, uint64_t(kFrames));
}

}  // namespace
