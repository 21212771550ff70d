#include "desktopapps/AppWindows.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/Base64.h"
#include "desktopapps/Fail.h"

namespace zuroru {

using nlohmann::json;

namespace {

constexpr auto kBackOff = std::chrono::seconds(120);
constexpr auto kAXMissTime = std::chrono::seconds(30);
constexpr double kDecoration = 80;  // the most a window manager's frame adds on each axis

// Whether an accessible window's frame is this window: the same rectangle, or one around it
// that also holds the window manager's decorations.
bool framesWindow(const platform::Rect& f, const AppWindow& w) {
    return f.x <= w.x + 2 && f.y <= w.y + 2 && f.x + f.w >= w.x + w.w - 2 &&
           f.y + f.h >= w.y + w.h - 2 && f.w - w.w <= kDecoration && f.h - w.h <= kDecoration;
}

}  // namespace

std::vector<AppWindow> AppWindows::list(const std::string& bundle) {
    auto instances = library_.instances(bundle);
    if (instances.empty()) return {};
    std::set<int64_t> pids;
    bool anyHidden = false;
    for (const auto& app : instances) {
        pids.insert(app.pid);
        anyHidden = anyHidden || app.hidden;
    }
    auto all = ctx_.s.windows.list();
    if (!all) return {};
    // Misses of windows that left the list (or whose id another process now holds) go.
    std::set<std::pair<uint64_t, int64_t>> listed;
    for (const auto& info : *all) listed.insert({info.id, info.pid});
    std::erase_if(axMiss_, [&](const auto& miss) { return !listed.contains(miss.first); });
    std::set<uint64_t> ids;
    for (const auto& info : *all) ids.insert(info.id);
    frames_.keepOnly([&](uint64_t id) { return ids.contains(id); });
    std::vector<AppWindow> on, off;
    for (const auto& info : *all) {
        if (!pids.contains(info.pid) || info.layer != 0 || info.id == 0) continue;
        if (info.w < 40 || info.h < 40) continue;
        if (info.alpha && *info.alpha == 0) continue;
        if (!info.onscreen && (info.title.empty() || anyHidden)) continue;
        AppWindow w{info.id, info.title, info.pid, info.onscreen, info.x, info.y,
                    info.w,  info.h,     {}};
        (info.onscreen ? on : off).push_back(w);
    }
    std::vector<AppWindow> reachable, unreachable;
    for (const auto& w : off) (axReachable(w) ? reachable : unreachable).push_back(w);
    std::vector<AppWindow> result = on;
    result.insert(result.end(), reachable.begin(), reachable.end());
    result.insert(result.end(), unreachable.begin(), unreachable.end());

    // A smaller window inside a larger one later in the list, centred on it, is its sheet.
    for (size_t i = 0; i < result.size(); ++i) {
        auto& a = result[i];
        for (size_t j = i + 1; j < result.size(); ++j) {
            const auto& b = result[j];
            if (a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h &&
                (b.w > a.w || b.h > a.h) && std::abs((a.x + a.w / 2) - (b.x + b.w / 2)) < 4) {
                a.sheetOf = b.id;
                break;
            }
        }
    }
    return result;
}

AppWindow AppWindows::pick(const std::string& bundle, int64_t window) {
    if (bundle.empty()) throw Fail("no app given", "error");
    if (library_.instances(bundle).empty()) throw Fail("the app is not running", "not_running");
    auto list = this->list(bundle);
    if (list.empty()) throw Fail("the app has no window open", "no_window");
    auto byID = [&](uint64_t id) {
        return std::find_if(list.begin(), list.end(),
                            [id](const AppWindow& w) { return w.id == id; });
    };
    AppWindow chosen = list.front();
    if (window > 0)
        if (auto it = byID(uint64_t(window)); it != list.end()) chosen = *it;
    // A sheet stands for the window it belongs to (bounded, in case of a cycle).
    for (size_t hops = 0; chosen.sheetOf && hops < list.size(); ++hops) {
        auto it = byID(*chosen.sheetOf);
        if (it == list.end()) break;
        chosen = *it;
    }
    return chosen;
}

bool AppWindows::offSpace(const AppWindow& w) {
    if (!w.onscreen) return true;
    return ctx_.s.selfInFullScreen && ctx_.s.selfInFullScreen();
}

bool AppWindows::axReachable(const AppWindow& w) {
    const auto now = ctx_.s.clock.now();
    const auto key = std::make_pair(w.id, w.pid);
    if (auto miss = axMiss_.find(key); miss != axMiss_.end() && now - miss->second < kAXMissTime)
        return false;
    if (axWindow(w.pid, w)) {
        axMiss_.erase(key);
        return true;
    }
    axMiss_[key] = now;
    return false;
}

// Found afresh each time: the accessibility tree names no X window, so a window is matched by
// its frame alone, and a match by place is not kept (windows move and overlap).
std::shared_ptr<platform::AccessibleWindow> AppWindows::axWindow(int64_t pid, const AppWindow& w) {
    auto candidates = ctx_.s.accessible.windowsOf(pid);
    // Frames relative to their own window stand at its corner.
    AppWindow at = w;
    if (ctx_.s.accessible.windowRelative()) at.x = at.y = 0;
    std::shared_ptr<platform::AccessibleWindow> sameSize;
    for (const auto& c : candidates) {
        auto f = c->frame();
        if (!f) continue;
        if (framesWindow(*f, at)) return c;
        // A window that is not drawn has no position: its size tells it.
        if (std::isnan(f->x) && !sameSize && framesWindow({at.x, at.y, f->w, f->h}, at))
            sameSize = c;
    }
    if (sameSize) return sameSize;
    if (!candidates.empty() && !offSpace(w)) return candidates.front();
    return nullptr;
}

std::optional<platform::Image> AppWindows::liveCapture(uint64_t id, int width, int height,
                                                       std::string& reason) {
    const auto now = ctx_.s.clock.now();
    reason = sckBroken_;
    if (!sckBroken_.empty() && now - sckBrokenAt_ < kBackOff) return std::nullopt;
    auto r = ctx_.s.capture.capture(id, width, height);
    if (r.image) {
        sckBroken_.clear();
        return r.image;
    }
    reason = r.error.empty() ? "no image" : r.error;
    // One window that cannot be read is no reason to stop using the path for every window.
    if (!r.windowOnly) {
        sckBroken_ = reason;
        sckBrokenAt_ = now;
    }
    return std::nullopt;
}

CapturedFrame AppWindows::frame(const std::string& bundle, int64_t window, int maxWidth,
                                double quality) {
    AppWindow w = pick(bundle, window);
    const double scale = ctx_.s.windows.scaleAt(w.x + w.w / 2, w.y + w.h / 2);
    const int fw = std::max(1, int(std::lround(std::min(w.w * scale, double(maxWidth)))));
    const double height = std::max(1.0, std::round(w.h * fw / w.w));
    if (double(fw) * height > double(platform::kMaxPicturePixels))
        throw Fail("the window is too large to capture (at most 16384x16384 pixels)", "error");
    const int fh = int(height);
    const FrameCache::Key key{w.id, w.w, w.h, fw, fh, quality};
    frames_.asked(key, ctx_.s.clock.now());
    // Read before the capture: a change while it runs makes the next request capture again.
    // A window out of sight is captured as before (hidden, its pixels may be gone unreported).
    const auto changes = w.onscreen ? ctx_.s.capture.changes(w.id) : std::nullopt;
    if (changes)
        if (const CapturedFrame* kept = frames_.take(key, *changes)) {
            CapturedFrame f = *kept;
            f.window = w;  // its title may have changed without a pixel of it
            return f;
        }
    std::string via = "sck-local";
    std::string reason;
    auto image = liveCapture(w.id, fw, fh, reason);
    if (!image) {
        if (auto raw = ctx_.s.capture.captureWithTool(w.id)) {
            image = ctx_.s.codec.scaled(*raw, fw, fh);
            via = "screencapture-local";
        }
    }
    if (!image) {
        if (ctx_.s.screen.screenRecordingAllowed())
            throw Fail("could not capture the window (" + reason + ")", "error");
        throw Fail("Screen Recording is not allowed for " + ctx_.settings.displayName, "error");
    }
    auto data = ctx_.s.codec.jpeg(*image, quality);
    const int iw = image->width, ih = image->height;
    const bool live = via == "sck-local";
    if (live) ctx_.s.capture.reuse(std::move(*image));
    if (!data) throw Fail("could not encode the frame", "error");
    CapturedFrame f{w, scale, iw, ih, via, base::base64Encode(*data), ctx_.epochSeconds()};
    if (changes && live) frames_.put(key, *changes, f);
    return f;
}

void AppWindows::changed(uint64_t id) {
    const auto key = frames_.live(id, ctx_.s.clock.now());
    if (!key) return;
    const auto kept = frames_.kept(*key);
    // Nothing to go on without a frame of the last request's; and one waiting frame is enough:
    // a window that changes faster than the page asks costs a capture per request, not more.
    if (!kept || kept->waiting) return;
    const auto changes = ctx_.s.capture.changes(id);
    if (!changes || *changes == kept->changes) return;  // a request captured it meanwhile
    std::string reason;
    auto image = liveCapture(id, key->fw, key->fh, reason);
    if (!image) return;  // the next request tries again, with the fallback
    auto data = ctx_.s.codec.jpeg(*image, key->quality);
    CapturedFrame f{kept->frame->window, kept->frame->scale, image->width,
                    image->height,       kept->frame->via,   {},
                    ctx_.epochSeconds()};
    ctx_.s.capture.reuse(std::move(*image));
    if (!data) return;
    f.jpeg = base::base64Encode(*data);
    frames_.put(*key, *changes, f, true);
}

void AppWindows::remember(const std::string& app, const CapturedFrame& f) {
    if (!last_.contains(app))
        std::erase_if(last_,
                      [&](const auto& entry) { return library_.instances(entry.first).empty(); });
    last_[app] = {f.window.id, double(f.fw), double(f.fh), f.window.w, f.window.h};
}

std::optional<FrameGeometry> AppWindows::lastFrame(const std::string& app) const {
    auto found = last_.find(app);
    return found != last_.end() ? std::optional(found->second) : std::nullopt;
}

}  // namespace zuroru
