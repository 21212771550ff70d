/*
 * Sends cookie-authenticated JSON requests through the relay and runs chat jobs on top of them. A
 * question passes through startJob, whose id waitForJob then polls with growing pauses, riding out
 * a bounded number of failed polls. ask joins the two and hands its changes to VeskState over to
 * the main queue, since it runs on a background thread itself. Errors travel as exceptions, with
 * cancellation kept as a type of its own so that no retry swallows it; runningServerJobs alone
 * turns them into an absent result.
 */
#include "server/VeskAPI.h"

#include <algorithm>

#include "base/Clock.h"
#include "base/MainQueue.h"
#include "base/Utf8.h"
#include "core/AppConfig.h"
#include "core/VeskState.h"
#include "platform/HttpTransport.h"
#include "server/Keychain.h"

namespace zuroru {

using nlohmann::json;

VeskAPI::Failure::Failure(Kind kind, int status, std::string text, std::string message)
    : kind_(kind), status_(status), text_(std::move(text)), message_(std::move(message)) {}

VeskAPI::Failure VeskAPI::Failure::http(int status, std::string text) {
    // Built before the return, which moves `text` away.
    auto message = "Vesk answered " + std::to_string(status) + ": " + text;
    return Failure(Kind::http, status, std::move(text), std::move(message));
}

VeskAPI::Failure VeskAPI::Failure::failed(std::string text) {
    auto message = text;
    return Failure(Kind::failed, 0, std::move(text), std::move(message));
}

VeskAPI::Failure VeskAPI::Failure::signedOut(const std::string& appName) {
    return Failure(Kind::signedOut, 0, "",
                   "Not signed in to Vesk. Open " + appName + " and sign in.");
}

VeskAPI::Failure VeskAPI::Failure::timedOut() {
    return Failure(Kind::timedOut, 0, "",
                   "Vesk is still working on it; the answer will land in the chat.");
}

VeskAPI::VeskAPI(const AppConfig& config, const Keychain& keychain, platform::HttpTransport& http,
                 base::Clock& clock, base::MainQueue& mainQueue, VeskState& state)
    : config_(config),
      keychain_(keychain),
      http_(http),
      clock_(clock),
      mainQueue_(mainQueue),
      state_(state) {}

std::string VeskAPI::errorText(const std::string& body) {
    // With exceptions off, a body that is not JSON gives a discarded value, which is_object()
    // rejects, so a plain-text error page falls through to the prefix.
    auto parsed = json::parse(body, nullptr, false);
    if (parsed.is_object()) {
        auto it = parsed.find("error");
        if (it != parsed.end() && it->is_string()) return it->get<std::string>();
    }
    return std::string(base::utf8PrefixOrEmpty(body, 200));
}

json VeskAPI::call(const std::string& method, const std::string& path,
                   const std::optional<json>& body, double timeout, std::stop_token stop) const {
    // May block until the keychain's first read ends or its wait runs out. Without a token the
    // call ends here, before any traffic.
    auto token = keychain_.token();
    if (!token) throw Failure::signedOut(config_.displayName());

    platform::HttpRequest request;
    request.method = method;
    request.url = config_.relay(path).str();
    request.headers = {{"Cookie", "vesk_session=" + *token}, {"Accept", "application/json"}};
    if (body) {
        request.body = body->dump();  // throws on text that is not UTF-8, before any traffic
        request.headers.emplace_back("Content-Type", "application/json");
    }
    request.timeoutSeconds = timeout;

    platform::HttpResponse response;
    try {
        response = http_.send(request, stop);
    } catch (const platform::TransportError& e) {
        // Translated so that waitForJob can tell a cancelled request from a transport failure,
        // which it retries.
        if (e.kind() == platform::TransportError::Kind::Cancelled) throw Cancelled();
        throw;
    }

    if (response.status >= 200 && response.status <= 299) {
        auto parsed = json::parse(response.body, nullptr, false);
        // Callers can use find() on the result without checking its type first.
        return parsed.is_object() ? parsed : json::object();
    }
    throw Failure::http(response.status, errorText(response.body));
}

std::string VeskAPI::startJob(const std::string& text, const std::string& via,
                              std::stop_token stop) const {
    json body = {{"messages", json::array({{{"role", "user"}, {"content", text}}})},
                 {"want_job", true},
                 {"via", via}};
    auto result = call("POST", "/chat", body, startJobTimeout, stop);
    // An empty id counts as no job, since polling it would ask for a path without an id.
    auto job = result.find("job");
    if (job != result.end() && job->is_string() && !job->get<std::string>().empty())
        return job->get<std::string>();
    throw Failure::failed("Vesk did not start a job: " + result.dump());
}

std::string VeskAPI::waitForJob(const std::string& id, double limit, std::stop_token stop) const {
    auto& clock = clock_;
    const auto start = clock.now();
    // Counts failed polls over the whole wait; a good poll in between does not reset it.
    int failures = 0;
    double delay = 1.5;

    for (;;) {
        // Checked only before each pause, so the wait can overrun `limit` by one pause and one
        // poll. With instant answers and a limit of 10, the pauses 1.5, 2, 2.5 and 3 add up to 9,
        // so a fifth of 3.5 still runs and the time-out comes at 12.5.
        if (base::toSeconds(clock.now() - start) >= limit) throw Failure::timedOut();
        if (!clock.sleepFor(base::seconds(delay), stop)) throw Cancelled();
        // The pauses grow by half a second, 1.5, 2.0, 2.5 and so on, and stay at 5.0 because the
        // step is capped at 4.5 before 0.5 is added.
        const double step = std::min(delay, 4.5);
        delay = step + 0.5;  // unless the poll below ends the wait

        json result;
        try {
            result = call("GET", "/chat/job/" + id, std::nullopt, jobPollTimeout, stop);
        } catch (const Failure& failure) {
            // Polling again cannot bring a token back, so this ends the wait at once.
            if (failure.kind() == Failure::Kind::signedOut) throw;
            ++failures;
            // A 404 ends the wait once six failures have been counted, whatever kind the earlier
            // ones were; other failures are tolerated up to the twentieth.
            if (failure.kind() == Failure::Kind::http && failure.status() == 404) {
                if (failures >= 6) throw Failure::failed("Vesk lost the job " + id + ".");
            } else if (failures >= 21) {
                throw;
            }
            continue;
        } catch (const Cancelled&) {
            // Cancelled is a std::exception too, so without this handler the next one would count
            // it as a failed poll and carry on.
            throw;
        } catch (const std::exception&) {
            if (stop.stop_requested()) throw Cancelled();
            if (++failures >= 21) throw;
            continue;
        }

        auto status = result.find("status");
        // An answer without a readable status is not a failure, just another round; so is a status
        // other than the two below.
        if (status == result.end() || !status->is_string()) continue;
        if (*status == "done") {
            auto reply = result.find("reply");
            return reply != result.end() && reply->is_string() ? reply->get<std::string>() : "";
        }
        if (*status == "failed") {
            auto error = result.find("error");
            throw Failure::failed(error != result.end() && error->is_string()
                                      ? error->get<std::string>()
                                      : "Vesk's turn failed.");
        }
    }
}

std::string VeskAPI::ask(const std::string& question, const std::string& via, double limit,
                         std::stop_token stop) const {
    // Started before the count is raised, so a failed start has nothing to undo.
    auto id = startJob(question, via, stop);
    auto& main = mainQueue_;
    auto* state = &state_;
    // Posted in order: the raise, the answer and the lowering reach the store in that order.
    main.runOrPost([state] { state->adjustLocalJobs(+1); });
    try {
        auto reply = waitForJob(id, limit, stop);
        // Captures copies, because ask() may have returned, and its arguments gone, before the
        // main queue runs this.
        main.runOrPost([=] { state->addAnswer(question, reply, via); });
        main.post([state] { state->adjustLocalJobs(-1); });
        return reply;
    } catch (...) {
        // Time-out, cancellation and failure all pass here; without this the job would stay
        // counted in the store.
        main.post([state] { state->adjustLocalJobs(-1); });
        throw;
    }
}

std::optional<int64_t> VeskAPI::runningServerJobs(std::stop_token stop) const {
    json result;
    try {
        result = call("GET", "/jobs", std::nullopt, 15, stop);
    } catch (...) {
        return std::nullopt;
    }
    auto jobs = result.find("jobs");
    if (jobs == result.end() || !jobs->is_array()) return std::nullopt;
    int64_t running = 0;
    for (const auto& job : *jobs) {
        // One entry that is not an object makes the whole count absent, while an object without a
        // status is merely not counted: a running job, a done one and {} give 1.
        if (!job.is_object()) return std::nullopt;
        auto status = job.find("status");
        if (status != job.end() && status->is_string() && *status == "running") ++running;
    }
    return running;
}

}  // namespace zuroru
