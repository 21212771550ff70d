#pragma once
// What one zuroru: link asks for, decided from its host and query alone. A link never does
// more than open a panel, a menu or a page view: questions are only prefilled, app names must
// match a strict pattern, and everything unknown goes to the sign-in manager.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zuroru {

struct LinkRoute {
    struct Ask {
        std::optional<std::string> question;
        bool ignoredSend = false;  // a "send" item was present (and is ignored)
        bool operator==(const Ask&) const = default;
    };
    struct MacApp {
        std::string slug, title;
        bool operator==(const MacApp&) const = default;
    };
    struct MacAppProbe {
        std::string app;
        bool operator==(const MacAppProbe&) const = default;
    };
    struct Menu {
        bool operator==(const Menu&) const = default;
    };
    struct SignIn {
        bool operator==(const SignIn&) const = default;
    };
    struct Drop {  // a desktop-app link with a name outside the pattern
        bool operator==(const Drop&) const = default;
    };
    using Action = std::variant<Ask, MacApp, MacAppProbe, Menu, SignIn, Drop>;

    static constexpr const char* ignoredSendLog =
        "ignored send= on a veskai://ask link (prefill only)";

    static Action route(const std::string& link);

    // The query's items in order (name, value absent when the item has no "="), escapes
    // decoded; empty when an escape does not decode.
    using Items = std::vector<std::pair<std::string, std::optional<std::string>>>;
    static Items queryItems(const std::string& query);
};

}  // namespace zuroru
