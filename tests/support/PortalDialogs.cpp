/*
 * Turns each dialog action into one run of a helper program: the arguments carry the request, the
 * exit code and output carry the outcome. person() builds the command line and runs it to its end,
 * and done() turns the result into a bool and a reason.
 */
#include "support/PortalDialogs.h"

#include <optional>
#include <vector>

#include "support/Tool.h"

namespace zuroru::testsupport {

namespace {

// The person's own process (tests/support/session/PortalDialogPerson.cpp) does what they do;
// with a dialog's deadline, it has until a while after it to say how it went.
ToolRun person(std::vector<std::string> request,
               std::optional<std::chrono::seconds> deadline = std::nullopt) {
    request.insert(request.begin(), std::string(ZURORU_BUILD_DIR) + "/tests/zuroru-portal-dialog");
    if (!deadline) return runTool(request);
    // The deadline goes last, in whole seconds: "share gtk3-widget-factory 60" may run for 120
    // seconds before runTool's own limit.
    request.push_back(std::to_string(deadline->count()));
    return runTool(request, *deadline + std::chrono::seconds(60));
}

bool done(const ToolRun& run, std::string* why) {
    if (run.exitCode == 0) return true;
    // The helper's own words are preferred; the exit code and error output serve when it printed
    // nothing. On success `why` is left as it was.
    if (why)
        *why = !run.out.empty() ? run.out
                                : "the dialog's person ended with exit code " +
                                      std::to_string(run.exitCode) + ": " + run.err;
    return false;
}

}  // namespace

bool answerShareDialog(const std::string& itemName, std::chrono::seconds deadline,
                       std::string* why) {
    return done(person({"share", itemName}, deadline), why);
}

bool cancelShareDialog(std::chrono::seconds deadline, std::string* why) {
    return done(person({"cancel-share"}, deadline), why);
}

bool answerRemoteDesktopDialog(const std::string& itemName, bool allowInput,
                               std::chrono::seconds deadline, std::string* why) {
    return done(person({"remote", itemName, allowInput ? "allow" : "deny"}, deadline), why);
}

bool cancelRemoteDesktopDialog(std::chrono::seconds deadline, std::string* why) {
    return done(person({"cancel-remote"}, deadline), why);
}

bool shareDialogShowing() {
    return person({"showing"}).exitCode == 0;
}

int portalDialogWindows() {
    const ToolRun run = person({"windows"});
    // A failed run counts as 0, the same as no window open.
    return run.exitCode == 0 ? std::stoi(run.out) : 0;
}

}  // namespace zuroru::testsupport
