// The injected page scripts, run in JavaScriptCore against a small stand-in of the page (its
// window, document and bridge handler), so their behaviour is checked without a web view.
#include <jsc/jsc.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "web/Bridge.h"

using namespace zuroru;

using nlohmann::json;

namespace {

// A window with just what the scripts touch. Posted messages land in `posted`, DOM events in
// `dispatched`, mutation observers in `observers` (tests call them by hand).
constexpr const char* kPage = R"JS(
var window = globalThis;
var posted = [], dispatched = [], observers = [], fetched = [];
window.webkit = { messageHandlers: { vesk: { postMessage: function (m) { posted.push(m); } } } };
var navigator = { language: 'de-DE' };
function ClassList(owner) { this.names = []; }
ClassList.prototype.add = function (n) { if (this.names.indexOf(n) < 0) this.names.push(n); };
ClassList.prototype.remove = function (n) { this.names = this.names.filter(function (x) { return x !== n; }); };
ClassList.prototype.contains = function (n) { return this.names.indexOf(n) >= 0; };
function Element(id) {
  this.id = id; this.classList = new ClassList(); this.attributes = {}; this.children = [];
}
Element.prototype.setAttribute = function (n, v) { this.attributes[n] = String(v); };
Element.prototype.getAttribute = function (n) { return n in this.attributes ? this.attributes[n] : null; };
Element.prototype.hasAttribute = function (n) { return n in this.attributes; };
Element.prototype.removeAttribute = function (n) { delete this.attributes[n]; };
Element.prototype.appendChild = function (c) { this.children.push(c); elements.push(c); return c; };
Element.prototype.blur = function () { blurred = true; };
var elements = [], blurred = false;
var document = {
  readyState: 'complete',
  documentElement: new Element('html'),
  head: new Element('head'),
  body: new Element('body'),
  activeElement: null,
  createElement: function () { return new Element(''); },
  getElementById: function (id) {
    for (var i = 0; i < elements.length; i++) if (elements[i].id === id) return elements[i];
    return null;
  },
  querySelectorAll: function (sel) {
    var name = sel.slice(1, -1);
    return elements.filter(function (e) { return e.hasAttribute(name); });
  },
  addEventListener: function () {}
};
function MutationObserver(cb) { this.cb = cb; this.active = false; observers.push(this); }
MutationObserver.prototype.observe = function (target, options) { this.active = true; this.target = target; };
MutationObserver.prototype.disconnect = function () { this.active = false; };
function notifyObservers() {
  observers.slice().forEach(function (o) { if (o.active) o.cb([]); });
}
function CustomEvent(type, init) { this.type = type; this.detail = init && init.detail; }
window.dispatchEvent = function (e) { dispatched.push({ type: e.type, detail: e.detail }); return true; };
window.fetch = function (input, init) { fetched.push([input, init]); return 'answer'; };
)JS";

class PageScriptsTest : public testing::Test {
  protected:
    void SetUp() override {
        context = jsc_context_new();
        run(kPage);
    }
    void TearDown() override { g_object_unref(context); }

    // Runs a script; the value of its last expression as JSON (null for undefined).
    json run(const std::string& script) {
        JSCValue* value = jsc_context_evaluate(context, script.c_str(), -1);
        JSCException* exception = jsc_context_get_exception(context);
        // A failure quotes only the first 200 characters, since the injected scripts go through
        // here too and would flood the log. The check does not stop the test; the exception is
        // cleared below so that the next `run` starts without it.
        EXPECT_EQ(exception, nullptr) << (exception ? jsc_exception_get_message(exception) : "")
                                      << "\nin: " << script.substr(0, 200);
        jsc_context_clear_exception(context);
        json out = nullptr;
        if (value && !jsc_value_is_undefined(value)) {
            char* text = jsc_value_to_json(value, 0);
            if (text) out = json::parse(text, nullptr, false);
            g_free(text);
        }
        if (value) g_object_unref(value);
        return out;
    }
    // Injects the bridge object and then the integration script. The version and platform given
    // here are what the page later reads as `veskNative.version` and `veskNative.platform`.
    void injectBoth() {
        run(Bridge::script("1.2", "mac", Bridge::capabilities));
        run(Bridge::integrationScript());
    }
    json takePosted() {
        json p = run("posted");
        run("posted = []");
        return p;
    }

    JSCContext* context = nullptr;
};

