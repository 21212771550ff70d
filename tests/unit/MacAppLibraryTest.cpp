// The app library, launching and quitting, on a fake desktop with a virtual clock.
#include <gtest/gtest.h>

#include "fakes/FakeMacApps.h"

using namespace zuroru;
using nlohmann::json;

namespace {

using Entry = platform::AppCatalog::Entry;

// Each test fills in the fake catalog (library folders, file records, installed programs), calls
// the library or launcher directly or through a route, then reads what the doubles recorded.
// Sleeps go to the rig's clock, so a wait is checked by the number or list of its sleeps.
class MacAppLibraryTest : public testing::Test {
  protected:
    fakes::MacAppsRig rig;
    // Bound while the fixture is built, so rig must stay declared above it: members are
    // initialised in order of declaration.
    MacAppHost& host = *rig.host;

    // Registers a file record only. It adds nothing to any folder's listing, so a test that needs
    // the file listed sets catalog.folders as well.
    void file(const std::string& path, const std::string& version = "") {
        rig.catalog.files[path] = {"", "", version};
    }
};

TEST_F(MacAppLibraryTest, ListsDesktopFilesByNameOneFolderDeep) {
    // Covers what a listing may hold: desktop files, subfolders (true), a text file that is
    // skipped, a folder without contents that adds nothing, and bad.desktop, which gets no file
    // record.
    rig.catalog.folders["/lib"] = {{"notes.desktop"}, {"Games", true},  {"calendar.desktop"},
                                   {"readme.txt"},    {"Broken", true}, {"Calc.desktop"},
                                   {"bad.desktop"}};
    rig.catalog.folders["/lib/Games"] = {{"zz.desktop"}, {"chess.desktop"}, {"Deeper", true}};
    // Two levels below the library, so deep.desktop must not show up in the names.
    rig.catalog.folders["/lib/Games/Deeper"] = {{"deep.desktop"}};
    for (const char* p : {"/lib/notes.desktop", "/lib/calendar.desktop", "/lib/Calc.desktop",
                          "/lib/Games/zz.desktop", "/lib/Games/chess.desktop"})
        file(p);
    // Replaces the record the loop above has just made, this time with a version.
    file("/lib/notes.desktop", "4.1");
    rig.run("notes", 9, {}, "/lib/notes.desktop");
    auto list = host.library().list();
    std::vector<std::string> names;
    // Folders are sorted among the files by their own name: "Games" falls after "Calc" and before
    // "bad", so zz and chess stand there in the order /lib/Games lists them, unsorted.
    for (const auto& e : list) names.push_back(e.name);
    // Plain order by name (upper case first), a folder's own order inside it, no deeper level.
    EXPECT_EQ(names, (std::vector<std::string>{"Calc", "zz", "chess", "bad", "calendar", "notes"}));
    // A desktop file without a record is still listed. Its name comes from the file name, while
    // identifier and version stay empty.
    EXPECT_EQ(list[3].record(), (json{{"name", "bad"},
                                      {"bundle_id", ""},
                                      {"app_path", "/lib/bad.desktop"},
                                      {"version", ""},
                                      {"running", false}}));
    EXPECT_EQ(list[5].record(), (json{{"name", "notes"},
                                      {"bundle_id", "notes"},
                                      {"app_path", "/lib/notes.desktop"},
                                      {"version", "4.1"},
                                      {"running", true}}));
    // A library folder that cannot be listed gives an empty list, not an error.
    rig.catalog.folders.clear();
    EXPECT_TRUE(host.library().list().empty());
}

// appURL takes an identifier and a path. A path that exists wins; otherwise the identifier is
// looked up in the library, then among the installed programs.
TEST_F(MacAppLibraryTest, LocatesTheFirstLibraryCopyThenTheDesktop) {
    rig.catalog.folders["/lib"] = {{"A", true}, {"B", true}};
    rig.catalog.folders["/lib/A"] = {{"calc.desktop"}};
    rig.catalog.folders["/lib/B"] = {{"calc.desktop"}};
    file("/lib/A/calc.desktop");
    file("/lib/B/calc.desktop");
    // Has a record but is in no folder listing, so finding it by path below cannot depend on the
    // listing.
    file("/lib/B/own.desktop");
    rig.catalog.installed["term"] = "/usr/share/applications/term.desktop";
    EXPECT_EQ(host.library().appURL("calc", ""), "/lib/A/calc.desktop");
    EXPECT_EQ(host.library().appURL("", "/lib/B/own.desktop"), "/lib/B/own.desktop");
    // A path that leads nowhere falls back to the identifier. With an empty identifier, as two
    // lines further down, nothing is left to try and the answer is nullopt.
    EXPECT_EQ(host.library().appURL("calc", "/lib/missing.desktop"), "/lib/A/calc.desktop");
    EXPECT_EQ(host.library().appURL("term", ""), "/usr/share/applications/term.desktop");
    EXPECT_EQ(host.library().appURL("", "/lib/missing.desktop"), std::nullopt);
    EXPECT_EQ(host.library().appURL("nothing", ""), std::nullopt);
}

TEST_F(MacAppLibraryTest, LaunchStartsTheAppAndWaitsForItsWindow) {
    rig.catalog.folders["/lib"] = {{"calc.desktop"}};
    file("/lib/calc.desktop");
    // The sleep hook is set only once the launch happens, so the app cannot appear before it was
    // started. It then shows up with its window during the third sleep.
    rig.catalog.onLaunch = [&](const std::string&) {
        rig.clock.onSleep([&](double) {
            if (rig.clock.sleeps().size() == 3)
                rig.run("calc", 77, {fakes::MacAppsRig::window(5, 0, 0, 300, 200, "Calc")},
                        "/lib/calc.desktop");
        });
    };
    auto r = rig.route("/macapp?do=launch&path=/lib/calc.desktop&wait=5");
    ASSERT_TRUE(r);
    EXPECT_EQ(rig.catalog.launched, (std::vector<std::string>{"/lib/calc.desktop"}));
    EXPECT_EQ(r->body["app"], "calc");  // the identifier actually launched
    EXPECT_EQ(r->body["launched"], true);
    EXPECT_EQ(r->body["was_running"], false);
    EXPECT_EQ(r->body["w"], 300);
    // Three polls of 0.15 s until the window is there, then one longer pause of 0.3 s. The wait of
    // 5 s is a limit and is not used up.
    EXPECT_EQ(rig.clock.sleeps(), (std::vector<double>{0.15, 0.15, 0.15, 0.3}));
    // Not asked to come forward: this application comes back to the front.
    rig.mainQueue.drain();
    // Read after draining the main queue, because the return to the front is queued there.
    EXPECT_EQ(rig.selfActivations, 1);
}

TEST_F(MacAppLibraryTest, LaunchOutcomes) {
    // The library is empty, so calc can only be found through the installed programs.
    rig.catalog.folders["/lib"] = {};
    file("/opt/calc.desktop");
    rig.catalog.installed["calc"] = "/opt/calc.desktop";
    // Never opens a window: the wait ends at its limit without an error.
    LaunchResult none = host.launcher().launch({"calc", "", false, 2});
    EXPECT_TRUE(none.windows.empty());
    // With the poll step of 0.15 s, 13 sleeps make 1.95 s and the 14th passes the limit of 2 s.
    EXPECT_EQ(rig.clock.sleeps().size(), 14u);

    rig.catalog.launchError = "no such program";
    // The inner catch checks the message and state, then throws again. Without that rethrow
    // EXPECT_THROW would see no exception and fail; without EXPECT_THROW a launch that succeeded
    // would go unnoticed.
    EXPECT_THROW(
        {
            try {
                host.launcher().launch({"calc", "", false, 8});
            } catch (const Fail& f) {
                EXPECT_EQ(f.msg, "could not open it: no such program");
                EXPECT_EQ(f.state, "error");
                throw;
            }
        },
        Fail);
    // launchError is still set, yet the answer is not_installed: the missing file is noticed
    // before any start is tried.
    json missing = rig.route("/macapp?do=launch&path=/lib/none.desktop")->body;
    EXPECT_EQ(missing["state"], "not_installed");
    EXPECT_EQ(missing["ok"], false);
    EXPECT_EQ(missing["error"], "that app is not installed on this computer");
    EXPECT_FALSE(missing.contains("via_local"));

    // Already running: no second start, no wait; asked to come forward, its window does.
    rig.catalog.launched.clear();
    // launchError stays set from above, so a second start would also show itself by throwing.
    rig.run("calc", 42, {fakes::MacAppsRig::window(3, 0, 0, 100, 100)}, "/opt/calc.desktop");
    // Drops the sleeps of the earlier launches, so that an empty list below proves this one did
    // not wait.
    rig.clock.clearSleeps();
    LaunchResult running = host.launcher().launch({"calc", "", false, 8});
    EXPECT_TRUE(running.wasRunning);
    EXPECT_EQ(running.windows.size(), 1u);
    EXPECT_TRUE(rig.catalog.launched.empty());
    EXPECT_TRUE(rig.clock.sleeps().empty());
    host.launcher().launch({"calc", "", true, 8});
    // Only the second of the two launches asked to come forward, hence a single activation.
    EXPECT_EQ(rig.windows.activated, (std::vector<uint64_t>{3}));
    EXPECT_TRUE(rig.catalog.launched.empty());
}

TEST_F(MacAppLibraryTest, ARunningAppWithoutAWindowIsOpenedAgainWhenAskedForward) {
    file("/opt/calc.desktop");
    rig.catalog.installed["calc"] = "/opt/calc.desktop";
    rig.run("calc", 42, {}, "/opt/calc.desktop");  // every window closed (a held GApplication)
    // Not asked forward: nothing is opened and nothing waited for.
    LaunchResult quiet = host.launcher().launch({"calc", "", false, 8});
    // The app counts as running although it has no window at all.
    EXPECT_TRUE(quiet.wasRunning);
    EXPECT_TRUE(quiet.windows.empty());
    EXPECT_TRUE(rig.catalog.launched.empty());
    EXPECT_TRUE(rig.clock.sleeps().empty());
    rig.mainQueue.drain();
    EXPECT_EQ(rig.selfActivations, 1);
    // Its only window minimised, it has a window to show: it is not started a second time.
    fakes::MacAppsRig minimised;
    // The last argument puts the window off screen; together with hidden, set below, this stands
    // for a minimised window.
    minimised.run("calc", 43, {fakes::MacAppsRig::window(8, 0, 0, 300, 200, "", false)},
                  "/opt/calc.desktop");
    // Running apps are keyed by identifier and desktop file path, so this must repeat the path
    // given to run.
    minimised.catalog.running[{"calc", "/opt/calc.desktop"}][0].hidden = true;
    minimised.catalog.installed["calc"] = "/opt/calc.desktop";
    minimised.catalog.files["/opt/calc.desktop"] = {};
    minimised.host->launcher().launch({"calc", "", true, 8});
    EXPECT_TRUE(minimised.catalog.launched.empty());

    // Asked forward: opened again through its desktop file; the running instance opens a
    // window after a while, and that window comes forward.
    rig.catalog.onLaunch = [&](const std::string&) {
        rig.clock.onSleep([&](double) {
            // The earlier quiet launch left no sleeps behind, so this counts from the relaunch:
            // the window comes during the second poll.
            if (rig.clock.sleeps().size() != 2) return;
            auto w = fakes::MacAppsRig::window(7, 0, 0, 300, 200, "Calc");
            // The window must belong to the process already running, and its id is added to that
            // process's list too. Calling run again would describe a new start instead of the same
            // instance.
            w.pid = 42;
            rig.catalog.windowIDs[42].push_back(7);
            rig.windows.windows->push_back(w);
        });
    };
    LaunchResult opened = host.launcher().launch({"calc", "", true, 8});
    EXPECT_EQ(rig.catalog.launched, (std::vector<std::string>{"/opt/calc.desktop"}));
    // Opening it again does not make it a fresh start: the result still says it was running
    // before.
    EXPECT_TRUE(opened.wasRunning);
    ASSERT_EQ(opened.windows.size(), 1u);
    EXPECT_EQ(opened.windows[0].id, 7u);
    // Two polls and no closing 0.3 s pause, unlike the first start of an app.
    EXPECT_EQ(rig.clock.sleeps(), (std::vector<double>{0.15, 0.15}));
    EXPECT_EQ(rig.windows.activated, (std::vector<uint64_t>{7}));
    rig.mainQueue.drain();
    // Still the one from the quiet launch; coming forward added none.
    EXPECT_EQ(rig.selfActivations, 1);  // this application stays behind
}

TEST_F(MacAppLibraryTest, BringToFrontLaunchesWhatIsNotRunning) {
    file("/opt/calc.desktop");
    rig.catalog.installed["calc"] = "/opt/calc.desktop";
    rig.catalog.onLaunch = [&](const std::string&) {
        // The windows exist as soon as the launch returns.
        rig.run("calc", 42,
                {fakes::MacAppsRig::window(3, 0, 0, 100, 100),
                 fakes::MacAppsRig::window(4, 0, 0, 100, 100)},
                "/opt/calc.desktop");
    };
    EXPECT_NO_THROW(host.launcher().bringToFront("calc"));
    EXPECT_EQ(rig.catalog.launched.size(), 1u);
    // Both windows are raised in turn, then the first once more, so that it ends up in front of
    // the other.
    EXPECT_EQ(rig.windows.activated, (std::vector<uint64_t>{3, 4, 3}));
    EXPECT_THROW(host.launcher().bringToFront("unknown"), Fail);
}

TEST_F(MacAppLibraryTest, QuitClosesPolitelyOrForcesAndWaitsFiveSeconds) {
    rig.run("calc", 42, {fakes::MacAppsRig::window(3, 0, 0, 100, 100)});
    // An app that keeps a save dialog open: asked, polled for 5 s, reported open.
    QuitResult stubborn = host.launcher().quit({"calc", false});
    // The fake records the request to close but leaves the app in the running list, which is what
    // makes it look stubborn.
    EXPECT_EQ(rig.windows.closed, (std::vector<uint64_t>{3}));
    EXPECT_FALSE(stubborn.quit);
    EXPECT_TRUE(stubborn.wasRunning);
    EXPECT_EQ(stubborn.message, "it is still open (it may be asking to save a document)");
    // 50 polls over 5 s, so 0.1 s each.
    EXPECT_EQ(rig.clock.sleeps().size(), 50u);
    json answer = rig.route("/macapp?do=quit&app=calc")->body;
    EXPECT_EQ(answer["state"], "error");
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["message"], "it is still open (it may be asking to save a document)");

