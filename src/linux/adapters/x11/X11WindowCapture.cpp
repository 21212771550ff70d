#include "linux/adapters/x11/X11WindowCapture.h"

#include <glib.h>
#include <glib/gstdio.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <pixman.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/shm.h>
#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "linux/adapters/GOwned.h"

namespace zuroru::adapters {

namespace {

// A binary PPM (P6) as an image; absent when it is not one. Samples are one byte when the
// largest value is below 256 and two (most significant first) above, as the tool writes them
// when it works at 16 bits; either way they are scaled to eight bits.
std::optional<platform::Image> readPPM(const std::string& bytes) {
    size_t pos = 0;
    auto token = [&]() -> std::string {
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n') ++pos;
            } else if (std::isspace(static_cast<unsigned char>(bytes[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
        size_t start = pos;
        while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
        return bytes.substr(start, pos - start);
    };
    auto number = [&]() -> long {
        std::string t = token();
        if (t.empty() || t.size() > 6 || t.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return std::stol(t);
    };
    if (token() != "P6") return std::nullopt;
    const long w = number(), h = number(), max = number();
    ++pos;  // the one white-space byte before the pixels
    if (w <= 0 || h <= 0 || w * h > platform::kMaxPicturePixels || max <= 0 || max > 65535)
        return std::nullopt;
    const size_t sample = max < 256 ? 1 : 2, count = size_t(w) * size_t(h);
    if (bytes.size() < pos || bytes.size() - pos < count * 3 * sample) return std::nullopt;
    const auto* src = reinterpret_cast<const uint8_t*>(bytes.data() + pos);
    auto at = [&](size_t i) -> uint8_t {
        unsigned v = sample == 1 ? src[i] : (unsigned(src[2 * i]) << 8) | src[2 * i + 1];
        return uint8_t(std::min<unsigned long>(v, max) * 255 / max);
    };
    platform::Image image{int(w), int(h), int(w) * 4, std::vector<uint8_t>(count * 4)};
    for (size_t i = 0; i < count; ++i) {
        image.pixels[i * 4 + 0] = at(i * 3 + 2);
        image.pixels[i * 4 + 1] = at(i * 3 + 1);
        image.pixels[i * 4 + 2] = at(i * 3 + 0);
        image.pixels[i * 4 + 3] = 0xFF;
    }
    return image;
}

}  // namespace

X11WindowCapture::X11WindowCapture(XcbDisplay& display, platform::ProcessRunner& processes,
                                   platform::FrameCodec& codec)
    : x_(display), processes_(processes), codec_(codec) {
    if (!x_.ok()) return;
    std::lock_guard lock(x_.mutex());
    auto* c = x_.conn();
    XcbReply<xcb_composite_query_version_reply_t> composite(
        xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr),
        &std::free);
    hasComposite_ = composite != nullptr;
    XcbReply<xcb_shm_query_version_reply_t> shm(
        xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr), &std::free);
    hasShm_ = shm != nullptr;
    if (hasComposite_) {
        auto damage = std::make_unique<X11WindowDamage>();
        if (damage->ok()) damage_ = std::move(damage);
    }
}

X11WindowCapture::~X11WindowCapture() {
    damage_.reset();
    if (!x_.ok()) return;
    std::lock_guard lock(x_.mutex());
    releaseSegment();
}

void X11WindowCapture::releaseSegment() {
    if (!shmAddress_) return;
    xcb_shm_detach(x_.conn(), segment_);
    xcb_flush(x_.conn());
    shmdt(shmAddress_);
    shmAddress_ = nullptr;
    shmSize_ = 0;
}

bool X11WindowCapture::ensureSegment(size_t bytes) {
    if (shmAddress_ && shmSize_ >= bytes) return true;
    releaseSegment();
    int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* address = shmat(id, nullptr, 0);
    // Marked for removal at once: it goes away when both sides have detached.
    shmctl(id, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) return false;
    segment_ = xcb_generate_id(x_.conn());
    auto cookie = xcb_shm_attach_checked(x_.conn(), segment_, uint32_t(id), 0);
    if (auto* error = xcb_request_check(x_.conn(), cookie)) {
        std::free(error);
        shmdt(address);
        return false;
    }
    shmID_ = id;
    shmAddress_ = static_cast<uint8_t*>(address);
    shmSize_ = bytes;
    return true;
}

bool X11WindowCapture::ensureRedirected(xcb_window_t w) {
    const int64_t pid = x_.pid(w);
    if (redirected_.find(w, pid)) return true;
    auto* c = x_.conn();
    // Automatic redirection: the server keeps drawing the window on screen and keeps its own
    // pixels off screen, where covering windows do not reach them.
    auto cookie = xcb_composite_redirect_window_checked(c, w, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    if (auto* error = xcb_request_check(c, cookie)) {
        std::free(error);
        return false;
    }
    // Windows that left the window manager's list are forgotten.
    auto listed = x_.cardinals(x_.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    if (!listed.empty())
        redirected_.keepOnly([&](uint64_t window) {
            return std::find(listed.begin(), listed.end(), window) != listed.end();
        });
    redirected_.put(w, pid, true);
    return true;
}

platform::CaptureResult X11WindowCapture::readIntoSegment(uint64_t id, int& width, int& height) {
    if (!x_.ok()) return {std::nullopt, "no X display"};
    if (!hasComposite_ || !hasShm_)
        return {std::nullopt, "the X server lacks XComposite or MIT-SHM"};
    auto* c = x_.conn();
    auto w = xcb_window_t(id);
    // Both questions go out before either answer is awaited: one round trip.
    auto attributesAsked = xcb_get_window_attributes(c, w);
    auto geometryAsked = xcb_get_geometry(c, w);
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesAsked, nullptr), &std::free);
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryAsked, nullptr),
                                                &std::free);
    if (!attributes || !geometry) {
        redirected_.erase(id);
        return {std::nullopt, "the window is gone", true};
    }
    if (attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return {std::nullopt, "the window is not shown", true};
    if (geometry->depth != 24 && geometry->depth != 32)
        return {std::nullopt, "the window's pixel depth is not supported", true};
    if (int64_t(geometry->width) * geometry->height > platform::kMaxPicturePixels)
        return {std::nullopt,
                "the window is too large to capture (" + std::to_string(geometry->width) + "x" +
                    std::to_string(geometry->height) + " pixels; at most 16384x16384)",
                true};
    if (!ensureRedirected(w)) return {std::nullopt, "the window could not be redirected", true};
    width = geometry->width;
    height = geometry->height;
    if (!ensureSegment(size_t(width) * height * 4))
        return {std::nullopt, "no shared memory for the picture"};
    XcbReply<xcb_shm_get_image_reply_t> image(
        xcb_shm_get_image_reply(c,
                                xcb_shm_get_image(c, w, 0, 0, uint16_t(width), uint16_t(height),
                                                  ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
                                nullptr),
        &std::free);
    if (!image) return {std::nullopt, "the window could not be read", true};
    return {platform::Image{}, ""};
}

platform::CaptureResult X11WindowCapture::grab(uint64_t id) {
    std::lock_guard lock(x_.mutex());
    int width = 0, height = 0;
    auto r = readIntoSegment(id, width, height);
    if (!r.image) return r;
    platform::Image out{width, height, width * 4, {}};
    out.pixels.assign(shmAddress_, shmAddress_ + size_t(width) * height * 4);
    return {std::move(out), ""};
}

platform::CaptureResult X11WindowCapture::capture(uint64_t id, int width, int height) {
    std::lock_guard lock(x_.mutex());
    int ww = 0, wh = 0;
    auto r = readIntoSegment(id, ww, wh);
    if (!r.image) return r;
    if (width <= 0 || height <= 0 || int64_t(width) * height > platform::kMaxPicturePixels)
        width = ww, height = wh;
    // Straight from the segment into last frame's destination: no buffer of the window's
    // size is made per frame, and none of the frame's once its size is known.
    platform::Image out{width, height, width * 4, std::move(spare_)};
    out.pixels.resize(size_t(width) * height * 4);
    if (width == ww && height == wh) {
        std::memcpy(out.pixels.data(), shmAddress_, out.pixels.size());
    } else if (!scalePixels(shmAddress_, ww, wh, ww * 4, out)) {
        return {std::nullopt, "the picture could not be scaled"};
    }
    return {std::move(out), ""};
}

std::optional<uint64_t> X11WindowCapture::changes(uint64_t id) {
    if (!damage_) return std::nullopt;
    // A watched window was redirected before its watch began (a destroyed one is no longer
    // watched): only a new one needs the redirection first.
    if (!damage_->watching(id)) {
        std::lock_guard lock(x_.mutex());
        if (!ensureRedirected(xcb_window_t(id))) return std::nullopt;
        // The redirection reaches the server before Damage starts watching on its connection.
        std::free(xcb_get_input_focus_reply(x_.conn(), xcb_get_input_focus(x_.conn()), nullptr));
    }
    return damage_->changes(id);
}

void X11WindowCapture::setChangeListener(std::function<void(uint64_t id)> changed) {
    if (damage_) damage_->setListener(std::move(changed));
}

void X11WindowCapture::reuse(platform::Image&& spent) {
    std::lock_guard lock(x_.mutex());
    if (spent.pixels.capacity() >= spare_.capacity()) spare_ = std::move(spent.pixels);
}

std::optional<platform::Image> X11WindowCapture::captureWithTool(uint64_t id) {
    // A folder only this user can enter: a fixed name in the shared temporary folder could be
    // taken (or linked elsewhere) by someone else first.
    // Without a folder there is no picture: the tool's is the last way to get one.
    GChars folder{g_dir_make_tmp("zuroru-capture-XXXXXX", nullptr)};
    if (!folder) return std::nullopt;
    const std::string path = folder.str() + "/window.ppm";
    char window[32];
    std::snprintf(window, sizeof window, "0x%llx", static_cast<unsigned long long>(id));
    // Eight bits a sample: the tool otherwise writes at its own working depth (16 bits here).
    auto r = processes_.run("/usr/bin/import",
                            {"-silent", "-window", window, "-depth", "8", "ppm:" + path}, 20, {});
    std::optional<platform::Image> image;
    if (r.code == 0) {
        std::ifstream in(path, std::ios::binary);
        image = readPPM({std::istreambuf_iterator<char>(in), {}});
    }
    std::remove(path.c_str());
    g_rmdir(folder.get());
    return image;
}

bool scalePixels(const uint8_t* pixels, int w, int h, int stride, platform::Image& dst) {
    using PixmanImage = std::unique_ptr<pixman_image_t, GFreeWith<pixman_image_unref>>;
    PixmanImage src{pixman_image_create_bits(
        PIXMAN_x8r8g8b8, w, h, reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(pixels)), stride)};
    PixmanImage out{pixman_image_create_bits(PIXMAN_x8r8g8b8, dst.width, dst.height,
                                             reinterpret_cast<uint32_t*>(dst.pixels.data()),
                                             dst.stride)};
    if (!src || !out) return false;
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(w) / dst.width),
                                pixman_double_to_fixed(double(h) / dst.height));
    pixman_image_set_transform(src.get(), &t);
    pixman_image_set_filter(src.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src.get(), PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, src.get(), nullptr, out.get(), 0, 0, 0, 0, 0, 0,
                             dst.width, dst.height);
    return true;
}

