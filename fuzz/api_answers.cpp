// The service client over any answers: each call of the client (a plain call, starting a job,
// waiting for one, asking, counting the server's jobs) and the setup-code redemption that goes
// through the asynchronous call, against a service double that gives the input's answers in
// turn (the last one again once they run out). The first byte picks the call (modulo 6),
// whether the user is signed out (bit of /6) and the wait's limit in seconds (0, 3, 30 or 120,
// by /12); the rest is the answers, cut at NUL bytes: "<status> <body>", "!" for a connection
// that fails, "~" for the caller cancelling meanwhile.
//
// Invariants: every call ends exactly once, with a value or an error whose message is readable
// text; an answer outside 2xx is an error that carries its status; signed out, nothing is sent;
// a wait for a job ends done only on a poll that said "done" (its reply or "") and otherwise
// with the failure the polls justify: "failed" said so, a 404 once six polls have failed
// lost it, twenty-one failed polls, the limit passed, or the caller cancelled; it never polls
// faster than every 1.5 s of its clock nor past its limit; an ask counts its job up and down again
// and records exactly the answer it returns; a redemption completes once, with a usable token only
// when the service gave one and the user confirmed it.
#include <optional>
#include <variant>

#include "FuzzCheck.h"
#include "account/AuthManager.h"
#include "base/Url.h"
#include "base/Utf8.h"
#include "fakes/FakeServer.h"
#include "fakes/FakeWebShell.h"
#include "server/ClientIdentity.h"
#include "support/LogCapture.h"

using namespace zuroru;
using nlohmann::json;

namespace {

enum class Call { call, startJob, waitForJob, ask, runningJobs, redeem };
// Long enough for twenty-one failed polls (91 s of pauses) and no longer, so an input stays cheap.
constexpr double limits[] = {0, 3, 30, 120};

// One answer of the service double.
struct Answer {
    enum class Kind { response, unreachable, cancelled } kind = Kind::response;
    int status = 200;
    std::string body;

    bool ok() const { return kind == Kind::response && status >= 200 && status <= 299; }
    // The JSON object a 2xx answer reads as (an empty object for any other body).
    json object() const {
        auto parsed = json::parse(body, nullptr, false);
        return parsed.is_object() ? parsed : json::object();
    }
};

Answer readAnswer(const std::string& text) {
    if (text.starts_with("!")) return {Answer::Kind::unreachable, 0, ""};
    if (text.starts_with("~")) return {Answer::Kind::cancelled, 0, ""};
    Answer a;
    size_t digits = 0;
    while (digits < text.size() && digits < 4 && std::isdigit(uint8_t(text[digits]))) ++digits;
    if (digits) a.status = std::stoi(text.substr(0, digits));
    a.body =
        text.substr(std::min(text.size(), digits + (digits < text.size() && text[digits] == ' ')));
    return a;
}

struct Service {
    Service() : server(fake), identity(fake.bundle) {
        server.keychain.setToken("tok");
        fake.http.handler = [this](const platform::HttpRequest& r) {
            const auto url = base::Url::parse(r.url);
            paths.push_back(url ? url->queryItem("path").value_or("") : "");
            served.push_back(answers.empty() ? Answer{}
                                             : answers[std::min(next++, answers.size() - 1)]);
            const Answer& a = served.back();
            if (a.kind == Answer::Kind::unreachable)
                throw platform::TransportError(platform::TransportError::Kind::Connect, "offline");
            if (a.kind == Answer::Kind::cancelled) {
                stopper->request_stop();
                throw platform::TransportError(platform::TransportError::Kind::Cancelled, "gone");
            }
            return platform::HttpResponse{a.status, {}, a.body};
        };
    }

