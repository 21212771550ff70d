/*
 * Checks the model behind the ask panel, and the layout arithmetic and markup used to show its
 * answers. In the model tests ask() only queues a job; finish() runs it and then drains the main
 * queue, which is where the result reaches the model. Between the two calls a test can look at the
 * busy state or even destroy the model. The layout tests call plain functions and need no fixture.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "ask/AskLayout.h"
#include "ask/AskModel.h"
#include "fakes/FakePlatform.h"

using namespace zuroru;

namespace {

struct AskModelTest : testing::Test {
    fakes::FakePlatform platform;
    fakes::FakeClipboard clipboard;
    // Jobs are kept here instead of being run, which holds a question in flight until finish().
    std::vector<std::function<void(std::stop_token)>> background;
    std::vector<std::string> asked;
    // Looked up on each call, so a test can put in another reply after SetUp() has wired the
    // services.
    std::function<std::string(const std::string&)> reply = [](const std::string&) {
        return std::string("**Yes**");
    };
    bool panelKey = true;
    int changes = 0;
    // Declared last and so destroyed first, before the platform and the clipboard it was given.
    std::unique_ptr<AskModel> model;

    void SetUp() override {
        AskModel::Services s{
            [this](const std::string& q, const std::string& via, double limit, std::stop_token) {
                // Records question, origin and time limit in one string, such as "q|services|900".
                asked.push_back(q + "|" + via + "|" + std::to_string(int(limit)));
                return reply(q);
            },
            [this](auto work) { background.push_back(work); },
            platform.mainQueue,
            platform.clock,
            clipboard,
            platform.notifier,
            [](base::Clock::WallTime) { return std::string("3:04 PM"); },
            [](const std::string& a) { return "plain " + a; },
            [this] { return panelKey; }};
        model = std::make_unique<AskModel>(s);
        model->onChange = [this] { ++changes; };
    }
    void finish() {
        // The jobs must run before the drain: they post their results to the main queue, and
        // draining first would leave the model busy.
        for (auto& w : background) w({});
        background.clear();
        platform.mainQueue.drain();
    }
};

}  // namespace

TEST_F(AskModelTest, AsksOnceAndShowsTheAnswer) {
    model->question = "  What is up?\n";
    model->ask("hotkey");
    EXPECT_TRUE(model->busy());
    EXPECT_EQ(model->asked(), "What is up?");
    EXPECT_EQ(model->status(), "Asking Vesk…");
    EXPECT_TRUE(model->showsExchange());
    model->ask("hotkey");  // a second Return while in flight
    // Still one job: while the model is busy, ask() does nothing.
    EXPECT_EQ(background.size(), 1u);

    // Elapsed time is cut to whole seconds, so 12.9 shows as "12 s".
    platform.clock.advance(base::seconds(12.9));
    finish();
    EXPECT_EQ(asked, std::vector<std::string>{"What is up?|hotkey|900"});
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->answer(), "**Yes**");
    EXPECT_EQ(model->status(), "Answered in 12 s · 3:04 PM");
    EXPECT_EQ(model->question, "");
    EXPECT_TRUE(platform.notifier.delivered.empty());  // the panel was in front
}

TEST_F(AskModelTest, BlankQuestionsAreNeverSent) {
    for (std::string q : {"", "   ", "\n\t "}) {
        model->question = q;
        EXPECT_FALSE(model->canAsk());
        model->ask("hotkey");
    }
    EXPECT_TRUE(background.empty());
    // A blank question is refused before anything is announced, not merely left unsent.
    EXPECT_EQ(changes, 0);
}

TEST_F(AskModelTest, AnswerInTheBackgroundIsAnnouncedAndEmptyReplyNamed) {
    panelKey = false;
    reply = [](const std::string&) { return std::string(); };
    model->question = "q";
    model->ask("services");
    finish();
    EXPECT_EQ(model->answer(), "(Vesk answered with nothing.)");
    ASSERT_EQ(platform.notifier.delivered.size(), 1u);
    EXPECT_EQ(platform.notifier.delivered[0].title, "Vesk answered");
    EXPECT_EQ(platform.notifier.delivered[0].body, "plain ");
    EXPECT_TRUE(platform.notifier.delivered[0].userInfo.empty());
    EXPECT_EQ(asked[0], "q|services|900");
}

TEST_F(AskModelTest, FailureKeepsTheQuestion) {
    reply = [](const std::string&) -> std::string {
        throw std::runtime_error("Not signed in to Vesk.");
    };
    model->question = "keep me";
    model->ask("hotkey");
    finish();
    EXPECT_EQ(model->error(), "Not signed in to Vesk.");
    EXPECT_EQ(model->status(), "");
    EXPECT_FALSE(model->busy());
    // Kept so the user can try again; a successful answer clears it.
    EXPECT_EQ(model->question, "keep me");
    EXPECT_TRUE(model->showsExchange());
}

TEST_F(AskModelTest, ResultAfterTheModelIsGoneIsDropped) {
    panelKey = false;  // an answer that arrived would be announced
    model->question = "q";
    model->ask("services");
    model.reset();
    // The job outlives the model, so the question is still sent, but its result finds no model to
    // go to.
    finish();  // must not touch the destroyed model
    EXPECT_EQ(asked, std::vector<std::string>{"q|services|900"}) << "the question went out";
    EXPECT_TRUE(platform.notifier.delivered.empty()) << "the answer was delivered";
    EXPECT_EQ(changes, 1) << "only the ask itself announced a change";
}

TEST_F(AskModelTest, CopyAndStoredExchange) {
    model->showStored("old q", "old a", {}, "services");
    EXPECT_EQ(model->asked(), "old q");
    EXPECT_EQ(model->status(), "Answered 3:04 PM · via services");
    model->copy();
    // The answer is copied as it is, without the "plain " that the text converter would have
    // added.
    EXPECT_EQ(clipboard.text, "old a");
    EXPECT_EQ(model->status(), "Copied · 3:04 PM");
}

TEST(AskLayout, HeightOfTheAnswerArea) {
    struct Case {
        std::string text;
        double height;
    };
    // Height is 19 for each row of 78 characters plus 8, held within 40 and 380. Two rows give 2 *
    // 19 + 8 = 46; 5000 characters make 65 rows, or 1243, which is cut to 380.
    std::vector<Case> cases = {
        {"one line", 40},                          // 27 → the minimum
        {"a\nb", 46},                              // 2 rows
        {std::string(300, 'x'), 4 * 19 + 8},       // ceil(300 / 78) = 4
        {std::string(78, 'x'), 40},                // exactly one row
        {"a\n\n\nb", 4 * 19 + 8},                  // empty lines count
        {std::string(78, 'x') + "é", 2 * 19 + 8},  // characters, not bytes
        {std::string(5000, 'x'), 380},             // capped
    };
    for (const auto& c : cases) EXPECT_EQ(AskLayout::height(c.text), c.height) << c.text.size();
    // Centred across, (1000 - 600) / 2 = 200, and 18% of the way down: 30 + 126 = 156.
    auto p = AskLayout::origin(0, 30, 1000, 700, 600, 120);
    EXPECT_EQ(p.x, 200);
    EXPECT_EQ(p.y, 30 + 0.18 * 700);
}

TEST(AskLayout, PanelHeightsWhenResized) {
    // Only the answer area gives or takes height, within its 40…380.
    struct Case {
        std::optional<std::string> answer;
        double min, natural, max;
    };
    // The 100 passed in already includes the minimum answer area of 40, so the most is 100 + 380 -
    // 40 = 440. Three rows need 65, which gives 125. Without an answer the panel cannot be resized
    // at all.
    const std::vector<Case> cases = {
        {std::nullopt, 100, 100, 100},
        {"one line", 100, 100, 440},
        {std::string(78 * 3, 'a'), 100, 100 + 3 * 19 + 8 - 40, 440},
        {std::string(78 * 40, 'a'), 100, 440, 440},
    };
    for (const auto& c : cases) {
        auto h = AskLayout::panelHeights(100, c.answer);
        EXPECT_EQ(h.min, c.min);
        EXPECT_EQ(h.natural, c.natural) << c.answer.value_or("none").size();
        EXPECT_EQ(h.max, c.max);
    }
}

TEST(AskLayout, InlineMarkdownToPango) {
    struct Case {
        std::string text, markup;
    };
    // Only inline marks are converted. Block marks, reference definitions and unclosed marks stay
    // as typed, and a javascript link is reduced to its label. Raw <, > and & are escaped, since
    // Pango would otherwise read them as markup.
    std::vector<Case> cases = {
        {"plain", "plain"},
        {"**bold** and *it*", "<b>bold</b> and <i>it</i>"},
        {"use `a<b>` here", "use <tt>a&lt;b&gt;</tt> here"},
        {"see [site](https://x.test/?a=1&b=\"2\")",
         "see <a href=\"https://x.test/?a=1&amp;b=&quot;2&quot;\">site</a>"},
        {"[bad](javascript:alert(1))", "bad"},
        {"# Title\n- item\n> quote", "# Title\n- item\n&gt; quote"},
        {"1. first\n\n  **x**  ", "1. first\n\n  <b>x</b>  "},
        {"a <span>raw</span> & b", "a &lt;span&gt;raw&lt;/span&gt; &amp; b"},
        {"**unclosed", "**unclosed"},
        {"[ref]: https://x.test", "[ref]: https://x.test"},
        {"```\ncode\n```", "```\ncode\n```"},
    };
    for (const auto& c : cases) EXPECT_EQ(AskLayout::markup(c.text), c.markup) << c.text;
}
