#include "linux/adapters/portal/StreamWindowCapture.h"

namespace zuroru::adapters {

StreamWindowCapture::StreamWindowCapture(const ScreenCastShares& shares,
                                         platform::FrameCodec& codec)
    : shares_(shares), codec_(codec) {}

platform::CaptureResult StreamWindowCapture::capture(uint64_t id, int width, int height) {
    // Every failure is the window's own: another shared window may still stream.
    if (id > UINT32_MAX) return {std::nullopt, "no shared window has this id", true};
    auto found = shares_.byNode(uint32_t(id));
    if (!found) return {std::nullopt, "the window is not shared", true};
    if (found->share->ended()) return {std::nullopt, "the window's share has ended", true};
    auto image = found->share->latest(uint32_t(id));
    if (!image) return {std::nullopt, "the window's stream has no frame yet", true};
    return {codec_.scaled(*image, width, height), ""};
}

uint64_t StreamWindowCapture::frameSequence(uint64_t id) const {
    if (id > UINT32_MAX) return 0;
    auto found = shares_.byNode(uint32_t(id));
    uint64_t sequence = 0;
    if (found) found->share->latest(uint32_t(id), &sequence);
    return sequence;
}

}  // namespace zuroru::adapters