// Checks what the page can read from the bridge, then the exact message behind each call,
// including what missing or oddly typed arguments turn into.
TEST_F(PageScriptsTest, BridgeObjectAndItsMessages) {
    injectBoth();
    EXPECT_EQ(run("veskNative.platform"), "mac");
    EXPECT_EQ(run("veskNative.version"), "1.2");
    EXPECT_EQ(
        run("veskNative.capabilities"),
        (json{{"dictation", false}, {"voice", true}, {"notifications", true}, {"signIn", true}}));
    EXPECT_EQ(run("document.documentElement.classList.names"), json::array({"vesk-mac-app"}));

    struct Case {
        const char* call;
        json message;
    };
    // Arguments are normalised before posting. Only a literal false turns `onDevice` off, so 0
    // still gives true; an empty `lang` falls back to the navigator's "de-DE". A body of 0 becomes
    // "", session 7 becomes "7", and a badge of "3" becomes the number 3, while "x" or nothing
    // counts as 0.
    const Case cases[] = {
        {"veskNative.startDictation()",
         {{"type", "dictation.start"}, {"lang", "de-DE"}, {"onDevice", true}}},
        {"veskNative.startDictation({ lang: 'fr', onDevice: false })",
         {{"type", "dictation.start"}, {"lang", "fr"}, {"onDevice", false}}},
        {"veskNative.startDictation({ onDevice: 0, lang: '' })",
         {{"type", "dictation.start"}, {"lang", "de-DE"}, {"onDevice", true}}},
        {"veskNative.stopDictation()", {{"type", "dictation.stop"}}},
        {"veskNative.cancelDictation()", {{"type", "dictation.cancel"}}},
        {"veskNative.signIn()", {{"type", "signIn"}}},
        {"veskNative.setupCode()", {{"type", "setupCode"}}},
        {"veskNative.signOut()", {{"type", "signOut"}}},
        {"veskNative.haptic()", {{"type", "haptic"}, {"style", "light"}}},
        {"veskNative.haptic('heavy')", {{"type", "haptic"}, {"style", "heavy"}}},
        {"veskNative.requestNotifications()", {{"type", "notifications.request"}}},
        {"veskNative.voiceActive(1)", {{"type", "voice.active"}, {"on", true}}},
        {"veskNative.voiceActive()", {{"type", "voice.active"}, {"on", false}}},
        {"veskNative.openExternal(5)", {{"type", "openExternal"}, {"url", "5"}}},
        {"veskNative.notify()",
         {{"type", "notify"}, {"title", "Vesk AI"}, {"body", ""}, {"session", ""}}},
        {"veskNative.notify('T', 0, { session: 7 })",
         {{"type", "notify"}, {"title", "T"}, {"body", ""}, {"session", "7"}}},
        {"veskNative.setBadge('3')", {{"type", "badge"}, {"count", 3}}},
        {"veskNative.setBadge('x')", {{"type", "badge"}, {"count", 0}}},
        {"veskNative.setBadge()", {{"type", "badge"}, {"count", 0}}},
    };
    takePosted();
    for (const auto& c : cases) {
        run(c.call);
        // Comparing with a one-element array also catches a call that posts twice or not at all.
        EXPECT_EQ(takePosted(), json::array({c.message})) << c.call;
    }
}

// One emitted event goes to the subscribers of its type, then to the "*" subscribers, then to the
// `on` property named after the type, and is also dispatched on the window as a `vesknative` DOM
// event with the message as its detail. The second subscriber throws, yet all the later ones are
// still called.
TEST_F(PageScriptsTest, EventsReachSubscribersInOrderAndSurviveThrowingOnes) {
    injectBoth();
    run(R"JS(
      var heard = [];
      var offType = veskNative.on('dictation', function (e) { heard.push('type:' + e.state); });
      veskNative.on('dictation', function () { throw new Error('broken subscriber'); });
      veskNative.on('*', function (e) { heard.push('any:' + e.type); });
      veskNative.ondictation = function (e) { heard.push('ondictation:' + e.state); };
      veskNative._emit({ type: 'dictation', state: 'error', error: 'unsupported-on-mac' });
      veskNative._emit({ type: 'other' });
    )JS");
    EXPECT_EQ(run("heard"),
              json::array({"type:error", "any:dictation", "ondictation:error", "any:other"}));
    EXPECT_EQ(
        run("dispatched"),
        json::parse(
            R"([{"type":"vesknative","detail":{"type":"dictation","state":"error","error":"unsupported-on-mac"}},
                              {"type":"vesknative","detail":{"type":"other"}}])"));
    // Unsubscribing removes every occurrence of that function.
    run(R"JS(
      heard = [];
      var f = function () { heard.push('twice'); };
      veskNative.on('x', f); veskNative.on('x', f);
      var off = veskNative.on('x', f);
      off();
      veskNative._emit({ type: 'x' });
    )JS");
    // The "*" subscriber from the first block is still registered and writes to the emptied
    // `heard`. The function was added three times and a single `off()` removed all three, so
    // "twice" does not appear.
    EXPECT_EQ(run("heard"), json::array({"any:x"})) << "only the \"*\" subscriber is left";
}

