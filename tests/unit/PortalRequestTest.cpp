// The portal plumbing on a double of the bus: request objects named from our unique name and
// token, heard before the call, answered once with 0, 1 or 2; sessions; versions.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "fakes/FakePortalBus.h"
#include "linux/adapters/portal/PortalRequest.h"

using namespace zuroru;
using namespace zuroru::adapters;

namespace {

// Builds the call's parameters for a given token. g_variant_new takes over the builder's contents
// through "a{sv}", so nothing has to be cleared here. The token must go in under handle_token, as
// the tests work out the request's object path from it.
GVariant* options(const std::string& token) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&b, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    return g_variant_new("(a{sv})", &b);
}

// The bus is declared before the requests built on it, since members are destroyed in reverse
// order. The requests sit behind a unique_ptr so that a test can end them halfway through.
struct PortalRequestsTest : testing::Test {
    fakes::FakePortalBus bus;
    std::unique_ptr<PortalRequests> requests = std::make_unique<PortalRequests>(bus);
    std::vector<PortalResponse> answers;
    // Each answer is appended rather than overwritten, so the size of answers tells how often the
    // callback ran. That is how the tests notice a missing or a second answer.
    void start() {
        requests->start("org.freedesktop.portal.Test", "Ask", options,
                        [this](PortalResponse r) { answers.push_back(std::move(r)); });
    }
};

}  // namespace

TEST(PortalRequestPath, SenderFromTheUniqueNameAndTheToken) {
    struct Case {
        std::string unique, token, path;
    };
    // The leading colon goes and each dot becomes an underscore, because an object path element
    // may hold only letters, digits and underscores: ":255.3.9" gives "255_3_9". The token is used
    // as it is.
    const std::vector<Case> cases = {
        {":1.42", "zuroru7", "/org/freedesktop/portal/desktop/request/1_42/zuroru7"},
        {":1.1234", "t", "/org/freedesktop/portal/desktop/request/1_1234/t"},
        {":255.3.9", "a_b", "/org/freedesktop/portal/desktop/request/255_3_9/a_b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(portalRequestPath(c.unique, c.token), c.path) << c.unique;
        // Checks the table itself: a path that D-Bus would refuse must not pass as the expected
        // one.
        EXPECT_TRUE(g_variant_is_object_path(c.path.c_str())) << c.path;
    }
}

TEST(PortalToken, UniqueInTheProcessAndAValidPathElement) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string t = portalToken();
        // regex_match has to cover the whole token, so an empty token or a single stray character
        // such as "-" fails.
        EXPECT_TRUE(std::regex_match(t, std::regex("[A-Za-z0-9_]+"))) << t;
        EXPECT_TRUE(seen.insert(t).second) << "repeated: " << t;
    }
}

TEST_F(PortalRequestsTest, HeardBeforeTheCallAndAnsweredOnceWithItsResponse) {
    struct Case {
        uint32_t sent, seen;
        bool ok;
    };
    // A code outside 0 to 2 is reported as 2: 9 is sent and 2 is seen. Only 0 counts as ok.
    const std::vector<Case> cases = {{0, 0, true}, {1, 1, false}, {2, 2, false}, {9, 2, false}};
    for (const auto& c : cases) {
        answers.clear();
        start();
        // Holds in later rounds too because take() removes the call it hands out. It also makes
        // sure there is a call before the result of take() is dereferenced.
        ASSERT_EQ(bus.calls.size(), 1u);
        auto call = *bus.take("Ask");
        // The portal may answer as soon as it has the call, so a subscription made afterwards
        // could miss the only Response.
        EXPECT_TRUE(call.heardFirst) << "subscribed to Response only after calling";
        EXPECT_EQ(call.path, portalObject);
        const std::string path = portalRequestPath(bus.unique, call.token());
        bus.respond(call, c.sent, g_variant_new_parsed("@a{sv} {'uris': <['file:///a']>}"));
        ASSERT_EQ(answers.size(), 1u) << c.sent;
        EXPECT_EQ(answers[0].response, c.seen);
        EXPECT_EQ(answers[0].ok(), c.ok);
        EXPECT_EQ(answers[0].error, "");
        // The results stay readable for the codes 1, 2 and 9 as well. The lookup is by name and
        // type, so asking for the same entry as a plain string finds nothing.
        EXPECT_TRUE(answers[0].result("uris", G_VARIANT_TYPE_STRING_ARRAY)) << c.sent;
        EXPECT_FALSE(answers[0].result("uris", G_VARIANT_TYPE_STRING)) << "of another type";
        // Answered: no longer heard, and a second Response changes nothing.
        EXPECT_FALSE(bus.subscribed(path, portalRequestInterface, "Response"));
        bus.emit(path, portalRequestInterface, "Response",
                 g_variant_new_parsed("(uint32 0, @a{sv} {})"));
        EXPECT_EQ(answers.size(), 1u);
        // One PortalRequests serves all four rounds, so a record left behind by an answered
        // request would show up here.
        EXPECT_EQ(requests->pending(), 0u);
    }
}

