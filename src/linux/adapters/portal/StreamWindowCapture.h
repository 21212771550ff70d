#pragma once
// Window pictures on Wayland: the newest frame of the window's stream in the shares (the id
// is the stream's PipeWire node), scaled by the frame codec. There is no command-line tool to
// fall back on.
#include <functional>

#include "linux/adapters/portal/ScreenCastShares.h"
#include "platform/WindowCapture.h"

namespace zuroru::adapters {

class StreamWindowCapture : public platform::WindowCapture {
  public:
    StreamWindowCapture(ScreenCastShares& shares, platform::FrameCodec& codec);

    platform::CaptureResult capture(uint64_t id, int width, int height) override;
    std::optional<platform::Image> captureWithTool(uint64_t) override { return std::nullopt; }
    // How many frames the window's stream sent so far: the stream sends a frame only when the
    // window's pixels changed, so the host's frame cache keeps a frame while this stands.
    // Absent for a window no share has.
    std::optional<uint64_t> changes(uint64_t id) override;
    // `changed` runs with a window's id on its stream's thread after each new frame; never
    // after a later call returns.
    void setChangeListener(std::function<void(uint64_t id)> changed) override;

  private:
    ScreenCastShares& shares_;
    platform::FrameCodec& codec_;
};

}  // namespace zuroru::adapters
