#pragma once
// One message a page posted to native code, as the web engine delivered it, with the frame and
// the origin of the document that posted it.
#include <string>

#include <nlohmann/json.hpp>

namespace zuroru {

struct ScriptMessage {
    nlohmann::json body;  // null when the page posted something JSON cannot carry
    bool isMainFrame = false;
    std::string protocol;  // of the frame's security origin, without ":"
    std::string host;
};

}  // namespace zuroru
