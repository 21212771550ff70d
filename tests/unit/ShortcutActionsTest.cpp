/*
 * Runs the shortcut's ask and send actions against scripted server replies and checks the exit
 * code, standard output and standard error they return. Replies are queued with then() before the
 * action runs, and the requests it made are read back afterwards. Ask takes a job id from the
 * first reply and goes on asking until the job is done or time runs out; send stops at the job id.
 */
#include "app/ShortcutActions.h"

#include <gtest/gtest.h>

#include "ServerTestSupport.h"

using namespace zuroru;

namespace {

using namespace servertest;

class ShortcutActionsTest : public ServerTest {
  protected:
    ActionOutput askVesk(const std::string& text) { return ShortcutActions(api()).ask(text); }
    ActionOutput sendToVesk(const std::string& text) { return ShortcutActions(api()).send(text); }
};

TEST_F(ShortcutActionsTest, AskPrintsTheWholeAnswerAndRecordsIt) {
    const std::string longAnswer(5000, 'a');
    then(jsonReply(200, {{"job", "J1"}}));
    then(jsonReply(200, {{"status", "done"}, {"reply", longAnswer}}));
    auto result = askVesk("Tell me a lot");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, longAnswer + "\n");
    EXPECT_EQ(result.err, "");
    EXPECT_NE(requests()[0].body->find(R"("via":"shortcut")"), std::string::npos);

    // The answer is looked for only after the drain, which runs the work queued for the main
    // thread.
    fake.mainQueue.drain();
    ASSERT_EQ(server->state.answers().size(), 1u);
    EXPECT_EQ(server->state.answers()[0].via, "shortcut");
}

TEST_F(ShortcutActionsTest, AskGivesUpAfterTenMinutes) {
    then(jsonReply(200, {{"job", "J1"}}));
    // Every later reply says running, so only the time limit can end the ask.
    thenRepeat(200, job("running"));
    auto result = askVesk("Slow one");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Vesk is still working on it; the answer will land in the chat.\n");
    double waited = 0;
    for (double s : fake.clock.sleeps()) waited += s;
    EXPECT_GE(waited, 600);
    EXPECT_LT(waited, 605);
}

TEST_F(ShortcutActionsTest, ErrorsBecomeTheirMessageOnStandardError) {
    signOut();
    for (auto kind : {Invocation::Kind::Ask, Invocation::Kind::Send}) {
        Invocation invocation;
        invocation.kind = kind;
        invocation.text = "hello";
        auto result = ShortcutActions(api()).run(invocation);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "Not signed in to Vesk. Open Vesk Test and sign in.\n");
    }
    // Being signed out is found before any request goes out.
    EXPECT_TRUE(requests().empty());
}

TEST_F(ShortcutActionsTest, SendPrintsTheJobThenTheConfirmation) {
    then(jsonReply(200, {{"job", "J-42"}}));
    auto result = sendToVesk("Remind me");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "J-42\nSent to Vesk.\n");
    ASSERT_EQ(requests().size(), 1u) << "does not wait for the job";
    EXPECT_EQ(
        *requests()[0].body,
        R"({"messages":[{"content":"Remind me","role":"user"}],"via":"shortcut","want_job":true})");

    // A 200 reply without a job id still fails, and the message quotes its body.
    then(jsonReply(200, nlohmann::json::object()));
    result = sendToVesk("again");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "Vesk did not start a job: {}\n");
}

}  // namespace