    // Terminating removes the app from the running list, so the forced quit sees it gone. The path
    // in the key is empty because run was given none.
    rig.catalog.onTerminate = [&](int64_t) { rig.catalog.running.erase({"calc", ""}); };
    QuitResult forced = host.launcher().quit({"calc", true});
    EXPECT_EQ(rig.catalog.terminated, (std::vector<int64_t>{42}));
    EXPECT_TRUE(forced.quit);
    EXPECT_EQ(forced.message, "");
    EXPECT_TRUE(rig.catalog.askedToQuit.empty());  // it had a window to close
}

TEST_F(MacAppLibraryTest, AnAppWithoutWindowsIsAskedThroughItsQuitAction) {
    // Also one whose window no window manager closes (a Wayland session has none to ask).
    struct Case {
        bool hasQuitAction;
        bool quit;
        size_t sleeps;
        bool windowNobodyCloses;
    };
    // With a quit action the app is gone at the first check, before any sleep. Without one it is
    // asked all the same, polled 50 times and reported open, never terminated. In the third case
    // closing the window is tried first and the quit action follows.
    for (const Case& c :
         {Case{true, true, 0, false}, Case{false, false, 50, false}, Case{true, true, 0, true}}) {
        // A new rig for each case, hiding the fixture's, so requests and sleeps do not add up.
        fakes::MacAppsRig rig;
        if (c.windowNobodyCloses) {
            rig.run("org.example.Held", 42, {fakes::MacAppsRig::window(7, 0, 0, 400, 300)});
            rig.windows.closes = false;
        } else {
            rig.run("org.example.Held", 42);
        }
        if (c.hasQuitAction) rig.catalog.quitActions.insert("org.example.Held");
        QuitResult r = rig.host->launcher().quit({"org.example.Held", false});
        EXPECT_EQ(rig.catalog.askedToQuit,
                  (std::vector<std::pair<std::string, int64_t>>{{"org.example.Held", 42}}));
        EXPECT_EQ(rig.windows.closed.size(), c.windowNobodyCloses ? 1u : 0u);
        EXPECT_TRUE(rig.catalog.terminated.empty());
        EXPECT_EQ(r.quit, c.quit);
        EXPECT_TRUE(r.wasRunning);
        EXPECT_EQ(rig.clock.sleeps().size(), c.sleeps);
    }
}