// A second injection must leave the existing object in place, because a new one would drop the
// subscriptions already made on the first.
TEST_F(PageScriptsTest, InjectingTwiceKeepsTheFirstBridge) {
    injectBoth();
    run("var first = veskNative; veskNative.on('*', function () {});");
    injectBoth();
    EXPECT_EQ(run("veskNative === first"), true);
    EXPECT_EQ(run("document.head.children.length"), 1) << "one style element";
    EXPECT_EQ(run("document.head.children[0].id"), "vesk-mac-style");
    EXPECT_EQ(run("document.head.children[0].textContent"), ".win.max .tl{display:none!important}");
}

// The sign-out is recognised in an encoded `path` parameter, in a plain URL and in an object with
// a `url`, whatever the method. The wrapper only observes: each request reaches the page's fetch
// exactly once, and the null input passes through without an exception.
TEST_F(PageScriptsTest, ThePagesSignOutIsReportedAndStillPerformed) {
    injectBoth();
    takePosted();
    struct Case {
        const char* call;
        bool reported;
    };
    const Case cases[] = {
        {"fetch('/api/vesk?path=%2Fauth%2Flogout', { method: 'POST' })", true},
        {"fetch('https://vesk.ai/auth/logout')", true},
        {"fetch({ url: '/api/vesk?path=' + encodeURIComponent('/auth/logout') })", true},
        {"fetch('/api/vesk?path=%2Fchat')", false},
        {"fetch(null)", false},
    };
    for (const auto& c : cases) {
        run("fetched = []");
        EXPECT_EQ(run(c.call), "answer") << c.call;
        EXPECT_EQ(run("fetched.length"), 1) << c.call;
        EXPECT_EQ(takePosted(), c.reported ? json::array({{{"type", "loggedOut"}}}) : json::array())
            << c.call;
    }
}

// The handler is removed before injecting, so both the installation and the later calls run
// without it. The closing 'fine' is reached only if none of the three calls throws.
TEST_F(PageScriptsTest, PageKeepsWorkingWithoutTheHandler) {
    run("delete window.webkit");
    injectBoth();
    EXPECT_EQ(run("veskNative.signIn(); veskNative.notify('a'); veskNative.setBadge(1); 'fine'"),
              "fine");
}

TEST_F(PageScriptsTest, VoiceOverlayIsReportedOnEachChangeAndStashesTitles) {
    injectBoth();
    // No overlay yet: nothing reported until it appears, then its state once.
    EXPECT_EQ(takePosted(), json::array());
    run(R"JS(
      var vm = new Element('vm'); elements.push(vm);
      var button = new Element('b'); button.setAttribute('title', 'Close'); elements.push(button);
      notifyObservers();
    )JS");
    // The first sighting of the element with id "vm" is reported even though it is off, because
    // there was no earlier state to compare it with.
    EXPECT_EQ(takePosted(), json::array({{{"type", "voice.mode"}, {"on", false}}}));
    run("vm.classList.add('on'); notifyObservers();");
    EXPECT_EQ(takePosted(), json::array({{{"type", "voice.mode"}, {"on", true}}}));
    // While the overlay is on, the title moves to `data-vesk-title`, leaving no `title` on the
    // button. Switching it off moves the text back and removes the spare attribute, as the last
    // check confirms.
    EXPECT_EQ(run("[button.getAttribute('title'), button.getAttribute('data-vesk-title')]"),
              json::array({nullptr, "Close"}));
    run("notifyObservers();");
    EXPECT_EQ(takePosted(), json::array()) << "an unchanged state is not reported again";
    run("vm.classList.remove('on'); notifyObservers();");
    EXPECT_EQ(takePosted(), json::array({{{"type", "voice.mode"}, {"on", false}}}));
    EXPECT_EQ(run("[button.getAttribute('title'), button.hasAttribute('data-vesk-title')]"),
              json::array({"Close", false}));
}

}  // namespace
