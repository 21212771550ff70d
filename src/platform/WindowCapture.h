#pragma once
// Pictures of one window: the live capture path, the command-line tool path, and the frame
// codec (scaling and JPEG). Safe to call from any one thread at a time (the host's queue).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zuroru::platform {

// The most pixels a picture may have (16384 x 16384, 1 GiB at 32 bits): a window or a file
// that claims more is refused before anything is allocated for it.
inline constexpr int64_t kMaxPicturePixels = int64_t(16384) * 16384;

// 32 bits per pixel, bytes B, G, R, X in memory, rows `stride` bytes apart.
struct Image {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> pixels;
};

// An image, or why there is none.
struct CaptureResult {
    std::optional<Image> image;
    std::string error;  // "" when an image came back
    // The failure is the window's own (it vanished or is not shown): the capture path itself
    // still works.
    bool windowOnly = false;
};

class WindowCapture {
  public:
    virtual ~WindowCapture() = default;
    // The window's own pixels (also when covered by other windows), scaled to width x height.
    virtual CaptureResult capture(uint64_t id, int width, int height) = 0;
    // The window's pixels through the command-line tool, at the window's own size; absent
    // when the tool cannot run or wrote no readable picture.
    virtual std::optional<Image> captureWithTool(uint64_t id) = 0;

    // How many times the window's pixels changed since the capture began watching it (the
    // first call may begin); a count that has not moved means the last capture still shows
    // the window. Absent when this capture cannot tell: every capture is then fresh.
    virtual std::optional<uint64_t> changes(uint64_t /*id*/) { return std::nullopt; }
    // `changed` is called with a watched window's id each time its count grows, on a thread of
    // the capture's own, never after setChangeListener returns with another (or null).
    virtual void setChangeListener(std::function<void(uint64_t id)> /*changed*/) {}
    // Hands back an image that capture() returned and that is no longer needed, so that its
    // memory serves the next capture of the same size instead of a fresh allocation.
    virtual void reuse(Image&& /*spent*/) {}
};

class FrameCodec {
  public:
    virtual ~FrameCodec() = default;
    // The image drawn at width x height (the image itself when it already has that size).
    virtual Image scaled(const Image& image, int width, int height) = 0;
    // JPEG bytes at quality 0...1; absent when it cannot be encoded.
    virtual std::optional<std::string> jpeg(const Image& image, double quality) = 0;
};

}  // namespace zuroru::platform
