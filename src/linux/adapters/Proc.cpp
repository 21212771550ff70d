#include "linux/adapters/Proc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

#include "base/Utf8.h"
#include "linux/adapters/ChildEnvironment.h"

namespace zuroru::adapters {

namespace {

using Steady = std::chrono::steady_clock;

// One end of a pipe that this process reads, with what it read so far.
struct Stream {
    int fd = -1;
    std::string bytes;

    void drain() {
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                size_t room = Proc::streamCap - std::min(bytes.size(), Proc::streamCap);
                bytes.append(buffer, std::min(size_t(n), room));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            close();  // end of file, or an error that ends the stream
            return;
        }
    }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

Steady::duration fromSeconds(double s) {
    if (!(s > 0)) return Steady::duration::zero();
    s = std::min(s, 1e8);  // ~3 years: "never" without overflowing the clock
    return std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(s));
}

// The child has ended (it stays a zombie: not reaped, so its pid cannot be reused yet).
bool hasExited(pid_t pid) {
    siginfo_t info{};
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid;
}

int pidfdOpen(pid_t pid) {
#ifdef SYS_pidfd_open
    return int(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

Proc::Result launchFailure(const std::string& path, int error) {
    return {-1, "", path + ": " + g_strerror(error)};
}

}  // namespace

std::string Proc::streamText(std::string bytes) {
    if (!base::isValidUtf8(bytes)) {
        // A stream cut at the cap may end inside a character; anything else is not text.
        if (bytes.size() < streamCap) return "";
        size_t k = 1;
        while (k <= 3 && !base::isValidUtf8(std::string_view(bytes).substr(0, bytes.size() - k)))
            ++k;
        if (k > 3) return "";
        bytes.resize(bytes.size() - k);
    }
    const char* space = " \t\n\r\v\f";
    auto first = bytes.find_first_not_of(space);
    if (first == std::string::npos) return "";
    auto last = bytes.find_last_not_of(space);
    return bytes.substr(first, last - first + 1);
}

Proc::Result Proc::run(const std::string& path, const std::vector<std::string>& arguments,
                       double timeout, std::stop_token stop, ChildGroups* groups) {
    if (groups && !groups->open())
        return {-1, "", path + ": not started, the application is quitting"};
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return launchFailure(path, errno);
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        int e = errno;
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return launchFailure(path, e);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // Own process group (the time-out reaches the child's own children too), no blocked
    // signals, and default handling of signals this process may ignore.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const std::vector<std::string> environment = ChildEnvironment::entries();
    std::vector<char*> envp;
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    int spawnError = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawnError != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        return launchFailure(path, spawnError);
    }

    // Ending began while it started: it goes at once, like the others.
    if (groups && !groups->add(pid)) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
    }

    Stream out, err;
    out.fd = outPipe[0];
    err.fd = errPipe[0];
    for (int fd : {out.fd, err.fd}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Readable once the child has exited; without it (old kernels) the loop ticks.
    int pidfd = pidfdOpen(pid);
    // Readable once a stop is requested, so the wait below wakes for it.
    int wake[2] = {-1, -1};
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    onStop.emplace(stop, std::function<void()>([&wake] {
                       if (wake[1] >= 0) (void)!::write(wake[1], "x", 1);
                   }));

    const auto grace = fromSeconds(terminateGrace);
    std::optional<Steady::time_point> terminateAt = Steady::now() + fromSeconds(timeout);
    std::optional<Steady::time_point> killAt, exitedAt;

    for (;;) {
        auto now = Steady::now();
        if (!exitedAt && hasExited(pid)) exitedAt = now;
        if (exitedAt && out.fd < 0 && err.fd < 0) break;
        // A stray grandchild may hold the pipes open after the child ended: stop reading.
        if (exitedAt && now >= *exitedAt + grace) break;
        if (!exitedAt && terminateAt && (now >= *terminateAt || stop.stop_requested())) {
            kill(-pid, SIGTERM);
            kill(pid, SIGTERM);
            terminateAt.reset();
            killAt = now + grace;
        }
        if (!exitedAt && killAt && now >= *killAt) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            killAt.reset();
        }

        std::optional<Steady::time_point> next = exitedAt      ? *exitedAt + grace
                                                 : terminateAt ? terminateAt
                                                               : killAt;
        int waitMs = -1;
        if (next) {
            auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
            waitMs = int(std::clamp<long long>(ms, 0, 60'000));
        }
        if (pidfd < 0 && !exitedAt) waitMs = waitMs < 0 ? 20 : std::min(waitMs, 20);

        pollfd fds[4];
        int count = 0;
        if (out.fd >= 0) fds[count++] = {out.fd, POLLIN, 0};
        if (err.fd >= 0) fds[count++] = {err.fd, POLLIN, 0};
        if (pidfd >= 0 && !exitedAt) fds[count++] = {pidfd, POLLIN, 0};
        if (wake[0] >= 0 && terminateAt) fds[count++] = {wake[0], POLLIN, 0};
        if (count == 0 && waitMs < 0) waitMs = 20;
        int ready = poll(fds, nfds_t(count), waitMs);
        if (ready < 0 && errno != EINTR) break;
        if (out.fd >= 0) out.drain();
        if (err.fd >= 0) err.drain();
    }
    out.close();
    err.close();
    if (pidfd >= 0) ::close(pidfd);
    onStop.reset();  // before its pipe goes
    for (int fd : wake)
        if (fd >= 0) ::close(fd);

    // Still unreaped, so the id cannot have been reused by another group yet.
    if (groups) groups->remove(pid);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    int32_t code = WIFEXITED(status)     ? WEXITSTATUS(status)
                   : WIFSIGNALED(status) ? WTERMSIG(status)
                                         : -1;
    return {code, streamText(std::move(out.bytes)), streamText(std::move(err.bytes))};
}

}  // namespace zuroru::adapters
