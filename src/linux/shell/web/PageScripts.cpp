/*
 * Runs scripts in the page and hands each result to a completion callback as a JSON value or an
 * error text. runPageScript sends the script to the web-process extension as a message, and
 * pageScriptFinished decodes the reply or falls back to the engine's own call; callPageFunction
 * uses the engine directly. Each pending call has a heap record that its C callback takes over and
 * frees, and both kinds of engine call end in scriptFinished.
 */
#include "linux/shell/web/PageScripts.h"

#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/GRef.h"
#include "linux/shell/web/extension/BridgeMessages.h"

namespace zuroru::shell {

namespace {

using adapters::GErrorHolder;
using adapters::GRef;

// A value's JSON text read back; absent for no text (undefined) and for text that is not JSON.
std::optional<nlohmann::json> jsonOfText(const char* text) {
    // The text null is valid JSON and gives a present null value, which keeps it apart from
    // undefined.
    if (!text || !*text) return std::nullopt;
    // With false as the third argument a parse error yields a discarded value instead of an
    // exception.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// The JSON form of a script's value; absent for undefined (and for what JSON cannot carry).
std::optional<nlohmann::json> jsonOf(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value)) return std::nullopt;
    return jsonOfText(adapters::GChars{jsc_value_to_json(value, 0)}.get());
}

// Carries a script completion through the engine's C callback.
struct ScriptCall {
    WebPage::ScriptDone done;
    // Has to match the call that was started, because each of the two engine calls has its own
    // finish function.
    bool asyncFunction;
};

void scriptFinished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GErrorHolder error;
    auto* view = WEBKIT_WEB_VIEW(source);
    GRef<JSCValue> value{
        call->asyncFunction
            ? webkit_web_view_call_async_javascript_function_finish(view, result, error.out())
            : webkit_web_view_evaluate_javascript_finish(view, result, error.out())};
    ScriptResult r;
    if (error)
        r.error = error.message();
    else
        r.value = jsonOf(value.get());
    if (call->done) call->done(r);
}

// Carries a script the web-process extension runs (see BridgeMessages.h).
struct PageScript {
    WebPage::ScriptDone done;
    std::string script;  // for the engine's own call when the extension is missing
};

void pageScriptFinished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PageScript> call(static_cast<PageScript*>(data));
    auto* view = WEBKIT_WEB_VIEW(source);
    GErrorHolder error;
    GRef<WebKitUserMessage> reply{
        webkit_web_view_send_message_to_page_finish(view, result, error.out())};
    // The completion moves on to the new call and runs from there; the early return keeps this
    // function from going on with the emptied callback.
    if (error.matches(WEBKIT_USER_MESSAGE_ERROR, WEBKIT_USER_MESSAGE_UNHANDLED_MESSAGE)) {
        // Without the extension (start-up logged it), the engine's own call runs the script.
        webkit_web_view_evaluate_javascript(view, call->script.c_str(), -1, nullptr, nullptr,
                                            nullptr, scriptFinished,
                                            new ScriptCall{std::move(call->done), false});
        return;
    }
    ScriptResult r;
    GVariant* params = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
    if (error) {
        r.error = error.message();
    } else if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) {
        r.error = "no reply";
    } else {
        const char* text = nullptr;
        // The & makes text borrow from the reply's parameters, so it is valid only while reply
        // lives.
        g_variant_get(params, "(&s)", &text);
        // Values and exception messages both come as a single string; only the reply's name tells
        // them apart.
        if (g_strcmp0(webkit_user_message_get_name(reply.get()), scriptErrorName) == 0) {
            r.error = text;
        } else {
            r.value = jsonOfText(text);
        }
    }
    if (call->done) call->done(r);
}

// Nulls, arrays and objects have no case here and are left out, and numbers become doubles: {"n":
// 3, "list": [1]} gives just n as 3.0. The variant returned is floating, and the engine's call
// takes it over.
GVariant* argumentsOf(const nlohmann::json& arguments) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    for (const auto& [name, value] : arguments.items()) {
        GVariant* v = nullptr;
        if (value.is_string())
            v = g_variant_new_string(value.get<std::string>().c_str());
        else if (value.is_boolean())
            v = g_variant_new_boolean(value.get<bool>());
        else if (value.is_number())
            v = g_variant_new_double(value.get<double>());
        if (v) g_variant_builder_add(&builder, "{sv}", name.c_str(), v);
    }
    return g_variant_builder_end(&builder);
}

}  // namespace

void runPageScript(WebKitWebView* view, const std::string& script, WebPage::ScriptDone done) {
    auto* call = new PageScript{std::move(done), script};
    webkit_web_view_send_message_to_page(
        view, webkit_user_message_new(evaluateName, g_variant_new("(s)", script.c_str())), nullptr,
        pageScriptFinished, call);
}

void callPageFunction(WebKitWebView* view, const std::string& body, const nlohmann::json& arguments,
                      WebPage::ScriptDone done) {
    auto* call = new ScriptCall{std::move(done), true};
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, argumentsOf(arguments),
                                                   nullptr, nullptr, nullptr, scriptFinished, call);
}

}  // namespace zuroru::shell
