// A window that draws a counter, for the desktop-app frame tests and benchmarks: it paints a
// box (a colour that moves with the count) and the count's digits, and writes how
// many frames it drew to a file after each. It draws `--rate` frames a second (0: only when
// told), one more on SIGUSR1, and SIGUSR2 starts or stops the drawing at that rate.
//
//   zuroru-frame-counter [--rate N] [--report PATH] [--size WxH] [--title TEXT] [--class NAME]
//
// --class sets the window's class (and instance), for desktop files that name it.
//
// Plain XCB, no toolkit: a frame costs the X server a fill and a line of text, nothing that
// competes with what is measured. Each frame ends with a round trip, so a counted frame is one
// the server has drawn.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Window {
    xcb_connection_t* c = nullptr;
    xcb_window_t id = 0;
    xcb_gcontext_t gc = 0;
    uint16_t width = 0, height = 0;
    uint64_t drawn = 0;
    int report = -1;

    // The whole window after an exposure; else the counter's box only, which keeps the
    // server's share of a frame small at hundreds of frames a second.
    void draw(bool whole = false) {
        const uint32_t shade = uint32_t(drawn * 37 % 200);
        const uint32_t colour = (shade << 16) | ((200 - shade) << 8) | 0x40;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t box{0, 0, whole ? width : uint16_t(240),
                                  whole ? height : uint16_t(60)};
        xcb_poly_fill_rectangle(c, id, gc, 1, &box);
        const std::string text = "frame " + std::to_string(drawn + 1);
        const uint32_t white = 0xFFFFFF;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &white);
        xcb_image_text_8(c, uint8_t(text.size()), id, gc, 20, 40, text.c_str());
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        ++drawn;
        if (report >= 0) {
            char line[32];
            const int n = std::snprintf(line, sizeof line, "%llu\n", (unsigned long long)drawn);
            if (pwrite(report, line, size_t(n), 0) != n) std::perror("frame-counter: report");
        }
    }
};

void setTimer(int fd, int rate) {
    itimerspec spec{};
    if (rate > 0) {
        spec.it_interval.tv_nsec = 1000000000L / rate;
        spec.it_value = spec.it_interval;
    }
    timerfd_settime(fd, 0, &spec, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    int rate = 0;
    std::string report, title = "Frame counter", klass = "zuroru-frame-counter";
    unsigned width = 640, height = 400;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--rate") rate = std::atoi(argv[i + 1]);
        if (flag == "--report") report = argv[i + 1];
        if (flag == "--title") title = argv[i + 1];
        if (flag == "--class") klass = argv[i + 1];
        if (flag == "--size") std::sscanf(argv[i + 1], "%ux%u", &width, &height);
    }
    Window w;
    if (!report.empty()) w.report = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int screenNumber = 0;
    w.c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(w.c)) {
        std::fprintf(stderr, "frame-counter: no X display\n");
        return 1;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(w.c));
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;
    w.id = xcb_generate_id(w.c);
    w.width = uint16_t(width);
    w.height = uint16_t(height);
    const uint32_t values[] = {screen->black_pixel,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(w.c, XCB_COPY_FROM_PARENT, w.id, screen->root, 0, 0, w.width, w.height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    auto atom = [&](const char* name) {
        auto* r = xcb_intern_atom_reply(
            w.c, xcb_intern_atom(w.c, 0, uint16_t(std::strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(w.c, XCB_PROP_MODE_REPLACE, w.id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    xcb_change_property(w.c, XCB_PROP_MODE_REPLACE, w.id, atom("_NET_WM_NAME"), atom("UTF8_STRING"),
                        8, uint32_t(title.size()), title.c_str());
    const std::string wmClass = klass + '\0' + klass + '\0';
    xcb_change_property(w.c, XCB_PROP_MODE_REPLACE, w.id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(wmClass.size()), wmClass.data());
    w.gc = xcb_generate_id(w.c);
    xcb_font_t font = xcb_generate_id(w.c);
    xcb_open_font(w.c, font, 5, "fixed");
    const uint32_t gcValues[] = {screen->white_pixel, font};
    xcb_create_gc(w.c, w.gc, w.id, XCB_GC_FOREGROUND | XCB_GC_FONT, gcValues);
    xcb_map_window(w.c, w.id);
    xcb_flush(w.c);

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    const int signalFd = signalfd(-1, &signals, SFD_CLOEXEC);
    const int timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    bool running = rate > 0;
    setTimer(timerFd, running ? rate : 0);

    pollfd fds[3] = {
        {xcb_get_file_descriptor(w.c), POLLIN, 0}, {signalFd, POLLIN, 0}, {timerFd, POLLIN, 0}};
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(w.c)) {
            const uint8_t type = e->response_type & 0x7f;
            if (type == XCB_EXPOSE && reinterpret_cast<xcb_expose_event_t*>(e)->count == 0) {
                w.draw(true);
            } else if (type == XCB_CONFIGURE_NOTIFY) {
                auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                w.width = c->width;
                w.height = c->height;
            }
            std::free(e);
        }
        if (xcb_connection_has_error(w.c)) return 0;  // the display went away
        xcb_flush(w.c);
        if (poll(fds, 3, -1) < 0) continue;
        if (fds[1].revents) {
            signalfd_siginfo info{};
            if (read(signalFd, &info, sizeof info) != sizeof info) continue;
            if (info.ssi_signo == SIGUSR1) {
                w.draw();
            } else if (info.ssi_signo == SIGUSR2) {
                running = !running && rate > 0;
                setTimer(timerFd, running ? rate : 0);
            } else {
                return 0;
            }
        }
        if (fds[2].revents) {
            uint64_t ticks = 0;
            if (read(timerFd, &ticks, sizeof ticks) == sizeof ticks && running) w.draw();
        }
    }
}
