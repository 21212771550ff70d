// The server's list of desktop apps: GET /macapps?do=list answers {"vesk": [...]}. The local
// route GET /macapp?... is answered "served by the service" (it arrives only when the
// desktop application declined it).
// Control: POST /_dev/macapps {"vesk": [...]} sets the list (any JSON, so malformed lists can be
// served too).
#include <memory>

#include "Areas.h"
#include "Service.h"

namespace devservice {
namespace {

using nlohmann::json;

json defaultList() {
    return json::array({{{"slug", "text-editor"},
                         {"name", "Text Editor"},
                         {"bundle_id", "org.gnome.TextEditor"},
                         {"app_path", "/usr/share/applications/org.gnome.TextEditor.desktop"}},
                        {{"slug", "calculator"},
                         {"name", "Calculator"},
                         {"bundle_id", "org.gnome.Calculator"},
                         {"app_path", "/usr/share/applications/org.gnome.Calculator.desktop"}}});
}

void install(Service& s) {
    auto list = std::make_shared<json>(defaultList());
    s.store().onReset([list] { *list = defaultList(); });

    s.api("GET", "/macapps", [&s, list](const Call& c) {
        const auto what = c.query.find("do");
        if (what == c.query.end() || what->second != "list")
            return Answer::error(400, "only do=list is served here");
        auto lock = s.store().lock();
        return Answer::ok({{"vesk", *list}});
    });
    // The local route reaches the service only when the desktop application declined it.
    s.api("GET", "/macapp", [](const Call& c) {
        const auto app = c.query.find("app");
        return Answer::ok({{"ok", false},
                           {"state", "unreachable"},
                           {"app", app == c.query.end() ? "" : app->second},
                           {"message", "Vesk cannot reach your Mac right now"},
                           {"error",
                            "served by the service: the desktop application did not "
                            "answer this request"},
                           {"served_by", "service"}});
    });
    s.control("POST", "/_dev/macapps", [&s, list](const Call& c) {
        if (!c.body.is_object() || !c.body.contains("vesk"))
            return Answer::error(400, "give the list as \"vesk\"");
        auto lock = s.store().lock();
        *list = c.body["vesk"];
        return Answer::ok({{"vesk", *list}});
    });
}

[[maybe_unused]] const bool registered = registerArea("mac apps", &install);

}  // namespace
}  // namespace devservice
