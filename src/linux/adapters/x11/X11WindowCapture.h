#pragma once
// One window's pixels: the window is redirected off screen with XComposite once (and kept so),
// so its own pixels come back even when other windows cover it; they are read through MIT-SHM
// and scaled with pixman straight from the segment into a destination kept across frames.
// Damage tells which windows changed since. The command-line fallback is ImageMagick's `import`.
#include <map>
#include <memory>
#include <string>

#include "linux/adapters/x11/WindowCache.h"
#include "linux/adapters/x11/X11WindowDamage.h"
#include "linux/adapters/x11/XcbDisplay.h"
#include "platform/ProcessRunner.h"
#include "platform/WindowCapture.h"

namespace zuroru::adapters {

class X11WindowCapture : public platform::WindowCapture {
  public:
    X11WindowCapture(XcbDisplay& display, platform::ProcessRunner& processes,
                     platform::FrameCodec& codec);
    ~X11WindowCapture() override;

    platform::CaptureResult capture(uint64_t id, int width, int height) override;
    std::optional<platform::Image> captureWithTool(uint64_t id) override;
    // Counted from Damage reports; the window is redirected first, so that the redirection's
    // own drawing is not counted as a change.
    std::optional<uint64_t> changes(uint64_t id) override;
    void setChangeListener(std::function<void(uint64_t id)> changed) override;
    void reuse(platform::Image&& spent) override;

    // The window's pixels at its own size (no scaling); the capture's first half.
    platform::CaptureResult grab(uint64_t id);
    // How many windows Damage watches now (they stay bounded).
    size_t watched() { return damage_ ? damage_->watched() : 0; }

  private:
    // Reads the window into the segment (mutex held): "" and its size, or why not.
    platform::CaptureResult readIntoSegment(uint64_t id, int& width, int& height);
    // Redirects the window off screen unless it already is (mutex held); false when refused.
    bool ensureRedirected(xcb_window_t w);
    bool ensureSegment(size_t bytes);
    void releaseSegment();

    XcbDisplay& x_;
    platform::ProcessRunner& processes_;
    platform::FrameCodec& codec_;
    bool hasComposite_ = false, hasShm_ = false;
    // The windows redirected so far, with their process: a reused id is a new, plain window.
    WindowCache<bool> redirected_;
    uint32_t segment_ = 0;  // xcb_shm_seg_t
    int shmID_ = -1;
    uint8_t* shmAddress_ = nullptr;
    size_t shmSize_ = 0;
    // The scaling destination of the last frame, handed back by reuse().
    std::vector<uint8_t> spare_;
    std::unique_ptr<X11WindowDamage> damage_;
};

// Scaling (pixman, bilinear) and JPEG (libjpeg-turbo), into an output buffer kept across
// frames. One thread at a time.
class PixmanJpegCodec : public platform::FrameCodec {
  public:
    PixmanJpegCodec() = default;
    ~PixmanJpegCodec() override;
    PixmanJpegCodec(const PixmanJpegCodec&) = delete;
    PixmanJpegCodec& operator=(const PixmanJpegCodec&) = delete;
    platform::Image scaled(const platform::Image& image, int width, int height) override;
    std::optional<std::string> jpeg(const platform::Image& image, double quality) override;

  private:
    unsigned char* out_ = nullptr;
    unsigned long outSize_ = 0;
};

// Draws the 32-bit pixels at `src` (w x h, rows `stride` bytes apart) into `dst` at its size;
// false when pixman refuses.
bool scalePixels(const uint8_t* src, int w, int h, int stride, platform::Image& dst);

}  // namespace zuroru::adapters
