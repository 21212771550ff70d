#include "linux/adapters/process/Proc.h"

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
#include "linux/adapters/UniqueFd.h"
#include "linux/adapters/process/ChildEnvironment.h"

namespace zuroru::adapters {

namespace {

using Steady = std::chrono::steady_clock;

// One end of a pipe that this process reads, with what it read so far.
struct Stream {
    UniqueFd fd;
    std::string bytes;

    void drain() {
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n > 0) {
                size_t room = Proc::streamCap - std::min(bytes.size(), Proc::streamCap);
                bytes.append(buffer, std::min(size_t(n), room));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            fd.reset();  // end of file, or an error that ends the stream
            return;
        }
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

namespace {

// A started child: its process id and the read ends of its output streams.
struct Child {
    pid_t pid = -1;
    Stream out, err;
};

// Starts `path` in a process group of its own with the user's environment, standard input
// from the null device and both output streams into pipes; the error number on failure.
int spawn(const std::string& path, const std::vector<std::string>& arguments, Child& child) {
    Pipe out = Pipe::make(), err = Pipe::make();
    if (!out.read || !err.read) return errno;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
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

    int error = posix_spawn(&child.pid, path.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (error != 0) return error;
    child.out.fd = std::move(out.read);
    child.err.fd = std::move(err.read);
    for (const Stream* s : {&child.out, &child.err})
        fcntl(s->fd.get(), F_SETFL, fcntl(s->fd.get(), F_GETFL) | O_NONBLOCK);
    return 0;
}

// When the child is asked to end and then made to: SIGTERM to its group at the time-out or
// the stop request, SIGKILL `grace` later; and how long its streams are still read once it
// has ended (a stray grandchild may hold them open).
class Escalation {
  public:
    Escalation(pid_t pid, double timeout)
        : pid_(pid),
          grace_(fromSeconds(Proc::terminateGrace)),
          terminateAt_(Steady::now() + fromSeconds(timeout)) {}

    // Signals what is due at `now`; whether the streams are still worth reading.
    bool step(Steady::time_point now, bool stopRequested, bool streamsOpen) {
        if (!exitedAt_ && hasExited(pid_)) exitedAt_ = now;
        if (exitedAt_) return streamsOpen && now < *exitedAt_ + grace_;
        if (terminateAt_ && (now >= *terminateAt_ || stopRequested)) {
            signal(SIGTERM);
            terminateAt_.reset();
            killAt_ = now + grace_;
        }
        if (killAt_ && now >= *killAt_) {
            signal(SIGKILL);
            killAt_.reset();
        }
        return true;
    }
    // Milliseconds until the next step is due; -1: none is.
    int waitMs(Steady::time_point now) const {
        auto next = exitedAt_ ? *exitedAt_ + grace_ : terminateAt_ ? terminateAt_ : killAt_;
        if (!next) return -1;
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
        return int(std::clamp<long long>(ms, 0, 60'000));
    }
    bool exited() const { return exitedAt_.has_value(); }
    bool waitsForStop() const { return terminateAt_.has_value(); }

  private:
    void signal(int s) const {
        kill(-pid_, s);
        kill(pid_, s);
    }
    pid_t pid_;
    Steady::duration grace_;
    std::optional<Steady::time_point> terminateAt_, killAt_, exitedAt_;
};

// Reads both streams until the child has ended and they are drained (or given up), ending the
// child as `escalation` says; wakes for a stop request at once.
void collect(Child& child, Escalation& escalation, std::stop_token stop) {
    // Readable once the child has exited; without it (old kernels) the loop ticks.
    UniqueFd pidfd(pidfdOpen(child.pid));
    // Readable once a stop is requested.
    Pipe wake = Pipe::make(O_NONBLOCK);
    std::stop_callback onStop(stop, [&wake] {
        if (wake.write) (void)!::write(wake.write.get(), "x", 1);
    });
    for (;;) {
        const auto now = Steady::now();
        const bool open = child.out.fd || child.err.fd;
        if (!escalation.step(now, stop.stop_requested(), open)) break;
        int waitMs = escalation.waitMs(now);
        if (!pidfd && !escalation.exited()) waitMs = waitMs < 0 ? 20 : std::min(waitMs, 20);

        pollfd fds[4];
        int count = 0;
        for (const Stream* s : {&child.out, &child.err})
            if (s->fd) fds[count++] = {s->fd.get(), POLLIN, 0};
        if (pidfd && !escalation.exited()) fds[count++] = {pidfd.get(), POLLIN, 0};
        if (wake.read && escalation.waitsForStop()) fds[count++] = {wake.read.get(), POLLIN, 0};
        if (count == 0 && waitMs < 0) waitMs = 20;
        if (poll(fds, nfds_t(count), waitMs) < 0 && errno != EINTR) break;
        if (child.out.fd) child.out.drain();
        if (child.err.fd) child.err.drain();
    }
}

}  // namespace

Pipe Pipe::make(int flags) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | flags) != 0) return {};
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

Proc::Result Proc::run(const std::string& path, const std::vector<std::string>& arguments,
                       double timeout, std::stop_token stop, ChildGroups* groups) {
    if (groups && !groups->open())
        return {-1, "", path + ": not started, the application is quitting"};
    Child child;
    if (int error = spawn(path, arguments, child); error != 0) return launchFailure(path, error);
    // Ending began while it started: it goes at once, like the others.
    if (groups && !groups->add(child.pid)) {
        kill(-child.pid, SIGKILL);
        kill(child.pid, SIGKILL);
    }
    Escalation escalation(child.pid, timeout);
    collect(child, escalation, stop);

    // Still unreaped, so the id cannot have been reused by another group yet.
    if (groups) groups->remove(child.pid);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    int32_t code = WIFEXITED(status)     ? WEXITSTATUS(status)
                   : WIFSIGNALED(status) ? WTERMSIG(status)
                                         : -1;
    return {code, streamText(std::move(child.out.bytes)), streamText(std::move(child.err.bytes))};
}

}  // namespace zuroru::adapters
