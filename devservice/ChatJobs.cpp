// Chat jobs: POST /chat starts a job, GET /chat/job/<id> reports it ("queued", then "running",
// then "done" or "failed", timed on the steady clock), GET /jobs lists the session's jobs.
// Control: POST /_dev/jobs/config, GET /_dev/jobs, POST /_dev/jobs/<id>/run,
// POST /_dev/jobs/<id>/finish, DELETE /_dev/jobs/<id>.
#include <map>
#include <memory>
#include <optional>

#include "Areas.h"
#include "Service.h"

namespace devservice {
namespace {

using nlohmann::json;

// Simulates slow chat answers without a timer or worker: a job's status is worked out from its
// start time, delay and flags whenever someone asks. startJob either answers at once or stores a
// Job whose outcome is copied from the current JobConfig, so later configuration does not alter
// it. The polling and listing routes read jobs through statusOf, while the control routes override
// the clock or remove a job. All of them share one JobsState, used under the store's lock.
struct JobConfig {
    std::optional<std::string> reply;  // absent: "Stand-in reply to: " + the question
    int delayMs = 1000;
    std::optional<std::string> fail;  // present: jobs fail with this error text
};

// Exactly one of reply and error is set once a job is stored: startJob picks one, and the finish
// route clears the other when it switches. statusOf and jobJson rely on this.
struct Job {
    std::string id;
    std::string token;
    std::string question;
    json via;
    SteadyClock::time_point started;
    int delayMs = 0;
    std::optional<std::string> reply;  // set for a job that ends done
    std::optional<std::string> error;  // set for a job that ends failed
    bool runningNow = false;           // moved to "running" through the control API
    bool finishedNow = false;          // finished through the control API
};

// jobs finds a job by id, while order keeps the sequence in which they started. Both must hold the
// same ids, because the listings call jobs.at() for each entry of order, which throws on a missing
// one.
struct JobsState {
    JobConfig config;
    std::map<std::string, Job> jobs;
    std::vector<std::string> order;
    int counter = 0;  // kept across resets so an old id never names a new job
};

// With a delay of 1000 ms a job is queued up to 499 ms, running from 500 (500 * 2 >= 1000) and
// ended from 1000. A delay of 0 ends it at once. finishedNow skips the clock altogether.
std::string statusOf(const Job& job, SteadyClock::time_point now) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - job.started).count();
    if (!job.finishedNow && elapsed < job.delayMs)
        return job.runningNow || elapsed * 2 >= job.delayMs ? "running" : "queued";
    return job.error ? "failed" : "done";
}

json jobJson(const Job& job, SteadyClock::time_point now) {
    json j = {{"id", job.id}, {"status", statusOf(job, now)}};
    if (j["status"] == "done") j["reply"] = job.reply.value_or("");
    // The error needs no check here, since statusOf says "failed" only when it is set.
    if (j["status"] == "failed") j["error"] = *job.error;
    return j;
}

// The question of a chat request: the content of its last "user" message.
std::optional<std::string> questionOf(const json& body) {
    if (!body.is_object() || !body.contains("messages") || !body["messages"].is_array())
        return std::nullopt;
    // Searches from the end. A user message whose content is a list rather than text is passed
    // over for an earlier one that has text.
    for (auto it = body["messages"].rbegin(); it != body["messages"].rend(); ++it) {
        if (it->is_object() && it->value("role", "") == "user" && (*it)["content"].is_string())
            return (*it)["content"].get<std::string>();
    }
    return std::nullopt;
}

Answer startJob(Service& s, JobsState& st, const Call& c) {
    const auto question = questionOf(c.body);
    if (!question)
        return Answer::error(400, "\"messages\" must hold a user message with text content");
    auto lock = s.store().lock();
    const std::string reply = st.config.reply.value_or("Stand-in reply to: " + *question);
    // value() needs an object, which questionOf has already established. Without want_job a
    // configured failure is a 500 on this request; with it, the request succeeds and the failure
    // appears only when the job is polled.
    if (!c.body.value("want_job", false)) {
        if (st.config.fail) return Answer::error(500, *st.config.fail);
        return Answer::ok({{"reply", reply}});
    }
    Job job;
    // Incremented before use, so the first id is "job-1".
    job.id = "job-" + std::to_string(++st.counter);
    job.token = c.token;
    job.question = *question;
    job.via = c.body.contains("via") ? c.body["via"] : json(nullptr);
    job.started = SteadyClock::now();
    job.delayMs = st.config.delayMs;
    // A configured failure wins over a configured reply.
    if (st.config.fail) {
        job.error = *st.config.fail;
    } else {
        job.reply = reply;
    }
    st.order.push_back(job.id);
    st.jobs.emplace(job.id, job);
    s.store().notifyAll();
    return Answer::ok({{"job", job.id}});
}

