#include "linux/shell/app/GtkApplicationRunner.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>

#include <memory>

#include "app/AppDelegate.h"
#include "base/Log.h"
#include "core/WaylandNotice.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "linux/adapters/gtk/GdkSession.h"
#include "linux/shell/app/GtkAppShell.h"
#include "web/WebPolicy.h"

namespace zuroru::shell {

namespace {

using adapters::GRef;

struct Runner {
    ApplicationOptions options;
    GRef<GtkApplication> app;
    std::unique_ptr<GtkAppShell> shell;
    std::shared_ptr<AppDelegate> delegate;
    std::shared_ptr<void> desktop;
};

void onStartup(GApplication* gapp, gpointer data) {
    auto* r = static_cast<Runner*>(data);
    g_application_hold(gapp);  // keep running with no window on screen
    // Said once, by the instance that runs (later launches only hand over and end).
    if (auto notice = waylandNotice(g_getenv("WAYLAND_DISPLAY"), adapters::gdkDisplayIsWayland()))
        base::log("ZuroRU: " + *notice);
    gtk_window_set_default_icon_name(r->options.appID.c_str());
    std::weak_ptr<AppDelegate>* weak = new std::weak_ptr<AppDelegate>();
    GtkMainWindow::Events events{[weak] {
                                     auto d = weak->lock();
                                     return d ? d->windowShouldClose() : true;
                                 },
                                 [weak](const WindowFrame& f) {
                                     if (auto d = weak->lock()) d->windowFrameChanged(f);
                                 },
                                 [weak] {
                                     if (auto d = weak->lock()) d->enteringFullScreen();
                                 },
                                 [weak] {
                                     if (auto d = weak->lock()) d->becameActive();
                                 }};
    r->shell = std::make_unique<GtkAppShell>(
        r->app.get(), r->options.chatURL,
        GtkAppShell::Folders{r->options.websiteDataDir, r->options.websiteCacheDir}, events,
        *r->options.web, *r->options.dialogs, r->options.macApps);
    r->delegate = r->options.makeDelegate(*r->shell);
    *weak = r->delegate;
    r->delegate->startUp();
    if (r->options.launchDesktop)
        r->desktop = r->options.launchDesktop(r->app.get(), *r->delegate, *r->shell);
    r->shell->webView()->onLoaded = [](const std::string& uri) {
        base::log("ZuroRU: page loaded: " + WebPolicy::addressForLog(uri));
    };
}

void runActionFor(Runner* r, GApplicationCommandLine* cmdline, const Invocation& inv) {
    // Answer later: the calling process waits until the command line object is released. Its
    // reference rides as a plain pointer through the action's thread, and the main thread
    // releases it with the answer (or leaves it to the process's end when the answer is
    // dropped at quit).
    auto* held = GRef<GApplicationCommandLine>::retain(cmdline).release();
    g_application_hold(G_APPLICATION(r->app.get()));
    auto run = r->options.runAction;
    GApplication* app = G_APPLICATION(r->app.get());
    // At quit the answer is dropped with the closed main queue; the calling process then sees
    // the connection end.
    base::MainQueue* mainQueue = r->options.mainQueue;
    bool started =
        r->options.actionThreads->run([app, held, inv, run, mainQueue](std::stop_token stop) {
            ActionOutput result = run(inv, stop);
            mainQueue->post([app, held, result] {
                GRef<GApplicationCommandLine> answered{held};
                GApplicationCommandLine* cmdline = answered.get();
                if (!result.out.empty())
                    g_application_command_line_print(cmdline, "%s", result.out.c_str());
                if (!result.err.empty())
                    g_application_command_line_printerr(cmdline, "%s", result.err.c_str());
                g_application_command_line_set_exit_status(cmdline, result.exitCode);
                answered.reset();
                g_application_release(app);
            });
        });
    if (!started) {  // quitting
        g_application_command_line_set_exit_status(cmdline, 1);
        GRef<GApplicationCommandLine>{held};  // released now: no answer comes
        g_application_release(app);
    }
}

int onCommandLine(GApplication*, GApplicationCommandLine* cmdline, gpointer data) {
    auto* r = static_cast<Runner*>(data);
    int argc = 0;
    adapters::GStrv argv{g_application_command_line_get_arguments(cmdline, &argc)};
    std::vector<std::string> args(argv.get() + (argc > 0 ? 1 : 0), argv.get() + argc);
    Invocation inv = parseCommandLine(args);
    bool remote = g_application_command_line_get_is_remote(cmdline);
    switch (inv.kind) {
        case Invocation::Kind::Usage:
        case Invocation::Kind::Options:  // an option left over after the option parser
            g_application_command_line_printerr(cmdline, "%s", inv.usage.c_str());
            return 2;
        case Invocation::Kind::Ask:
        case Invocation::Kind::Send:
            runActionFor(r, cmdline, inv);
            return 0;
        case Invocation::Kind::SendSelection:
            if (!r->options.sendSelection) return 1;
            // Held until the answer, as for the actions above.
            r->options.sendSelection(
                [held = GRef<GApplicationCommandLine>::retain(cmdline).release()](
                    const std::optional<std::string>& error) {
                    GRef<GApplicationCommandLine> answered{held};
                    if (error) {
                        g_application_command_line_printerr(answered.get(), "%s\n", error->c_str());
                        g_application_command_line_set_exit_status(answered.get(), 1);
                    }
                });
            return 0;
        case Invocation::Kind::OpenLinks:
            for (const auto& link : inv.links)
                base::log(base::LogLevel::Debug, "", "ZuroRU: link received: " + link);
            if (r->options.openLinks)
                r->options.openLinks(inv.links);
            else
                r->delegate->showWindow();
            return 0;
        case Invocation::Kind::Show:
            if (remote) r->delegate->activatedAgain();
            return 0;
    }
    return 0;
}

// "--version" is answered here, before any other instance is looked for.
int onLocalOptions(GApplication*, GVariantDict* options, gpointer version) {
    if (!g_variant_dict_contains(options, "version")) return -1;
    std::printf("%s\n", static_cast<const std::string*>(version)->c_str());
    return 0;
}

// `version` outlives the application.
void addOptions(GApplication* app, const std::string* version) {
    static const GOptionEntry entries[] = {
        {"version", 'v', 0, G_OPTION_ARG_NONE, nullptr, "Show the version and exit", nullptr}, {}};
    g_application_add_main_option_entries(app, entries);
    g_application_set_option_context_parameter_string(app, "[LINK...]");
    g_application_set_option_context_summary(app, "Desktop companion of the Vesk assistant.");
    g_application_set_option_context_description(app, commandsHelp());
    g_signal_connect(app, "handle-local-options", G_CALLBACK(onLocalOptions),
                     const_cast<std::string*>(version));
}

}  // namespace

int runApplication(int argc, char** argv, ApplicationOptions options) {
    Runner runner;
    runner.options = std::move(options);
    runner.app.reset(
        gtk_application_new(runner.options.appID.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
    addOptions(G_APPLICATION(runner.app.get()), &runner.options.version);
    g_signal_connect(runner.app.get(), "startup", G_CALLBACK(onStartup), &runner);
    g_signal_connect(runner.app.get(), "command-line", G_CALLBACK(onCommandLine), &runner);
    // Interrupted or terminated: leave the main loop so everything is released in order.
    for (int signum : {SIGINT, SIGTERM})
        g_unix_signal_add(
            signum,
            [](gpointer app) -> gboolean {
                g_application_quit(G_APPLICATION(app));
                return G_SOURCE_CONTINUE;
            },
            runner.app.get());
    int status = g_application_run(G_APPLICATION(runner.app.get()), argc, argv);
    if (runner.options.quit) status = runner.options.quit(status);
    runner.desktop.reset();
    runner.delegate.reset();
    runner.shell.reset();
    runner.app.reset();  // last, after everything that uses it
    return status;
}

int printOptionsText(int argc, char** argv, const std::string& appID, const std::string& version) {
    GRef<GtkApplication> owned{
        gtk_application_new(appID.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE)};
    GtkApplication* app = owned.get();
    addOptions(G_APPLICATION(app), &version);
    // Never registers: the help options print and end the process while the options are
    // parsed, "--version" is answered above, and whatever else came with them is dropped.
    g_signal_connect(app, "handle-local-options",
                     G_CALLBACK(+[](GApplication*, GVariantDict*, gpointer) { return 0; }),
                     nullptr);
    return g_application_run(G_APPLICATION(app), argc, argv);
}

}  // namespace zuroru::shell
