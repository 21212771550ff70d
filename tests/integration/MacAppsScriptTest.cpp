// The page script of the desktop-app bridge, run in JavaScriptCore against a small stand-in of
// the page: which fetches it answers through "veskMac", which it leaves to the page's fetch,
// and that it installs once.
#include <jsc/jsc.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "desktopapps/MacAppsBridge.h"

using namespace zuroru;
using nlohmann::json;

namespace {

// `replies` answers posted messages by path: a value, or a rejection when it holds "reject".
constexpr const char* kPage = R"JS(
var window = globalThis;
var posted = [], fetched = [], replies = {}, settled = [];
window.veskNative = { capabilities: { voice: true } };
window.webkit = { messageHandlers: { veskMac: { postMessage: function (m) {
  posted.push(m);
  var r = replies[m.path];
  if (r === 'reject') return Promise.reject('not allowed');
  return Promise.resolve(r === undefined ? { fallback: true } : r);
} } } };
function Response(body, init) { this.body = body; this.status = init.status; this.headers = init.headers; }
window.fetch = function (input, init) { fetched.push([typeof input === 'string' ? input : input.url, init && init.method]); return Promise.resolve('service'); };
function record(p) { var i = settled.length; settled.push(null); p.then(function (v) { settled[i] = (v instanceof Response ? { local: v.headers['x-vesk-local'], status: v.status, body: JSON.parse(v.body) } : v); }); }
)JS";

class MacAppsScriptTest : public testing::Test {
  protected:
    void SetUp() override {
        context = jsc_context_new();
        run(kPage);
        run(MacAppsBridge::script());
    }
    void TearDown() override { g_object_unref(context); }
    // Evaluates the script and hands its value back through JSON. Null stands for undefined as
    // well as for a value that has no JSON form. Promise reactions queued by one call have run
    // before the next, so a test can start fetches in one `run` and read `settled` in another.
    json run(const std::string& script) {
        JSCValue* value = jsc_context_evaluate(context, script.c_str(), -1);
        JSCException* exception = jsc_context_get_exception(context);
        EXPECT_EQ(exception, nullptr) << (exception ? jsc_exception_get_message(exception) : "");
        // The exception stays on the context until cleared; left there, it would be reported again
        // by the next `run`. Its message is read above, before it goes.
        jsc_context_clear_exception(context);
        json out = nullptr;
        if (value && !jsc_value_is_undefined(value)) {
            char* text = jsc_value_to_json(value, 0);
            // With exceptions switched off, text that does not parse gives a discarded value,
            // which fails the comparison in the test and does not throw out of the helper.
            if (text) out = json::parse(text, nullptr, false);
            g_free(text);
        }
        if (value) g_object_unref(value);
        return out;
    }
    JSCContext* context = nullptr;
};

// Nine fetches, one for each way a request can be taken or left. `record` reserves its slot in
// `settled` before the promise settles, so the answers can be compared in call order although some
// go through the handler first and others do not.
TEST_F(MacAppsScriptTest, AnswersOnlyGetFetchesOfTheLocalRoute) {
    run(R"JS(
replies['/macapp?do=frame&app=x'] = { status: 200, body: { ok: true } };
replies['/macapp?do=state'] = { status: 0, body: { ok: true } };
replies['/macapp?do=frame&app=bad'] = { status: 400, body: { ok: false } };
replies['/macapp?do=frame&app=refused'] = 'reject';
record(fetch('/api/vesk?path=' + encodeURIComponent('/macapp?do=frame&app=x')));
record(fetch({ url: '/macapp?do=state' }));
record(fetch('/api/vesk?path=%2Fmacapp%3Fdo%3Dframe%26app%3Dbad&x=1'));
record(fetch('/api/vesk?path=' + encodeURIComponent('/macapp?do=frame&app=refused')));
record(fetch('/api/vesk?path=' + encodeURIComponent('/macapp?do=focus')));
record(fetch('/macapps?do=list'));
record(fetch('/macapp?do=state', { method: 'post' }));
record(fetch('/api/vesk?path=%E0%A4%A'));
record(fetch('/api/vesk?path=' + encodeURIComponent('/macappx')));
)JS");
    // The reply with status 0 comes out as 200, while 400 is passed on as it is. A rejected
    // message and one answered with `fallback` both end at the page's fetch, so the caller sees
    // "service" and no error. A POST, a malformed escape and the near misses `/macapps` and
    // `/macappx` get the same result.
    EXPECT_EQ(run("settled"),
              (json::array({{{"local", "1"}, {"status", 200}, {"body", {{"ok", true}}}},
                            {{"local", "1"}, {"status", 200}, {"body", {{"ok", true}}}},
                            {{"local", "1"}, {"status", 400}, {"body", {{"ok", false}}}},
                            "service",
                            "service",
                            "service",
                            "service",
                            "service",
                            "service"})))
        << run("JSON.stringify(settled)");
    // What went to the service: the declined, refused and never-intercepted fetches.
    EXPECT_EQ(run("fetched.map(function (f) { return f[0]; }).sort()"),
              (json::array({"/api/vesk?path=%2Fmacapp%3Fdo%3Dfocus",
                            "/api/vesk?path=%2Fmacapp%3Fdo%3Dframe%26app%3Drefused",
                            "/api/vesk?path=%2Fmacappx", "/api/vesk?path=%E0%A4%A",
                            "/macapp?do=state", "/macapps?do=list"})));
    // The frame requests for x, bad and refused, the GET of state, and focus. The other four
    // fetches never reach the handler.
    EXPECT_EQ(run("posted.length"), 5);
}