// The Response signal and the reply to the call are separate messages, and either can be handled
// first. The request has to end on the signal, and the reply must then find nothing left to
// finish.
TEST_F(PortalRequestsTest, ResponseBeforeTheCallsReplyCounts) {
    start();
    auto call = *bus.take("Ask");
    const std::string path = portalRequestPath(bus.unique, call.token());
    bus.emit(path, portalRequestInterface, "Response",
             g_variant_new_parsed("(uint32 0, @a{sv} {})"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].ok());
    // g_variant_new returns a floating reference. Sinking it gives the GVariantRef a reference of
    // its own to release.
    GVariantRef reply(g_variant_ref_sink(g_variant_new("(o)", path.c_str())));
    call.done(reply.get(), "");  // the reply that comes after it
    EXPECT_EQ(answers.size(), 1u);
}

// No Response can follow a call that failed, so the request has to end here: the callback gets the
// bus error and no results, and the subscription is dropped.
TEST_F(PortalRequestsTest, FailedCallEndsAsOtherWithTheBusError) {
    start();
    auto call = *bus.take("Ask");
    call.done(nullptr, "org.freedesktop.DBus.Error.UnknownMethod: No such method");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].response, PortalResponse::other);
    EXPECT_EQ(answers[0].error, "org.freedesktop.DBus.Error.UnknownMethod: No such method");
    // There is no dictionary at all after a failed call, as opposed to an empty one.
    EXPECT_FALSE(answers[0].results);
    EXPECT_FALSE(bus.subscribed(portalRequestPath(bus.unique, call.token()), portalRequestInterface,
                                "Response"));
}

TEST_F(PortalRequestsTest, MalformedResponseIsAnOtherEnd) {
    start();
    auto call = *bus.take("Ask");
    // One string stands where a number and a dictionary belong. The callback must still run, or
    // the caller would wait for an answer that has already come.
    bus.emit(portalRequestPath(bus.unique, call.token()), portalRequestInterface, "Response",
             g_variant_new_parsed("('zero',)"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].response, PortalResponse::other);
    EXPECT_NE(answers[0].error, "");
}

TEST_F(PortalRequestsTest, AnOlderPortalsOwnRequestObjectIsHeard) {
    start();
    auto call = *bus.take("Ask");
    // Differs from the path worked out from the token. The reply to the call names the object that
    // will really emit the Response, so the request has to listen there from then on.
    const std::string other = "/org/freedesktop/portal/desktop/request/1_42/portal99";
    GVariantRef reply(g_variant_ref_sink(g_variant_new("(o)", other.c_str())));
    call.done(reply.get(), "");
    bus.emit(other, portalRequestInterface, "Response",
             g_variant_new_parsed("(uint32 1, @a{sv} {})"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].response, PortalResponse::cancelled);
}

// The recorded call outlives the object that made it. Its completion and a late signal both arrive
// after the reset and must neither reach the callback nor touch the destroyed requests.
TEST_F(PortalRequestsTest, NothingIsHeardOnceTheOwnerIsGone) {
    start();
    auto call = *bus.take("Ask");
    const std::string path = portalRequestPath(bus.unique, call.token());
    requests.reset();
    EXPECT_FALSE(bus.subscribed(path, portalRequestInterface, "Response"));
    call.done(nullptr, "late");
    bus.emit(path, portalRequestInterface, "Response",
             g_variant_new_parsed("(uint32 0, @a{sv} {})"));
    EXPECT_TRUE(answers.empty());
}

