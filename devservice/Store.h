#pragma once
// The stand-in's one shared state, guarded by one mutex. The common parts (sessions by token,
// recorded requests, faults) live here; each API area keeps its own data in a struct of its
// file and touches it only while holding this store's lock, registering a reset hook for it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Fault.h"

namespace devservice {

using SteadyClock = std::chrono::steady_clock;

class Store {
  public:
    Store();

    // Everything below is read and written only while this lock is held.
    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mutex_); }
    // Notified after any change that a waiting request (a long poll) may care about.
    void notifyAll() { changed_.notify_all(); }
    // Waits (lock held) until `ready` holds, the deadline passes or the service stops.
    // Returns whether `ready` holds.
    bool waitUntil(std::unique_lock<std::mutex>& lock, SteadyClock::time_point deadline,
                   const std::function<bool()>& ready);
    // Waits (lock held) until the deadline or the service stops; false when stopping.
    bool pause(std::unique_lock<std::mutex>& lock, SteadyClock::time_point deadline);

    // Sessions: tokens the service accepts in the "vesk_session" cookie.
    std::string newToken();
    bool validToken(const std::string& token) const { return tokens_.count(token) > 0; }
    bool revokeToken(const std::string& token) { return tokens_.erase(token) > 0; }
    std::vector<std::string> tokens() const { return {tokens_.begin(), tokens_.end()}; }

    // Recorded requests, oldest first. `record` returns the entry's sequence number.
    std::uint64_t record(nlohmann::json entry);
    void setRecordedStatus(std::uint64_t seq, int status, const std::string& note);
    // Marks the entry with the fault that applied to it, as soon as it applies (a stalled
    // request shows its fault while it is still waiting).
    void setRecordedFault(std::uint64_t seq, const Fault& fault);
    const std::vector<nlohmann::json>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }

    std::vector<Fault>& faults() { return faults_; }

    // A reset hook runs (lock held) on POST /_dev/reset, after the common state is cleared.
    void onReset(std::function<void()> hook) { resetHooks_.push_back(std::move(hook)); }
    void reset();

    void stop();
    bool stopping() const { return stopping_; }

    // Milliseconds since the service started, for time stamps in answers.
    std::int64_t elapsedMs() const;

  private:
    nlohmann::json* recorded(std::uint64_t seq);

    std::mutex mutex_;
    std::condition_variable changed_;
    SteadyClock::time_point started_;
    std::set<std::string> tokens_;
    std::uint64_t tokenCounter_ = 0;
    std::vector<nlohmann::json> requests_;
    std::uint64_t nextSeq_ = 1;
    std::vector<Fault> faults_;
    std::vector<std::function<void()>> resetHooks_;
    bool stopping_ = false;
};

}  // namespace devservice
