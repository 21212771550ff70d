// Scripts the application runs in a page: through the web-process extension they answer with
// their value as JSON, nothing for undefined, or the exception's message; a view without the
// extension runs them through the engine's own call with the same answers.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "linux/shell/web/PageScripts.h"
#include "linux/shell/web/WebContext.h"
#include "support/MainLoop.h"
#include "support/TempDir.h"

using namespace zuroru;
using nlohmann::json;

namespace {

// The paragraph and the counter let a single case prove that a script sees both the document and
// the globals of the page's own script: "hello" followed by 3 gives "hello3".
constexpr const char* page =
    "<html><body><p id='note'>hello</p><script>window.count = 3;</script></body></html>";

// An absent value differs from a JSON null: a script that ends in undefined must leave the value
// empty, not set it to null.
struct Case {
    const char* script;
    std::optional<json> value;  // absent: no value
    const char* error;          // part of the error; nullptr: no error
};

const Case cases[] = {
    {"1 + 1", json(2), nullptr},
    {"document.getElementById('note').textContent + window.count", json("hello3"), nullptr},
    {"({list: [1, 'two', null], yes: true})", json{{"list", {1, "two", nullptr}}, {"yes", true}},
     nullptr},
    {"undefined", std::nullopt, nullptr},
    {"(function () { document.title = 'changed'; })()", std::nullopt, nullptr},
    {"(function () { throw new Error('boom'); })()", std::nullopt, "boom"},
    {"(", std::nullopt, "SyntaxError"},
};

// The extension directory is put in the environment before a test body creates its web context.
// Without a display the skip ends `SetUp`, and the test body does not run.
class PageScriptRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "needs an X11 display";
        g_setenv("ZURORU_WEB_EXTENSIONS_DIR", ZURORU_TESTS_BINARY_DIR "/../web-extensions", TRUE);
    }

    // A view showing the page, loaded.
    WebKitWebView* loadedView(WebKitWebContext* context) {
        // A new widget has a floating reference; sinking it makes the caller the owner, who must
        // destroy the widget and then drop the reference.
        auto* view = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_context(context)));
        bool finished = false;
        g_signal_connect(view, "load-changed",
                         G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                             if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                         }),
                         &finished);
        webkit_web_view_load_html(view, page, "http://127.0.0.1/");
        EXPECT_TRUE(
            testsupport::runMainLoopUntil([&] { return finished; }, std::chrono::seconds(30)));
        // The handler holds the address of a local variable, so it must be gone before this
        // function returns; a later load of the same view would otherwise write to a dead stack
        // slot.
        g_signal_handlers_disconnect_by_data(view, &finished);
        return view;
    }

    // Stands for the view that asks: its anchor guards the answers.
    struct Asker {};

    // Runs the whole table against one view, one script at a time, waiting for each answer before
    // asking the next. Both tests share it, which is what holds the two routes to the same
    // answers.
    void expectCases(WebKitWebView* view) {
        Asker asker;
        base::Anchor<Asker> alive{&asker};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.script);
            std::optional<ScriptResult> answer;
            shell::runPageScript(view, c.script, alive.weak(),
                                 [&](const ScriptResult& r) { answer = r; });
            ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return answer.has_value(); },
                                                      std::chrono::seconds(30)));
            EXPECT_EQ(answer->value, c.value);
            if (c.error) {
                ASSERT_TRUE(answer->error);
                EXPECT_NE(answer->error->find(c.error), std::string::npos) << *answer->error;
            } else {
                EXPECT_FALSE(answer->error) << *answer->error;
            }
        }
        // A view that went before the answer: nobody is told.
        bool told = false;
        // The second anchor is released after the request is made but before the main loop runs
        // again, so the answer finds its asker gone.
        base::Anchor<Asker> gone{&asker};
        shell::runPageScript(view, "1", gone.weak(), [&](const ScriptResult&) { told = true; });
        gone.release();
        std::optional<ScriptResult> last;
        // Waiting for this later answer keeps the loop turning past the point where the first
        // would have arrived, given that a view answers in order. Checking `told` straight away
        // would prove nothing.
        shell::runPageScript(view, "2", alive.weak(), [&](const ScriptResult& r) { last = r; });
        ASSERT_TRUE(testsupport::runMainLoopUntil([&] { return last.has_value(); },
                                                  std::chrono::seconds(30)));
        EXPECT_FALSE(told);
    }
};

// The directory is declared before the view, so it is removed only after the view has been
// destroyed. The context is not released here, unlike the one the next test creates for itself.
TEST_F(PageScriptRun, theExtensionRunsScriptsInTheMainFrame) {
    testsupport::TempDir data;
    WebKitWebView* view = loadedView(shell::webContext(data / "data", data / "cache"));
    expectCases(view);
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
}

TEST_F(PageScriptRun, withoutTheExtensionTheEngineRunsThem) {
    // This context is made directly, not through `shell::webContext`, and being ephemeral it keeps
    // no website data on disk. It is released last, after the view that uses it.
    WebKitWebContext* bare = webkit_web_context_new_ephemeral();
    WebKitWebView* view = loadedView(bare);
    expectCases(view);
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
    g_object_unref(bare);
}

}  // namespace
