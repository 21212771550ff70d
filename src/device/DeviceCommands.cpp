#include "device/DeviceCommands.h"

#include "base/Base64.h"
#include "base/Url.h"
#include "core/PlatformWords.h"
#include "device/DeviceText.h"

namespace zuroru {

using device::stringArg;
using nlohmann::json;

namespace {

std::function<std::string(const json&)> fixed(const char* label) {
    return [label](const json&) { return std::string(label); };
}

// The command's "id" as text: a string as it is, another value as its JSON text, "" when absent.
std::string commandID(const json& command) {
    auto it = command.find("id");
    if (it == command.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    return it->dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

DeviceCommands::DeviceCommands(const DeviceServices& services, DenyList denied,
                               DeviceTools::Options tools)
    : s_(services),
      desk_(services),
      files_(std::move(denied)),
      tools_(services.processes, services.images, std::move(tools)),
      owner_(services.mainQueue, services.ownerPrompt),
      table_(makeTable()) {}

CommandTable DeviceCommands::makeTable() const {
    using Args = const json&;
    using Stop = std::stop_token;
    // In the order the agent announces them.
    return CommandTable({
        {"notify", fixed("Vesk sent you a notification"),
         [this](Args a, Stop) { return desk_.notify(a); }},
        {"shortcut",
         [](Args a) {
             return "Vesk ran the shortcut \u201c" + stringArg(a, "name").value_or("?") + "\u201d";
         },
         [this](Args a, Stop stop) { return tools_.shortcut(a, stop); }},
        {"shortcuts", fixed("Vesk listed your Shortcuts"),
         [this](Args, Stop stop) { return tools_.shortcuts(stop); }},
        {"clipboard_get", fixed("Vesk read your clipboard"),
         [this](Args, Stop stop) { return desk_.clipboardGet(stop); }, true},
        {"clipboard_set", fixed("Vesk set your clipboard"),
         [this](Args a, Stop stop) { return desk_.clipboardSet(a, stop); }},
        {"frontmost", fixed("Vesk checked which app is in front"),
         [this](Args, Stop stop) { return desk_.frontmost(stop); }},
        {"open_url",
         [](Args a) {
             auto text = stringArg(a, "url");
             auto url = text ? base::Url::parse(*text) : std::nullopt;
             return "Vesk opened " +
                    (url && !url->host.empty() ? url->host : std::string("a link"));
         },
         [this](Args a, Stop stop) { return desk_.openURL(a, stop); }},
        {"read_file", [](Args a) { return "Vesk read " + stringArg(a, "path").value_or("a file"); },
         [this](Args a, Stop) { return files_.read(a); }, true},
        {"screenshot", fixed("Vesk took a screenshot"),
         [this](Args, Stop stop) { return tools_.screenshot(stop); }, true},
        {"ask", fixed("Vesk asked you a question"),
         [this](Args a, Stop stop) {
             auto text = stringArg(a, "text");
             if (!text) text = stringArg(a, "question");
             if (!text || text->empty()) return Outcome::failure("args.text is required");
             return owner_.ask(*text, OwnerQuestion::timeout, stop);
         }},
    });
}

std::string DeviceCommands::actingOffMessage() const {
    return "\"Allow Vesk to act on " + platformWords().thisComputer +
           "\" is off (the default on a new install); the person can turn it on in the " +
           s_.displayName + " menu or Settings.";
}

void DeviceCommands::addLog(const std::string& text, bool ok) const {
    auto& state = s_.state;
    s_.mainQueue.runOrPost([&state, text, ok] { state.addLog(text, ok); });
}

json DeviceCommands::execute(const json& command, std::stop_token stop) const {
    const std::string id = commandID(command);
    std::string kind;
    if (auto it = command.find("kind"); it != command.end() && it->is_string()) kind = *it;
    json args = json::object();
    if (auto it = command.find("args"); it != command.end() && it->is_object()) args = *it;

    const std::string label = describe(kind, args);
    if (!s_.state.allowActions()) {
        addLog("Refused: " + label + " (acting is off)", false);
        return {{"id", id}, {"ok", false}, {"output", ""}, {"error", actingOffMessage()}};
    }

    Outcome outcome = run(kind, args, stop);
    const auto* row = table_.find(kind);
    // The log line and the read notice in one trip to the main thread.
    auto& clock = s_.clock;
    auto& state = s_.state;
    const DeskActions& desk = desk_;
    std::string line = outcome.ok ? label : label + " \u2014 failed: " + outcome.error.value_or("");
    const bool notice = outcome.ok && row && row->raisesReadNotice;
    s_.mainQueue.runOrPost([&desk, &clock, &state, line = std::move(line), ok = outcome.ok, notice,
                            label, name = s_.displayName] {
        state.addLog(line, ok);
        if (notice) desk.postNotification(name, label + " \u00b7 " + state.time(clock.wallNow()));
    });

    json result = {{"id", id}, {"ok", outcome.ok}, {"output", device::validText(outcome.output)}};
    if (outcome.error) result["error"] = device::validText(*outcome.error);
    if (outcome.attachment) {
        result["attachment_b64"] = base::base64Encode(*outcome.attachment);
        result["mime"] = outcome.mime.value_or("application/octet-stream");
    }
    return result;
}

}  // namespace zuroru
