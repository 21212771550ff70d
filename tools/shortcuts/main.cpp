// zuroru-shortcuts: lists and runs the user's Shortcuts (executable files in the Shortcuts
// folder of the application's data folder), with the interface the device agent calls:
//   zuroru-shortcuts list
//   zuroru-shortcuts run NAME --output-path P [--input-path Q]
// "run" gives the Shortcut the input file on its standard input (else the null device) and
// writes its standard output to P (nothing is written when it printed nothing); the exit status
// is the Shortcut's, and a Shortcut ended by a signal ends the runner with the same signal.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/AppConfig.h"
#include "device/ShortcutsFolder.h"
#include "linux/adapters/files/JsonBundleInfo.h"

using namespace zuroru;

namespace {

constexpr const char* usage =
    "usage: zuroru-shortcuts list\n"
    "       zuroru-shortcuts run NAME --output-path PATH [--input-path PATH]\n";

volatile sig_atomic_t pendingSignal = 0;
volatile pid_t child = 0;

// Passes a termination request on to the Shortcut; the runner then ends the same way.
void forward(int sig) {
    pendingSignal = sig;
    if (child > 0) kill(child, sig);
}

int fail(int code, const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return code;
}

int list(const std::string& folder) {
    for (const auto& name : ShortcutsFolder::list(folder)) std::printf("%s\n", name.c_str());
    return 0;
}

// Ends this process with the given signal (its status then reports that signal).
[[noreturn]] void endWith(int sig) {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

int run(const std::string& folder, const std::string& name, const std::string& outputPath,
        const std::string* inputPath) {
    std::string why;
    auto executable = ShortcutsFolder::find(folder, name, &why);
    if (!executable) return fail(ShortcutsFolder::isPlainName(name) ? 1 : 2, why);

    int input = inputPath ? open(inputPath->c_str(), O_RDONLY | O_CLOEXEC)
                          : open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0)
        return fail(1, "could not read the input " + (inputPath ? *inputPath : std::string()) +
                           ": " + std::strerror(errno));
    // The output goes to a fresh file beside P and becomes P only when there is some.
    std::string partial = outputPath + ".partial-XXXXXX";
    int output = mkostemp(partial.data(), O_CLOEXEC);
    if (output < 0)
        return fail(1, "could not write the output " + outputPath + ": " + std::strerror(errno));

    struct sigaction action {};
    action.sa_handler = forward;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
        dup2(input, 0);
        dup2(output, 1);
        execl(executable->c_str(), executable->c_str(), static_cast<char*>(nullptr));
        std::fprintf(stderr, "could not run %s: %s\n", name.c_str(), std::strerror(errno));
        _exit(127);
    }
    child = pid;
    close(input);
    if (pid < 0) {
        close(output);
        unlink(partial.c_str());
        return fail(1, std::string("could not start the Shortcut: ") + std::strerror(errno));
    }
    if (pendingSignal) kill(pid, pendingSignal);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    struct stat st {};
    bool hasOutput = fstat(output, &st) == 0 && st.st_size > 0;
    close(output);
    if (hasOutput && !pendingSignal) {
        if (rename(partial.c_str(), outputPath.c_str()) != 0) {
            unlink(partial.c_str());
            return fail(1,
                        "could not write the output " + outputPath + ": " + std::strerror(errno));
        }
    } else {
        unlink(partial.c_str());
    }
    if (pendingSignal) endWith(pendingSignal);
    if (WIFSIGNALED(status)) endWith(WTERMSIG(status));
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    adapters::JsonBundleInfo bundle;
    const std::string folder =
        ShortcutsFolder::path(g_get_user_data_dir(), AppConfig(bundle).appID());

    if (args.size() == 1 && args[0] == "list") return list(folder);
    if (args.size() >= 2 && args[0] == "run") {
        std::string outputPath, inputPath;
        bool hasInput = false;
        for (size_t i = 2; i < args.size(); i += 2) {
            if (i + 1 >= args.size()) return fail(2, usage);
            if (args[i] == "--output-path")
                outputPath = args[i + 1];
            else if (args[i] == "--input-path") {
                inputPath = args[i + 1];
                hasInput = true;
            } else
                return fail(2, usage);
        }
        if (outputPath.empty()) return fail(2, usage);
        return run(folder, args[1], outputPath, hasInput ? &inputPath : nullptr);
    }
    return fail(2, usage);
}
