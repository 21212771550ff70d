// The consent of a Wayland session on doubles of the portal's shares: a start the portal never
// answers is given up at its deadline (and what it gives later is closed), a refused start is
// retried once, and the share with input takes over from the frames-only one only once its
// stream has a frame (or a short while later all the same).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "base/ManualMainQueue.h"
#include "base/VirtualClock.h"
#include "linux/adapters/portal/RemoteDesktopInput.h"
#include "linux/adapters/wayland/ShareConsentAsker.h"

using namespace zuroru;
using namespace std::chrono_literals;
using adapters::ScreenCastShare;
using adapters::ShareConsentAsker;
using adapters::ShareOutcome;
using platform::AppAccess;

namespace {

class AnyInput : public adapters::RemoteDesktopInput {
  public:
    bool pointerPosition(uint32_t, double, double) override { return true; }
    bool pointerButton(int, bool) override { return true; }
    bool pointerAxis(double, double, bool) override { return true; }
    bool pointerAxisDiscrete(adapters::ScrollAxis, int) override { return true; }
    bool keysym(uint32_t, bool) override { return true; }
    bool keycode(int, bool) override { return true; }
};

class FakeShare : public ScreenCastShare {
  public:
    FakeShare(uint32_t node, bool withInput)
        : ScreenCastShare({{node, 0, 0}}),
          input_(withInput ? std::make_shared<AnyInput>() : nullptr) {}

    uint64_t sequence(uint32_t) const override { return frames; }
    bool ended() const override { return closed || endedByDesktop; }
    void onEnded(std::function<void()> listener) override { ended_ = std::move(listener); }
    void setFrameListener(std::function<void(uint32_t)> frame) override {
        frame_ = std::move(frame);
    }
    void close() override { closed = true; }
    std::shared_ptr<adapters::RemoteDesktopInput> input() const override { return input_; }

    void frame() {
        ++frames;
        if (frame_) frame_(streams().front().node);
    }
    void endByDesktop() {
        endedByDesktop = true;
        if (ended_) ended_();
    }

    uint64_t frames = 0;
    bool closed = false, endedByDesktop = false;

  private:
    std::shared_ptr<adapters::RemoteDesktopInput> input_;
    std::function<void()> ended_;
    std::function<void(uint32_t)> frame_;
};

struct Start {
    bool forInput = false;
    ScreenCastShare::Done done;
    bool abandoned = false;
};

class ShareConsentAskerTest : public ::testing::Test {
  protected:
    ScreenCastShare::Abandon started(bool forInput, ScreenCastShare::Done done) {
        starts.push_back(std::make_shared<Start>(Start{forInput, std::move(done)}));
        return [start = starts.back()] { start->abandoned = true; };
    }
    void ask(bool forInput) {
        platform::ConsentQuestion question{"org.example.App", "App", AppAccess::use, ""};
        question.forInput = forInput;
        asker.ask(question, [this](const platform::ConsentAnswer& a) { answers.push_back(a); });
    }
    // Moves the clock on and runs what came due.
    void after(std::chrono::milliseconds by) {
        clock.advance(by);
        main.drain();
    }
    static ShareOutcome shared(bool withInput) {
        ShareOutcome out{0, "", {}, "token"};
        out.keyboard = out.pointer = withInput;
        return out;
    }
    static ShareOutcome refused() { return {2, "Screencast failed", {}, ""}; }
    std::shared_ptr<ScreenCastShare> current() { return shares.of("org.example.App"); }

