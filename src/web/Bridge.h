#pragma once
// The page side of the native bridge: the scripts injected into the chat page and the one way a
// native string is spliced into a page script.
#include <string>
#include <string_view>

namespace zuroru {

class Bridge {
  public:
    // The capabilities object this platform announces to the page.
    static constexpr const char* capabilities =
        "{ dictation: false, voice: true, notifications: true, signIn: true }";
    static constexpr const char* platform = "mac";

    // The string as a double-quoted script string literal, written as JSON writes it ("/" as
    // "\/"). Text that is not UTF-8 cannot be written and gives the empty literal.
    static std::string jsString(std::string_view text);

    // The bridge script defining window.veskNative. `capabilities` is script object text,
    // inserted verbatim; everything else goes through jsString.
    static std::string script(std::string_view version, std::string_view platform,
                              std::string_view capabilities);

    // The page-integration script (notify, setBadge, window style, voice overlay watch).
    static std::string integrationScript();
};

}  // namespace zuroru
