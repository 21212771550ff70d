#pragma once
// Scripts the application runs in the chat page's main frame. A script goes to the web-process
// extension, which runs it and answers with its value as JSON: the engine's own call would
// build the value in this process, starting a JavaScript engine here (megabytes) for a focus
// or a sign-in check. Without the extension the engine's own call still runs it.
// Asynchronous functions (a promise's value) use the engine's call, on demand.
#include <webkit2/webkit2.h>

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/Anchor.h"
#include "web/WebPage.h"

namespace zuroru::shell {

// `done` (may be empty) runs on the main loop with the value or the exception's message.
void runPageScript(WebKitWebView* view, const std::string& script, WebPage::ScriptDone done);
// Calls `body` as an asynchronous function with named arguments (strings, booleans, numbers).
void callPageFunction(WebKitWebView* view, const std::string& body, const nlohmann::json& arguments,
                      WebPage::ScriptDone done);

// `done` wrapped to run only while the object of `owner` lives (the view that asked).
template <class Owner>
WebPage::ScriptDone whileAlive(base::WeakRef<Owner> owner, WebPage::ScriptDone done) {
    if (!done) return nullptr;
    return [owner = std::move(owner), done = std::move(done)](const ScriptResult& r) {
        if (owner.get()) done(r);
    };
}

// The calls above, answering only while the object of `owner` lives.
template <class Owner>
void runPageScript(WebKitWebView* view, const std::string& script, base::WeakRef<Owner> owner,
                   WebPage::ScriptDone done) {
    runPageScript(view, script, whileAlive(std::move(owner), std::move(done)));
}
template <class Owner>
void callPageFunction(WebKitWebView* view, const std::string& body, const nlohmann::json& arguments,
                      base::WeakRef<Owner> owner, WebPage::ScriptDone done) {
    callPageFunction(view, body, arguments, whileAlive(std::move(owner), std::move(done)));
}

}  // namespace zuroru::shell
