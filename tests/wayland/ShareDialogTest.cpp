// The desktop's share dialogs, opened by the real portal frontend for a ScreenCast or
// RemoteDesktop session and answered over the accessibility bus as a person would
// (tests/support/PortalDialogs): what the person chose is what Start answers.
#include <gtest/gtest.h>

#include <string>

#include "support/PortalClient.h"
#include "support/PortalDialogs.h"
#include "support/WaitFor.h"
#include "support/WaylandApps.h"

namespace zuroru {

namespace {

using namespace std::chrono_literals;
using adapters::GVariantRef;
using testsupport::PortalClient;
using testsupport::PortalResponse;

// Takes one portal session through its whole handshake for each dialog case: create it, select
// devices when it is a remote-desktop one, select sources, then Start. The fixture's session
// handle links the steps: creation stores it, later requests pass it as an object path, and
// teardown closes it. Setup steps wait for their Response at once, but Start's is collected only
// after the dialog has been answered.
constexpr auto kDeadline = 60s;
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
constexpr uint32_t kWindowSource = 2;
// Bits of the portal's device mask, 1 | 2 = 3: sent as the types to SelectDevices and expected
// back as "devices" when input was allowed.
constexpr uint32_t kKeyboardAndPointer = 1 | 2;

enum class Answer { Share, ShareWithInput, Cancel };

struct DialogCase {
    const char* name;
    bool remoteDesktop;
    Answer answer;
    // Portal codes: 0 is success, 1 is cancelled by the person. Results are read only for 0.
    uint32_t response;  // what Start answers
};

std::ostream& operator<<(std::ostream& out, const DialogCase& c) {
    return out << c.name;
}

// Gives nullopt both for a missing key and for a value that is not a uint32, as the lookup checks
// the type.
std::optional<uint32_t> uintResult(const PortalResponse& r, const char* key) {
    uint32_t value = 0;
    if (!g_variant_lookup(r.results.get(), key, "u", &value)) return std::nullopt;
    return value;
}

class ShareDialog : public ::testing::TestWithParam<DialogCase> {
  protected:
    void SetUp() override {
        app_ = testsupport::startNativeWaylandApp();
        ASSERT_TRUE(
            testsupport::waitFor([&] { return testsupport::showsFrame(app_->pid()); }, kDeadline))
            << app_->output();
    }