TEST_F(MacAppLibraryTest, LaunchByPathStartsOnlyADesktopFileInsideTheLibrary) {
    // A download the page planted, reached directly, through a link in the library or
    // through ".."; a text file; a folder named like a desktop file; and the library's own.
    rig.catalog.folders["/lib"] = {{"calc.desktop"}, {"Tools", true}};
    rig.catalog.folders["/lib/Tools"] = {};
    rig.catalog.folders["/lib/dir.desktop"] = {};
    file("/lib/calc.desktop");
    file("/lib/notes.txt");
    file("/home/u/Downloads/run.desktop");
    // Links are followed before a path is judged. The first two lead out of the library, the third
    // stays inside but ends at a text file, and the last leads to a desktop file the library
    // really holds.
    rig.catalog.links["/lib/out.desktop"] = "/home/u/Downloads/run.desktop";
    rig.catalog.links["/lib/Tools/Downloads"] = "/home/u/Downloads";
    rig.catalog.links["/lib/text.desktop"] = "/lib/notes.txt";
    rig.catalog.links["/lib/Tools/calc.desktop"] = "/lib/calc.desktop";
    const std::string outside =
        "path must be inside the app library (/lib), and not lead out of it through a link";
    struct Case {
        std::string path;
        int status;
        std::string error;     // for 400
        std::string launched;  // "" when nothing may start
    };
    // The form of the path is checked first: ".." is refused even where the result would lie
    // inside the library, as in /lib/Tools/../calc.desktop. Where the path leads comes next, then
    // what kind of file it is. A well-formed path to nothing is no bad request but a normal answer
    // with status 200.
    const Case cases[] = {
        {"/home/u/Downloads/run.desktop", 400, outside, ""},
        {"/lib/out.desktop", 400, outside, ""},
        {"/lib/Tools/Downloads/run.desktop", 400, outside, ""},
        {"/lib/../home/u/Downloads/run.desktop", 400, "path must not contain \"..\"", ""},
        {"/lib/Tools/../calc.desktop", 400, "path must not contain \"..\"", ""},
        {"/lib/notes.txt", 400, "path must be the absolute path of a .desktop file", ""},
        {"lib/calc.desktop", 400, "path must be the absolute path of a .desktop file", ""},
        {"/lib/text.desktop", 400, "path must lead to a regular .desktop file", ""},
        {"/lib/dir.desktop", 400, "path must lead to a regular .desktop file", ""},
        {"/lib/gone.desktop", 200, "", ""},  // not installed
        {"/lib/calc.desktop", 200, "", "/lib/calc.desktop"},
        {"/lib/Tools/calc.desktop", 200, "", "/lib/calc.desktop"},  // started where it is
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        rig.catalog.launched.clear();
        // wait=0 because only the start matters here; no window ever opens.
        auto r = rig.route("/macapp?do=launch&wait=0&path=" + c.path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body.dump();
        if (c.status == 400) {
            EXPECT_EQ(
                r->body,
                (json{
                    {"ok", false}, {"state", "error"}, {"error", c.error}, {"message", c.error}}));
        }
        // Compared for refused paths as well, so an error answer that had started something anyway
        // would fail.
        EXPECT_EQ(rig.catalog.launched, c.launched.empty() ? std::vector<std::string>{}
                                                           : std::vector<std::string>{c.launched});
    }
    // A library folder that is itself a link: paths through either name are inside.
    fakes::MacAppsRig linked;
    // Both the library folder and the requested path are resolved before they are compared, and
    // the resolved path is what comes back.
    linked.catalog.links["/lib"] = "/data/apps";
    linked.catalog.folders["/data/apps"] = {{"calc.desktop"}};
    linked.catalog.files["/data/apps/calc.desktop"] = {};
    for (const char* path : {"/lib/calc.desktop", "/data/apps/calc.desktop"})
        EXPECT_EQ(linked.host->library().appURL("", path), "/data/apps/calc.desktop") << path;
}

TEST_F(MacAppLibraryTest, ThisApplicationItselfIsNeverLaunchedFramedDrivenOrQuit) {
    // Even as if it were in the library and running with a window.
    rig.catalog.folders["/lib"] = {{"ai.vesk.Own.desktop"}};
    file("/lib/ai.vesk.Own.desktop");
    // Found by identifier and by path, and running with a window, so a refusal below cannot come
    // from the app being missing.
    rig.catalog.installed["ai.vesk.Own"] = "/lib/ai.vesk.Own.desktop";
    rig.run("ai.vesk.Own", 42, {fakes::MacAppsRig::window(3, 0, 0, 300, 200)});
    const std::string refused = "app must not be this application itself";
    // One spelling is in capitals, so the comparison must ignore case. The last path names no app,
    // so the identifier has to be taken from the desktop file.
    for (const char* path :
         {"/macapp?do=frame&app=ai.vesk.Own", "/macapp?do=windows&app=ai.vesk.Own",
          "/macapp?do=key&app=ai.vesk.Own&key=comma&mods=ctrl", "/macapp?do=click&app=AI.VESK.OWN",
          "/macapp?do=quit&app=ai.vesk.Own&force=1", "/macapp?do=launch&app=ai.vesk.Own",
          "/macapp?do=launch&path=/lib/ai.vesk.Own.desktop"}) {
        SCOPED_TRACE(path);
        auto r = rig.route(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400);
        EXPECT_EQ(r->body["error"], refused);
    }
    // Called directly, past the routes, so the launcher has to refuse by itself.
    EXPECT_THROW(host.launcher().bringToFront("ai.vesk.Own"), Fail);
    // The refusal must come before any effect: nothing launched, ended, typed, captured or raised.
    EXPECT_TRUE(rig.catalog.launched.empty());
    EXPECT_TRUE(rig.catalog.terminated.empty());
    EXPECT_TRUE(rig.input.events.empty());
    EXPECT_TRUE(rig.capture.captured.empty());
    EXPECT_TRUE(rig.windows.activated.empty());
    // Asking for the state remains allowed for this application.
    EXPECT_EQ(rig.route("/macapp?do=state&app=ai.vesk.Own")->status, 200);
}

}  // namespace