    fakes::FakePlatform fake;
    fakes::FakeServer server;
    ClientIdentity identity;
    std::vector<Answer> answers;
    size_t next = 0;
    std::vector<Answer> served;
    std::vector<std::string> paths;  // the server paths asked, in order
    std::stop_source* stopper = nullptr;
};

bool readable(const std::string& message) {
    return !message.empty() && base::isValidUtf8(message);
}

// How a blocking call ended: a value, or the error it threw.
template <class T>
struct Ending {
    std::optional<T> value;
    std::optional<VeskAPI::Failure> failure;
    bool cancelled = false, transport = false;
    std::string message;
};

template <class T, class F>
Ending<T> run(F call) {
    Ending<T> end;
    try {
        end.value = call();
    } catch (const VeskAPI::Failure& f) {
        end.failure = f;
        end.message = f.what();
    } catch (const VeskAPI::Cancelled& c) {
        end.cancelled = true;
        end.message = c.what();
    } catch (const platform::TransportError& e) {
        end.transport = true;
        end.message = e.what();
    }
    // Anything else thrown escapes and fails the input.
    if (!end.value) FUZZ_CHECK(readable(end.message));
    return end;
}

// What any failing call says about the answer that ended it.
template <class T>
void checkFailure(const Ending<T>& end, const Answer& last) {
    if (end.failure && end.failure->kind() == VeskAPI::Failure::Kind::http) {
        FUZZ_CHECK(last.kind == Answer::Kind::response && !last.ok());
        FUZZ_CHECK(end.failure->status() == last.status);
        FUZZ_CHECK(end.message.starts_with("Vesk answered " + std::to_string(last.status) + ": "));
    }
    if (end.transport) FUZZ_CHECK(last.kind == Answer::Kind::unreachable);
    if (end.cancelled) FUZZ_CHECK(last.kind == Answer::Kind::cancelled);
}

void checkWait(const Ending<std::string>& end, Service& s, size_t firstPoll, double limit,
               base::Clock::Duration waited) {
    const auto polls = std::vector<Answer>(s.served.begin() + firstPoll, s.served.end());
    for (size_t i = firstPoll; i < s.paths.size(); ++i)
        FUZZ_CHECK(s.paths[i].starts_with("/chat/job/"));
    // Never faster than every 1.5 s of its clock, never a poll begun past the limit.
    FUZZ_CHECK(double(polls.size()) <= 1 + limit / 1.5);
    for (double slept : s.fake.clock.sleeps()) FUZZ_CHECK(slept >= 1.5 && slept <= 5);
    if (end.failure && end.failure->kind() == VeskAPI::Failure::Kind::timedOut)
        FUZZ_CHECK(base::toSeconds(waited) >= limit);
    else
        FUZZ_CHECK(base::toSeconds(waited) <= limit + 5);
    if (polls.empty()) {
        FUZZ_CHECK(!end.value && (end.cancelled || end.failure));
        return;
    }
    const Answer& last = polls.back();
    const auto status = last.object().value("status", json()).is_string()
                            ? last.object()["status"].get<std::string>()
                            : std::string();
    if (end.value) {
        FUZZ_CHECK(last.ok() && status == "done");
        const json reply = last.object().value("reply", json());
        FUZZ_CHECK(*end.value == (reply.is_string() ? reply.get<std::string>() : ""));
        return;
    }
    checkFailure(end, last);
    // Every failed poll counts, 404 or not: the sixth, when it is a 404, loses the job.
    size_t failed = 0;
    for (const auto& p : polls)
        if (!p.ok()) ++failed;
    if (end.failure && end.failure->kind() == VeskAPI::Failure::Kind::failed) {
        if (end.message.starts_with("Vesk lost the job "))
            FUZZ_CHECK(failed >= 6 && last.kind == Answer::Kind::response && last.status == 404);
        else
            FUZZ_CHECK(last.ok() && status == "failed");
    }
    if ((end.failure && end.failure->kind() == VeskAPI::Failure::Kind::http) || end.transport)
        FUZZ_CHECK(failed >= 21);
}

void redeem(Service& s, bool confirm) {
    fakes::FakeWebShell shell;
    auto auth = std::make_shared<AuthManager>(
        AuthManager::Services{s.server.config, s.server.keychain, s.identity, s.fake.mainQueue,
                              s.fake.center, s.fake.http, shell.dialogs, shell.webAuth},
        [](std::function<void(std::stop_token)> work) { work({}); });
    std::vector<AuthManager::Result> results;
    auth->redeemLink("k7q2-x9mb", [&](const AuthManager::Result& r) { results.push_back(r); });
    s.fake.mainQueue.drain();
    // A usable token is offered for confirmation first; the user answers.
    const bool offered = shell.dialogs.open() == 1 && shell.dialogs.last().buttons.size() == 2;
    if (offered) shell.dialogs.answer(confirm ? 0 : 1);
    s.fake.mainQueue.drain();

    FUZZ_CHECK(results.size() == 1);
    FUZZ_CHECK(!s.served.empty());
    const Answer& first = s.served.front();
    if (const auto* token = std::get_if<std::string>(&results[0])) {
        FUZZ_CHECK(offered && confirm);
        FUZZ_CHECK(first.status == 200 && first.object().value("token", json()) == *token);
        FUZZ_CHECK(s.server.keychain.token() == *token);
    } else {
        const auto& error = std::get<AuthError>(results[0]);
        FUZZ_CHECK(readable(error.what()));
        FUZZ_CHECK(!(offered && confirm));
    }
    // Only a declined token is revoked; nothing else is sent.
    FUZZ_CHECK(s.served.size() == (offered && !confirm ? 2u : 1u));
    if (!offered) FUZZ_CHECK(shell.dialogs.open() == 1);  // the report of what failed
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static Service s;
    testsupport::LogCapture logs;
    const auto call = Call(data[0] % 6);
    const bool signedOut = (data[0] / 6) % 2;
    const double limit = limits[(data[0] / 12) % 4];
    s.answers.clear();
    for (const auto& part : fuzz::split(fuzz::text(data + 1, size - 1), '\0'))
        s.answers.push_back(readAnswer(part));
    s.next = 0;
    s.served.clear();
    s.paths.clear();
    s.fake.clock.clearSleeps();
    s.fake.http.requests.clear();
    std::stop_source stopper;
    s.stopper = &stopper;
    if (signedOut != !s.server.keychain.token())
        s.server.keychain.setToken(signedOut ? std::nullopt : std::optional<std::string>("tok"));
    s.fake.mainQueue.drain();
    const auto& api = s.server.api;
    auto& state = s.server.state;
    const auto stop = stopper.get_token();

    if (call == Call::redeem) {
        if (!signedOut) redeem(s, limit > 3);
        return 0;
    }
    const auto started = s.fake.clock.now();
    const int64_t jobsBefore = state.localJobs();
    const size_t answersBefore = state.answers().size();
    Ending<std::string> text;
    switch (call) {
        case Call::call: {
            auto end = run<json>(
                [&] { return api.call("GET", "/macapps?do=list", std::nullopt, 20, stop); });
            if (end.value) {
                FUZZ_CHECK(end.value->is_object());
                FUZZ_CHECK(s.served.size() == 1 && s.served[0].ok());
                FUZZ_CHECK(*end.value == s.served[0].object());
            }
            if (!s.served.empty()) checkFailure(end, s.served.back());
            text.message = end.message;
            break;
        }
        case Call::startJob:
            text = run<std::string>([&] { return api.startJob("hi", "fuzz", stop); });
            FUZZ_CHECK(s.served.size() <= 1);
            if (text.value) {
                FUZZ_CHECK(!text.value->empty());
                FUZZ_CHECK(s.served[0].object().value("job", json()) == *text.value);
            } else if (!s.served.empty()) {
                checkFailure(text, s.served[0]);
            }
            break;
        case Call::waitForJob:
            text = run<std::string>([&] { return api.waitForJob("j1", limit, stop); });
            if (!signedOut) checkWait(text, s, 0, limit, s.fake.clock.now() - started);
            break;
        case Call::ask: {
            text = run<std::string>([&] { return api.ask("hi", "fuzz", limit, stop); });
            s.fake.mainQueue.drain();
            FUZZ_CHECK(state.localJobs() == jobsBefore);
            const bool jobStarted = !s.served.empty() && s.served[0].ok() &&
                                    s.served[0].object().value("job", json()).is_string() &&
                                    !s.served[0].object()["job"].get<std::string>().empty();
            if (jobStarted)
                checkWait(text, s, 1, limit, s.fake.clock.now() - started);
            else
                FUZZ_CHECK(!text.value && s.served.size() <= 1);
            const size_t recorded = state.answers().size() - answersBefore +
                                    (answersBefore == VeskState::maxAnswers && text.value);
            FUZZ_CHECK(recorded == (text.value ? 1u : 0u));
            if (text.value) FUZZ_CHECK(state.answers().front().answer == *text.value);
            break;
        }
        case Call::runningJobs: {
            const auto running = api.runningServerJobs(stop);
            if (running) {
                FUZZ_CHECK(s.served.size() == 1 && s.served[0].ok());
                const json jobs = s.served[0].object().value("jobs", json());
                FUZZ_CHECK(jobs.is_array() && *running >= 0 && size_t(*running) <= jobs.size());
            }
            break;
        }
        case Call::redeem:
            break;
    }
    // Signed out: nothing is sent, and the message says how to sign in.
    if (signedOut) {
        FUZZ_CHECK(s.served.empty());
        // (A wait with no time left ends before it would need the token.)
        const bool waits = call == Call::waitForJob && limit > 0;
        if (call == Call::call || call == Call::startJob || call == Call::ask || waits)
            FUZZ_CHECK(text.message.starts_with("Not signed in"));
    }
    return 0;
}
