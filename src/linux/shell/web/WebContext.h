#pragma once
// The one web context of the application: page processes in the engine's sandbox wherever it
// works, persistent website data (cookies in SQLite, storage) in the application's own folders,
// the web-process extension that carries the page bridge, and the downloads of every view. Shared
// by the chat view and the sign-in window, so a sign-in in the one is a session in the other.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "linux/shell/web/extension/BridgeMessages.h"

namespace zuroru::shell {

// The handlers the page may post to, and those whose messages are answered.
struct BridgeHandlers {
    std::vector<std::string> plain = {"vesk", "veskAuth"};
    std::vector<std::string> withReply = {"veskMac"};
};

// Creates the context on first use (later calls return the same one).
WebKitWebContext* webContext(const std::string& dataDir, const std::string& cacheDir,
                             const BridgeHandlers& handlers = {});

// The folder the web-process extension is loaded from: $ZURORU_WEB_EXTENSIONS_DIR, else
// "web-extensions" beside the executable.
std::string webExtensionsDir();

}  // namespace zuroru::shell
