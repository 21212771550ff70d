/*
 * Answers window capture requests from the shared streams, taking the window id as the stream's
 * node. Each call looks the share up afresh, and the Entry it gets keeps that share alive until
 * the call ends.
 */
#include "linux/adapters/portal/StreamWindowCapture.h"

namespace zuroru::adapters {

StreamWindowCapture::StreamWindowCapture(ScreenCastShares& shares, platform::FrameCodec& codec)
    : shares_(shares), codec_(codec) {}

platform::CaptureResult StreamWindowCapture::capture(uint64_t id, int width, int height) {
    // Every failure is the window's own: another shared window may still stream.
    if (id > UINT32_MAX) return {std::nullopt, "no shared window has this id", true};
    auto found = shares_.byNode(uint32_t(id));
    if (!found) return {std::nullopt, "the window is not shared", true};
    if (found->share->ended()) return {std::nullopt, "the window's share has ended", true};
    // Scaled straight from the stream's frame: no copy of it first.
    std::optional<platform::Image> image;
    found->share->read(uint32_t(id), [&](const platform::Image& newest) {
        image = codec_.scaled(newest, width, height);
    });
    // Also reached when the share ended after the check above, since read() then makes no call.
    if (!image) return {std::nullopt, "the window's stream has no frame yet", true};
    return {std::move(image), ""};
}

std::optional<uint64_t> StreamWindowCapture::changes(uint64_t id) {
    // Without this check the cast would cut 4294967297 to 1 and could match another window's
    // stream.
    if (id > UINT32_MAX) return std::nullopt;
    auto found = shares_.byNode(uint32_t(id));
    if (!found) return std::nullopt;
    return found->share->sequence(uint32_t(id));
}

void StreamWindowCapture::setChangeListener(std::function<void(uint64_t id)> changed) {
    // Passed on empty: wrapped in the lambda below, an empty function would look set and throw at
    // the next frame.
    if (!changed) return shares_.setFrameListener({});
    shares_.setFrameListener([changed = std::move(changed)](uint32_t node) { changed(node); });
}

}  // namespace zuroru::adapters