// One reply serves two callers: fetch hands out `text` untouched as the body, whereas `route`
// parses it and resolves to an object with the status beside it.
TEST_F(MacAppsScriptTest, ARoutedTextIsTheResponseBodyAsItCame) {
    // Spacing that a parse and a new serialisation would not keep.
    run(R"JS(
var text = '{ "ok": true,  "jpeg": "/9j/" }';
replies['/macapp?do=frame&app=x'] = { status: 201, text: text };
var got = [];
fetch('/macapp?do=frame&app=x').then(function (r) { got.push([r.body === text, r.status]); });
veskNative.macApps.route('/macapp?do=frame&app=x').then(function (r) { got.push(r); });
)JS");
    EXPECT_EQ(run("got"),
              (json::array({json::array({true, 201}),
                            {{"status", 201}, {"body", {{"ok", true}, {"jpeg", "/9j/"}}}}})));
}

// The capabilities show that installing adds `macAppsLocal` beside the page's own `voice` entry
// and does not replace the object.
TEST_F(MacAppsScriptTest, InstallsOnceAndCanBeSwitchedOff) {
    EXPECT_EQ(run("veskNative.capabilities"), (json{{"voice", true}, {"macAppsLocal", true}}));
    run("var first = veskNative.macApps; var f = window.fetch;");
    run(MacAppsBridge::script());
    // Both identities matter: a new `macApps` would lose settings such as `enabled`, and a changed
    // `fetch` would mean that the wrapper had been wrapped again.
    EXPECT_EQ(run("veskNative.macApps === first && window.fetch === f"), true);
    run(R"JS(
veskNative.macApps.enabled = false;
record(fetch('/macapp?do=state'));
veskNative.macApps.open(); veskNative.macApps.front('a'); veskNative.macApps.route(5);
veskNative.macApps.status(); veskNative.macApps.list(); veskNative.macApps.requestPermissions();
)JS");
    // Six messages for six direct calls, and none for the fetch: `enabled` governs only the
    // interception, so `route` still posts while it is false. Arguments become strings, 5 turning
    // into "5" and a missing app into "".
    EXPECT_EQ(run("posted"), (json::array({{{"type", "open"}, {"app", ""}},
                                           {{"type", "front"}, {"app", "a"}},
                                           {{"type", "route"}, {"path", "5"}},
                                           {{"type", "status"}},
                                           {{"type", "list"}},
                                           {{"type", "permissions"}}})));
    EXPECT_EQ(run("fetched.length"), 1);
}

// `fetch` is set to the number 1 so that any wrapping would show: the final text "undefined:1"
// proves both that no `veskNative` was created and that `fetch` was left alone.
TEST(MacAppsScriptAbsentTest, DoesNothingWithoutTheBridge) {
    JSCContext* context = jsc_context_new();
    jsc_context_evaluate(context, "var window = globalThis; window.fetch = 1;", -1);
    g_object_unref(jsc_context_evaluate(context, MacAppsBridge::script().c_str(), -1));
    JSCValue* v =
        jsc_context_evaluate(context, "typeof window.veskNative + ':' + window.fetch", -1);
    char* text = jsc_value_to_string(v);
    EXPECT_STREQ(text, "undefined:1");
    g_free(text);
    g_object_unref(v);
    EXPECT_EQ(jsc_context_get_exception(context), nullptr);
    g_object_unref(context);
}

}  // namespace
