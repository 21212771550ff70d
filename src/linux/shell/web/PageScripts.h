#pragma once
// Scripts the application runs in the chat page's main frame. A script goes to the web-process
// extension, which runs it and answers with its value as JSON: the engine's own call would
// build the value in this process, starting a JavaScript engine here (megabytes) for a focus
// or a sign-in check. Without the extension the engine's own call still runs it.
// Asynchronous functions (a promise's value) use the engine's call, on demand.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "web/WebPage.h"

namespace zuroru::shell {

// `done` (may be empty) runs on the main loop with the value or the exception's message, unless
// `alive` has gone by then.
void runPageScript(WebKitWebView* view, const std::string& script, std::weak_ptr<bool> alive,
                   WebPage::ScriptDone done);
// Calls `body` as an asynchronous function with named arguments (strings, booleans, numbers).
void callPageFunction(WebKitWebView* view, const std::string& body, const nlohmann::json& arguments,
                      std::weak_ptr<bool> alive, WebPage::ScriptDone done);

}  // namespace zuroru::shell
