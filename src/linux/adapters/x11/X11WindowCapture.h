#pragma once
// One window's pixels: the window is redirected off screen with XComposite once (and kept so),
// so its own pixels come back even when other windows cover it; they are read through MIT-SHM
// and scaled with pixman. The command-line fallback is ImageMagick's `import`.
#include <map>
#include <string>

#include "linux/adapters/x11/WindowCache.h"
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

    // The window's pixels at its own size (no scaling); the capture's first half.
    platform::CaptureResult grab(uint64_t id);

  private:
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
};

// Scaling (pixman, bilinear) and JPEG (libjpeg-turbo).
class PixmanJpegCodec : public platform::FrameCodec {
  public:
    platform::Image scaled(const platform::Image& image, int width, int height) override;
    std::optional<std::string> jpeg(const platform::Image& image, double quality) override;
};

}  // namespace zuroru::adapters