TEST_F(PortalRequestsTest, SessionsCarryBothTokensAndAnswerTheirHandle) {
    struct Case {
        uint32_t response;
        const char* results;
        uint32_t seen;
        std::string session;
    };
    const std::string handle = "/org/freedesktop/portal/desktop/session/1_42/s1";
    // The handle is accepted as a string or as an object path. A session is handed on only with
    // response 0: the last case sends a handle with code 2 and the callback gets an empty one.
    const std::vector<Case> cases = {
        {0, "{'session_handle': <'/org/freedesktop/portal/desktop/session/1_42/s1'>}", 0, handle},
        {0, "{'session_handle': <objectpath '/org/freedesktop/portal/desktop/session/1_42/s1'>}", 0,
         handle},
        {0, "@a{sv} {}", 2, ""},  // success without a session is none
        {1, "@a{sv} {}", 1, ""},
        {2, "{'session_handle': <'/org/freedesktop/portal/desktop/session/1_42/s1'>}", 2, ""},
    };
    for (const auto& c : cases) {
        // Made anew each round, so an empty value after the response means that the callback did
        // not run.
        std::optional<std::pair<uint32_t, std::string>> got;
        requests->createSession(
            "org.freedesktop.portal.GlobalShortcuts",
            [](GVariantBuilder* b) {
                g_variant_builder_add(b, "{sv}", "extra", g_variant_new_boolean(TRUE));
            },
            [&](const PortalResponse& r, const std::string& session) {
                got.emplace(r.response, session);
            });
        auto call = *bus.take("CreateSession");
        EXPECT_EQ(call.interface, "org.freedesktop.portal.GlobalShortcuts");
        // The options are the only parameter of CreateSession, hence child 0. The "&s" lookups
        // below borrow their text from this value, so it has to outlive both tokens.
        GVariantRef opts(g_variant_get_child_value(call.parameters.get(), 0));
        const char *token = nullptr, *sessionToken = nullptr;
        gboolean extra = FALSE;
        ASSERT_TRUE(g_variant_lookup(opts.get(), "handle_token", "&s", &token));
        ASSERT_TRUE(g_variant_lookup(opts.get(), "session_handle_token", "&s", &sessionToken));
        EXPECT_TRUE(g_variant_lookup(opts.get(), "extra", "b", &extra) && extra);
        // One token names the request object and the other the session, so they must not be mixed
        // up or shared.
        EXPECT_STRNE(token, sessionToken);
        EXPECT_TRUE(call.heardFirst);
        bus.respond(call, c.response, g_variant_new_parsed(c.results));
        ASSERT_TRUE(got) << c.results;
        EXPECT_EQ(got->first, c.seen) << c.results;
        EXPECT_EQ(got->second, c.session) << c.results;
    }

    // Close goes to the session's own object path, whereas the other calls here go to
    // portalObject.
    closePortalSession(bus, handle);
    auto close = bus.take("Close");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->path, handle);
    EXPECT_EQ(close->interface, "org.freedesktop.portal.Session");
}

TEST(PortalVersion, ANumberOrAbsentForAMissingInterface) {
    fakes::FakePortalBus bus;
    struct Case {
        const char* reply;  // null: the call fails, as for an interface the portal lacks
        std::optional<uint32_t> version;
    };
    // Properties.Get wraps the value in a variant inside a tuple, as in "(<uint32 1>,)". A boxed
    // text or a bare number without the variant is read as absent, just like a failed call.
    const std::vector<Case> cases = {{"(<uint32 1>,)", 1u},
                                     {"(<uint32 2>,)", 2u},
                                     {nullptr, std::nullopt},
                                     {"(<'one'>,)", std::nullopt},
                                     {"(uint32 1,)", std::nullopt}};
    for (const auto& c : cases) {
        // The outer optional tells whether the callback ran, the inner one whether there is a
        // version. A single optional could not tell "no version" from "no answer".
        std::optional<std::optional<uint32_t>> got;
        readPortalVersion(bus, "org.freedesktop.portal.GlobalShortcuts",
                          [&](std::optional<uint32_t> v) { got = v; });
        auto call = *bus.take("Get");
        EXPECT_EQ(call.interface, "org.freedesktop.DBus.Properties");
        EXPECT_EQ(call.path, portalObject);
        EXPECT_EQ(call.text(), "('org.freedesktop.portal.GlobalShortcuts', 'version')");
        if (c.reply) {
            GVariantRef reply(g_variant_ref_sink(g_variant_new_parsed(c.reply)));
            call.done(reply.get(), "");
        } else {
            call.done(nullptr, "org.freedesktop.DBus.Error.InvalidArgs: No such interface");
        }
        ASSERT_TRUE(got) << (c.reply ? c.reply : "error");
        EXPECT_EQ(*got, c.version) << (c.reply ? c.reply : "error");
    }
}
