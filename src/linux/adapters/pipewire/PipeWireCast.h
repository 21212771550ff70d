#pragma once
// The frames of the windows a screen-cast session shares: one PipeWire stream per node on a
// remote the portal opened, run on a PipeWire thread loop of its own. Each stream keeps only
// its newest frame. Streams negotiate 32-bit video in shared memory (BGRx, BGRA, RGBx, RGBA)
// and the frames are stored as B, G, R, X.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linux/adapters/pipewire/LatestFrame.h"

namespace zuroru::adapters {

class PipeWireCast {
  public:
    // Takes `fd` over (the portal's remote; closed also when the connection fails) and
    // connects a stream to each node. `ended` runs on the PipeWire thread, once, when the
    // last stream ended or the remote went away; it must not destroy or stop this object.
    PipeWireCast(int fd, const std::vector<uint32_t>& nodes, std::function<void()> ended = {});
    // Stops the thread first: no callback runs once it returns.
    ~PipeWireCast();
    PipeWireCast(const PipeWireCast&) = delete;
    PipeWireCast& operator=(const PipeWireCast&) = delete;

    // Why there are no streams ("" when the remote was reached).
    const std::string& error() const;
    // The newest frame of a node's stream; null for a node this cast does not stream.
    const LatestFrame* frames(uint32_t node) const;
    // Every stream ended (the window closed, the sharing stopped, the remote went away).
    bool ended() const;
    // Ends every stream and stops the thread; the frames stay readable (and ended). Not from
    // the `ended` callback.
    void stop();
    // `frame` runs on the PipeWire thread with a stream's node after each new frame; never
    // after a later call (with another, or an empty one) returns. It must not call back here.
    void setFrameListener(std::function<void(uint32_t node)> frame);

    struct Impl;  // the PipeWire objects and the streams (its callbacks reach it)

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace zuroru::adapters
