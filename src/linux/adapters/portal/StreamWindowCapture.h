#pragma once
// Window pictures on Wayland: the newest frame of the window's stream in the shares (the id
// is the stream's PipeWire node), scaled by the frame codec. There is no command-line tool to
// fall back on.
#include "linux/adapters/portal/ScreenCastShares.h"
#include "platform/WindowCapture.h"

namespace zuroru::adapters {

class StreamWindowCapture : public platform::WindowCapture {
  public:
    StreamWindowCapture(const ScreenCastShares& shares, platform::FrameCodec& codec);

    platform::CaptureResult capture(uint64_t id, int width, int height) override;
    std::optional<platform::Image> captureWithTool(uint64_t) override { return std::nullopt; }
    // The count of the window's frames so far (grows with each new one; 0 before the first
    // and for a window no share has), for a frame cache.
    uint64_t frameSequence(uint64_t id) const;

  private:
    const ScreenCastShares& shares_;
    platform::FrameCodec& codec_;
};

}  // namespace zuroru::adapters
