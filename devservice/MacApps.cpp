// The server's list of desktop apps: GET /macapps?do=list answers {"vesk": [...]}.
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