platform::Image PixmanJpegCodec::scaled(const platform::Image& image, int width, int height) {
    if (image.width == width && image.height == height) return image;
    if (width <= 0 || height <= 0 || image.width <= 0 || image.height <= 0) return image;
    if (int64_t(width) * height > platform::kMaxPicturePixels) return {};  // encodes to nothing
    platform::Image out{width, height, width * 4, std::vector<uint8_t>(size_t(width) * height * 4)};
    if (!scalePixels(image.pixels.data(), image.width, image.height, image.stride, out))
        return image;
    return out;
}

PixmanJpegCodec::~PixmanJpegCodec() {
    std::free(out_);
}

std::optional<std::string> PixmanJpegCodec::jpeg(const platform::Image& image, double quality) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < size_t(image.stride) * image.height)
        return std::nullopt;
    // libjpeg's default error exit ends the process; ours jumps back and gives no frame.
    struct Errors {
        jpeg_error_mgr manager;
        jmp_buf jump;
        static void exit(j_common_ptr info) {
            longjmp(reinterpret_cast<Errors*>(info->err)->jump, 1);
        }
    };
    jpeg_compress_struct info{};
    Errors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = Errors::exit;
    // The last frame's buffer: libjpeg writes into it and replaces it only when it is full. A
    // byte per two pixels holds the frames the route makes (quality at most 0.9) at once.
    const unsigned long want =
        std::max<unsigned long>(65536, size_t(image.width) * image.height / 2);
    if (outSize_ < want) {
        std::free(out_);
        out_ = static_cast<unsigned char*>(std::malloc(want));
        outSize_ = out_ ? want : 0;
    }
    unsigned char* buffer = out_;
    unsigned long size = outSize_;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, int(quality * 100 + 0.5), TRUE);
    info.dct_method = JDCT_IFAST;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row =
            const_cast<JSAMPROW>(image.pixels.data() + size_t(info.next_scanline) * image.stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    if (buffer != out_) {  // it grew: the new one, at least `size` bytes, is kept instead
        std::free(out_);
        out_ = buffer;
        outSize_ = size;
    }
    return std::string(reinterpret_cast<char*>(buffer), size);
}

}  // namespace zuroru::adapters