    // Also runs after a failed assertion. The handle is empty unless createSession succeeded, and
    // no error is collected, so a Close that fails does not fail the test.
    void TearDown() override {
        if (session_.empty()) return;
        g_dbus_connection_call_sync(portal_.bus(), PortalClient::kName, session_.c_str(),
                                    "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
    }

    // Sends a request and waits for its Response (a test failure when there is none).
    std::optional<PortalResponse> request(const char* interface, const char* method,
                                          GVariant* arguments,
                                          std::map<std::string, GVariant*> options) {
        std::string why;
        std::string token = portal_.send(interface, method, arguments, std::move(options), &why);
        if (token.empty()) {
            // Non-fatal on purpose: the ASSERT macros need a void function, so callers stop on the
            // nullopt instead.
            ADD_FAILURE() << why;
            return std::nullopt;
        }
        auto reply = portal_.response(token, kDeadline);
        if (!reply) ADD_FAILURE() << method << " got no Response";
        return reply;
    }

    bool createSession(const char* interface) {
        auto reply = request(
            interface, "CreateSession", nullptr,
            {{"session_handle_token", g_variant_new_string(portal_.newSessionToken().c_str())}});
        // Borrowed from the reply's results by "&s", so it is valid only while the reply lives;
        // session_ keeps a copy.
        const char* handle = nullptr;
        if (!reply || reply->code != 0 ||
            !g_variant_lookup(reply->results.get(), "session_handle", "&s", &handle))
            return false;
        session_ = handle;
        return true;
    }

    bool selected(std::optional<PortalResponse> reply) { return reply && reply->code == 0; }

    PortalClient portal_;
    std::unique_ptr<testsupport::ChildProcess> app_;
    std::string session_;
};

TEST_P(ShareDialog, StartAnswersWhatThePersonChose) {
    const DialogCase& c = GetParam();
    const char* starter = c.remoteDesktop ? kRemoteDesktop : kScreenCast;
    ASSERT_TRUE(createSession(starter));
    if (c.remoteDesktop) {
        ASSERT_TRUE(selected(request(kRemoteDesktop, "SelectDevices",
                                     g_variant_new("(o)", session_.c_str()),
                                     {{"types", g_variant_new_uint32(kKeyboardAndPointer)}})));
    }
    // Sources are selected through the ScreenCast interface for a remote-desktop session too, on
    // the same session handle.
    ASSERT_TRUE(
        selected(request(kScreenCast, "SelectSources", g_variant_new("(o)", session_.c_str()),
                         {{"types", g_variant_new_uint32(kWindowSource)}})));

    std::string why;
    // Sent without waiting: the Response comes only once the dialog is answered, so waiting here
    // would block until the deadline.
    std::string token =
        portal_.send(starter, "Start", g_variant_new("(os)", session_.c_str(), ""), {}, &why);
    ASSERT_FALSE(token.empty()) << why;
    const char* item = testsupport::kNativeWaylandApp;
    bool answered = false;
    switch (c.answer) {
        case Answer::Cancel:
            answered = c.remoteDesktop ? testsupport::cancelRemoteDesktopDialog(kDeadline, &why)
                                       : testsupport::cancelShareDialog(kDeadline, &why);
            break;
        // The two sharing answers differ only for a remote-desktop session, where the flag says
        // whether to allow input.
        case Answer::Share:
        case Answer::ShareWithInput:
            answered = c.remoteDesktop
                           ? testsupport::answerRemoteDesktopDialog(
                                 item, c.answer == Answer::ShareWithInput, kDeadline, &why)
                           : testsupport::answerShareDialog(item, kDeadline, &why);
            break;
    }
    ASSERT_TRUE(answered) << why;
    EXPECT_FALSE(testsupport::shareDialogShowing());

    auto reply = portal_.response(token, kDeadline);
    ASSERT_TRUE(reply) << "Start got no Response";
    ASSERT_EQ(reply->code, c.response);
    if (c.response != 0) return;

    GVariantRef streams{
        g_variant_lookup_value(reply->results.get(), "streams", G_VARIANT_TYPE("a(ua{sv})"))};
    ASSERT_TRUE(streams);
    ASSERT_EQ(g_variant_n_children(streams.get()), 1u);
    uint32_t node = 0;
    GVariantRef properties;
    {
        GVariant* props = nullptr;
        // "@a{sv}" returns a new reference, which the GVariantRef takes over to release it.
        g_variant_get_child(streams.get(), 0, "(u@a{sv})", &node, &props);
        properties.reset(props);
    }
    EXPECT_GT(node, 0u);
    uint32_t sourceType = 0;
    EXPECT_TRUE(g_variant_lookup(properties.get(), "source_type", "u", &sourceType));
    EXPECT_EQ(sourceType, kWindowSource);
    if (c.remoteDesktop) {
        // A missing "devices" counts as 0, so sharing without input passes whether the portal
        // omits the key or sends 0; with input it must be 3.
        EXPECT_EQ(uintResult(*reply, "devices").value_or(0),
                  c.answer == Answer::ShareWithInput ? kKeyboardAndPointer : 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Portal, ShareDialog,
    ::testing::Values(DialogCase{"ScreenCastShared", false, Answer::Share, 0},
                      DialogCase{"ScreenCastCancelled", false, Answer::Cancel, 1},
                      DialogCase{"RemoteDesktopWithInput", true, Answer::ShareWithInput, 0},
                      DialogCase{"RemoteDesktopWithoutInput", true, Answer::Share, 0},
                      DialogCase{"RemoteDesktopCancelled", true, Answer::Cancel, 1}),
    [](const ::testing::TestParamInfo<DialogCase>& info) { return info.param.name; });

}  // namespace

}  // namespace zuroru
