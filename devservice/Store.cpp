/*
 * Keeps the tokens, recorded requests and faults that all request threads share. The methods do
 * not lock by themselves: the caller holds lock() around them. One condition variable serves all
 * waits, so each waiter tests its own condition again when woken.
 */
#include "Store.h"

#include <random>

#include "Text.h"

namespace devservice {

Store::Store() : started_(SteadyClock::now()) {}

bool Store::waitUntil(std::unique_lock<std::mutex>& lock, SteadyClock::time_point deadline,
                      const std::function<bool()>& ready) {
    // The mutex is released while sleeping and held whenever `ready` runs. Stopping wins: the
    // result is false even if `ready` holds.
    changed_.wait_until(lock, deadline, [&] { return stopping_ || ready(); });
    return !stopping_ && ready();
}

bool Store::pause(std::unique_lock<std::mutex>& lock, SteadyClock::time_point deadline) {
    // Only stopping ends this early; notifications from record() or reset() do not shorten it.
    changed_.wait_until(lock, deadline, [&] { return stopping_; });
    return !stopping_;
}

std::string Store::newToken() {
    // Unguessable enough for a loopback stand-in; the counter keeps tokens distinct and readable.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    // The counter survives reset(), so an old token cannot be issued again.
    std::string token = "standin-" + std::to_string(++tokenCounter_) + "-" + hex64(random());
    tokens_.insert(token);
    return token;
}

std::uint64_t Store::record(nlohmann::json entry) {
    // Numbers are not reused after the list is cleared, so a late status update for a cleared
    // request finds no entry instead of marking a newer one.
    const std::uint64_t seq = nextSeq_++;
    entry["seq"] = seq;
    entry["at_ms"] = elapsedMs();
    requests_.push_back(std::move(entry));
    changed_.notify_all();
    return seq;
}

nlohmann::json* Store::recorded(std::uint64_t seq) {
    // Entries are in sequence order; search from the newest, where the caller's usually is.
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
        if ((*it)["seq"] == seq) return &*it;
        if ((*it)["seq"].get<std::uint64_t>() < seq) return nullptr;
    }
    return nullptr;
}

void Store::setRecordedStatus(std::uint64_t seq, int status, const std::string& note) {
    if (auto* entry = recorded(seq)) {
        (*entry)["status"] = status;
        if (!note.empty()) (*entry)["note"] = note;
    }
}

void Store::setRecordedFault(std::uint64_t seq, const Fault& fault) {
    if (auto* entry = recorded(seq)) {
        auto description = fault.toJson();
        // These two describe the fault's running counts, not this request.
        description.erase("applied");
        description.erase("times");
        (*entry)["fault"] = std::move(description);
    }
}

void Store::reset() {
    tokens_.clear();
    requests_.clear();
    faults_.clear();
    // Hooks run under the caller's lock and must not take it again.
    for (auto& hook : resetHooks_) hook();
    changed_.notify_all();
}

void Store::stop() {
    // Nothing sets this back, so later waits return at once.
    stopping_ = true;
    changed_.notify_all();
}

std::int64_t Store::elapsedMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - started_)
        .count();
}

}  // namespace devservice
