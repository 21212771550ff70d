// vesk-devservice: the local stand-in for the Vesk service, bound to 127.0.0.1.
//   vesk-devservice --port N [--port-file F] [--scheme zuroru] [--exit-with-parent]
// Port 0 picks a free port; the port is printed and, with --port-file, written to that file
// (atomically), so tests can run several instances side by side.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <httplib.h>

#include "Service.h"
#include "Store.h"

namespace {

struct Options {
    int port = 8790;
    std::string portFile;
    std::string scheme = "zuroru";
    bool exitWithParent = false;
};

[[noreturn]] void usage(int code) {
    std::cerr << "usage: vesk-devservice --port N [--port-file FILE] [--scheme NAME] "
                 "[--exit-with-parent]\n"
                 "A local stand-in for the Vesk service on 127.0.0.1 (port 0: any free port).\n";
    std::exit(code);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(2);
            return argv[++i];
        };
        if (a == "--port") {
            const std::string v = value();
            char* end = nullptr;
            const long p = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || p < 0 || p > 65535) {
                std::cerr << "vesk-devservice: bad port: " << v << "\n";
                std::exit(2);
            }
            o.port = static_cast<int>(p);
        } else if (a == "--port-file") {
            o.portFile = value();
        } else if (a == "--scheme") {
            o.scheme = value();
        } else if (a == "--exit-with-parent") {
            o.exitWithParent = true;
        } else if (a == "--help" || a == "-h") {
            usage(0);
        } else {
            std::cerr << "vesk-devservice: unknown argument: " << a << "\n";
            usage(2);
        }
    }
    return o;
}

bool writePortFile(const std::string& path, int port) {
    // Written to a temporary name and renamed, so a reader never sees half a number.
    const std::string tmp = path + ".tmp." + std::to_string(getpid());
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << port << "\n";
        if (!out.flush()) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    if (options.exitWithParent) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() == 1) return 0;  // the parent is already gone
    }

    // Termination signals are taken by one thread with sigwait; a dropped connection must not
    // kill the process with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    devservice::Store store;
    devservice::Service service(store);
    service.setScheme(options.scheme);

    httplib::Server server;
    // Long polls hold a worker each; leave plenty for the application, the page and tests.
    server.new_task_queue = [] { return new httplib::ThreadPool(48); };
    server.set_default_headers({{"X-Vesk-Stand-In", "1"}});
    server.set_keep_alive_timeout(5);
    // Answers leave at once: without it a reused connection waits ~40 ms on delayed ACKs.
    server.set_tcp_nodelay(true);
    service.install(server);

    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            std::cerr << "vesk-devservice: cannot bind 127.0.0.1\n";
            return 1;
        }
    } else if (!server.bind_to_port("127.0.0.1", port)) {
        std::cerr << "vesk-devservice: cannot bind 127.0.0.1:" << port << "\n";
        return 1;
    }
    service.setPort(port);
    if (!options.portFile.empty() && !writePortFile(options.portFile, port)) {
        std::cerr << "vesk-devservice: cannot write the port file " << options.portFile << "\n";
        return 1;
    }
    std::cout << "vesk-devservice: local stand-in for the Vesk service on http://127.0.0.1:" << port
              << std::endl;

    std::thread signalWaiter([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        {
            auto lock = store.lock();
            store.stop();
        }
        server.stop();
    });
    signalWaiter.detach();

    server.listen_after_bind();
    {
        auto lock = store.lock();
        store.stop();
    }
    std::cout << "vesk-devservice: stopped" << std::endl;
    return 0;
}