Answer configure(Service& s, JobsState& st, const Call& c) {
    const json& b = c.body;
    if (!b.is_object()) return Answer::error(400, "the body must be a JSON object");
    // The changes are made on a copy, so a body rejected halfway leaves the live configuration as
    // it was. Keys that are absent keep their current values.
    JobConfig next;
    {
        auto lock = s.store().lock();
        next = st.config;
    }
    if (b.contains("reply")) {
        if (!b["reply"].is_null() && !b["reply"].is_string())
            return Answer::error(400, "\"reply\" must be a string or null");
        // Null clears the fixed reply, which brings back the default built from the question.
        next.reply =
            b["reply"].is_string() ? std::optional(b["reply"].get<std::string>()) : std::nullopt;
    }
    if (b.contains("delay_ms")) {
        if (!b["delay_ms"].is_number_integer() || b["delay_ms"] < 0)
            return Answer::error(400, "\"delay_ms\" must be a non-negative integer");
        next.delayMs = b["delay_ms"].get<int>();
    }
    if (b.contains("fail")) {
        if (!b["fail"].is_null() && !b["fail"].is_string())
            return Answer::error(400, "\"fail\" must be a string or null");
        // Null turns failing off again.
        next.fail =
            b["fail"].is_string() ? std::optional(b["fail"].get<std::string>()) : std::nullopt;
    }
    auto lock = s.store().lock();
    st.config = next;
    return Answer::ok({{"reply", next.reply ? json(*next.reply) : json(nullptr)},
                       {"delay_ms", next.delayMs},
                       {"fail", next.fail ? json(*next.fail) : json(nullptr)}});
}

void install(Service& s) {
    auto st = std::make_shared<JobsState>();
    s.store().onReset([st] {
        // Carried over the reset by hand, since the assignment would put it back to 0: after
        // "job-3" and a reset, the next job is "job-4".
        const int counter = st->counter;
        *st = JobsState{};
        st->counter = counter;
    });

    s.api("POST", "/chat", [&s, st](const Call& c) { return startJob(s, *st, c); });

    s.api("GET", "/chat/job/([^/]+)", [&s, st](const Call& c) {
        auto lock = s.store().lock();
        auto it = st->jobs.find(c.captures[0]);
        // Another session's job gets the same 404 as an unknown id, so the answer does not reveal
        // that it exists.
        if (it == st->jobs.end() || it->second.token != c.token)
            return Answer::error(404, "no such job");
        return Answer::ok(jobJson(it->second, SteadyClock::now()));
    });

    s.api("GET", "/jobs", [&s, st](const Call& c) {
        auto lock = s.store().lock();
        // Read once, so that all statuses in the list are of the same moment.
        const auto now = SteadyClock::now();
        json list = json::array();
        for (const auto& id : st->order) {
            const Job& job = st->jobs.at(id);
            if (job.token == c.token) list.push_back({{"id", id}, {"status", statusOf(job, now)}});
        }
        return Answer::ok({{"jobs", list}});
    });

    s.control("POST", "/_dev/jobs/config",
              [&s, st](const Call& c) { return configure(s, *st, c); });

    // Unlike GET /jobs this lists the jobs of every session, with the token each belongs to.
    s.control("GET", "/_dev/jobs", [&s, st](const Call&) {
        auto lock = s.store().lock();
        const auto now = SteadyClock::now();
        json list = json::array();
        for (const auto& id : st->order) {
            const Job& job = st->jobs.at(id);
            json j = jobJson(job, now);
            j["question"] = job.question;
            j["via"] = job.via;
            j["token"] = job.token;
            list.push_back(j);
        }
        return Answer::ok({{"jobs", list}});
    });

    // Moves a job to "running" now, until its delay ends or it is finished.
    s.control("POST", "/_dev/jobs/([^/]+)/run", [&s, st](const Call& c) {
        auto lock = s.store().lock();
        auto it = st->jobs.find(c.captures[0]);
        if (it == st->jobs.end()) return Answer::error(404, "no such job");
        // Matters only in the first half of the delay and does not restart the clock: with a delay
        // of 1000 ms, a job moved at 200 ms is running until 1000 and then ends as usual.
        it->second.runningNow = true;
        s.store().notifyAll();
        return Answer::ok(jobJson(it->second, SteadyClock::now()));
    });

    // Ends a job now: {"reply": text} makes it done, {"error": text} failed.
    s.control("POST", "/_dev/jobs/([^/]+)/finish", [&s, st](const Call& c) {
        if (!c.body.is_object()) return Answer::error(400, "the body must be a JSON object");
        auto lock = s.store().lock();
        auto it = st->jobs.find(c.captures[0]);
        if (it == st->jobs.end()) return Answer::error(404, "no such job");
        Job& job = it->second;
        // A text error wins when the body holds both keys.
        if (c.body.contains("error") && c.body["error"].is_string()) {
            job.error = c.body["error"].get<std::string>();
            job.reply.reset();
        } else {
            if (c.body.contains("reply") && c.body["reply"].is_string())
                job.reply = c.body["reply"].get<std::string>();
            // With no reply in the body, the one the job started with stays. A job that was due to
            // fail has none and ends with empty text.
            if (!job.reply) job.reply = "";
            job.error.reset();
        }
        // From here statusOf ignores the delay. A job that has already ended can be finished again
        // with another outcome.
        job.finishedNow = true;
        s.store().notifyAll();
        return Answer::ok(jobJson(job, SteadyClock::now()));
    });

    // Forgets a job, so its polls answer 404 (a job the service lost).
    s.control("DELETE", "/_dev/jobs/([^/]+)", [&s, st](const Call& c) {
        auto lock = s.store().lock();
        // The id must leave both containers, or the listings would fail on it. An unknown id
        // changes nothing and answers with removed false.
        const bool known = st->jobs.erase(c.captures[0]) > 0;
        std::erase(st->order, c.captures[0]);
        return Answer::ok({{"removed", known}});
    });
}

[[maybe_unused]] const bool registered = registerArea("chat jobs", &install);

}  // namespace
}  // namespace devservice