    base::VirtualClock clock;
    base::ManualMainQueue main{&clock};
    adapters::ScreenCastShares shares;
    std::vector<std::shared_ptr<Start>> starts;
    std::vector<platform::ConsentAnswer> answers;
    ShareConsentAsker asker{
        {.shares = shares,
         .mainQueue = main,
         .parent = {},
         .start = [this](const std::string&, GtkWindow*,
                         ScreenCastShare::Done done) { return started(false, std::move(done)); },
         .startWithInput =
             [this](GtkWindow*, ScreenCastShare::Done done) {
                 return started(true, std::move(done));
             }}};
};

// As seen in the headless session: the portal refuses the start, and its retry is never
// answered. The retry comes once, the question is answered "not shared" once its deadline
// passes (not the first start's), and a share the portal gives after that is closed.
TEST_F(ShareConsentAskerTest, ARetryThePortalNeverAnswersIsGivenUpAndALateShareClosed) {
    ask(false);
    ASSERT_EQ(starts.size(), 1u);
    after(1min);
    starts[0]->done(nullptr, refused());
    main.drain();
    EXPECT_EQ(starts.size(), 1u) << "retried at once";
    after(ShareConsentAsker::kRetryDelay);
    ASSERT_EQ(starts.size(), 2u);

    after(ShareConsentAsker::kStartDeadline - 1s);
    EXPECT_TRUE(answers.empty()) << "the first start's deadline cut the retry off";
    EXPECT_FALSE(starts[1]->abandoned);
    after(1s);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].allowed);
    EXPECT_TRUE(starts[1]->abandoned);

    auto late = std::make_shared<FakeShare>(7, false);
    starts[1]->done(late, shared(false));
    after(ShareConsentAsker::kStartDeadline);
    EXPECT_TRUE(late->closed);
    EXPECT_EQ(current(), nullptr);
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_EQ(starts.size(), 2u);
}

TEST_F(ShareConsentAskerTest, ARetryRefusedAgainIsNotSharedWithoutAThirdStart) {
    ask(false);
    starts[0]->done(nullptr, refused());
    after(ShareConsentAsker::kRetryDelay);
    ASSERT_EQ(starts.size(), 2u);
    starts[1]->done(nullptr, refused());
    after(ShareConsentAsker::kStartDeadline);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].allowed);
    EXPECT_EQ(starts.size(), 2u);
    EXPECT_FALSE(starts[1]->abandoned);
}

// The share with input, a new stream, replaces the frames-only one: the earlier serves until
// the new stream's first frame, or until the short deadline when none comes; then the answer.
TEST_F(ShareConsentAskerTest, TheShareWithInputTakesOverOnceItHasAFrame) {
    for (bool frameComes : {true, false}) {
        SCOPED_TRACE(frameComes ? "a frame comes" : "no frame comes");
        starts.clear();
        answers.clear();
        ask(false);
        auto seeing = std::make_shared<FakeShare>(1, false);
        seeing->frame();
        starts.back()->done(seeing, shared(false));
        main.drain();
        ASSERT_EQ(current(), seeing);
        ASSERT_EQ(answers.size(), 1u);

        ask(true);
        ASSERT_TRUE(starts.back()->forInput);
        auto both = std::make_shared<FakeShare>(2, true);
        // Answered late, but within the start's deadline.
        after(ShareConsentAsker::kStartDeadline - 1s);
        starts.back()->done(both, shared(true));
        main.drain();
        EXPECT_EQ(current(), seeing);
        EXPECT_FALSE(seeing->closed);
        EXPECT_EQ(answers.size(), 1u);
        EXPECT_FALSE(asker.holds("org.example.App", AppAccess::use));

        if (frameComes) {
            after(ShareConsentAsker::kFirstFrameDeadline / 2);
            both->frame();
        } else {
            after(ShareConsentAsker::kFirstFrameDeadline - 1s);
            EXPECT_EQ(current(), seeing);
        }
        after(ShareConsentAsker::kFirstFrameDeadline / 2);
        EXPECT_EQ(current(), both);
        EXPECT_TRUE(seeing->closed);
        ASSERT_EQ(answers.size(), 2u);
        EXPECT_TRUE(answers[1].allowed);
        EXPECT_TRUE(asker.holds("org.example.App", AppAccess::use));

        both->frame();
        after(ShareConsentAsker::kStartDeadline);
        EXPECT_EQ(answers.size(), 2u);
        EXPECT_FALSE(both->closed);
        // The desktop ends it: the app is asked again.
        both->endByDesktop();
        EXPECT_FALSE(asker.holds("org.example.App", AppAccess::see));
        EXPECT_EQ(current(), nullptr);
    }
}

}  // namespace
