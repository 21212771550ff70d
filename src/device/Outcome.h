#pragma once
// The result of one device action. Actions never throw: a failure is an Outcome with `ok`
// false, empty output, no attachment and an error text.
#include <optional>
#include <string>

namespace zuroru {

struct Outcome {
    bool ok = false;
    std::string output;
    std::optional<std::string> error;
    std::optional<std::string> attachment;  // bytes
    std::optional<std::string> mime;

    static Outcome success(std::string output) { return {true, std::move(output), {}, {}, {}}; }
    static Outcome failure(std::string error) { return {false, "", std::move(error), {}, {}}; }
    static Outcome withAttachment(std::string output, std::string bytes, std::string mime) {
        return {true, std::move(output), {}, std::move(bytes), std::move(mime)};
    }
    bool operator==(const Outcome&) const = default;
};

}  // namespace zuroru
