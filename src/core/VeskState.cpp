/*
 * Holds the recent answers, the action log, the job counts and the status line in memory, and
 * writes the two lists through to the preferences on each addition. The setters share one order:
 * compare, announce, then assign. Job counts and the status line are not stored, so a new store
 * starts them at their defaults. The allow switch has no field at all and is read from the
 * preferences on every call.
 */
#include "core/VeskState.h"

#include <algorithm>

#include "base/MainThread.h"
#include "base/Uuid.h"
#include "platform/Preferences.h"

namespace zuroru {

VeskState::VeskState(platform::Preferences& preferences, base::Clock& clock,
                     const base::MainQueue* mainQueue)
    : preferences_(preferences), clock_(clock), mainQueue_(mainQueue) {
    // A missing value becomes empty text, which is not valid JSON, so the decoder reports absence
    // and the list stays empty.
    auto stored = [&](const char* key) {
        auto bytes = preferences_.data(key);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    };
    // A stored list that does not decode is ignored; it stays stored until the next addition.
    if (auto answers = decodeAnswers(stored(answersKey))) answers_ = std::move(*answers);
    if (auto log = decodeLog(stored(logKey))) log_ = std::move(*log);
}

// An empty list encodes as "[]", so empty text can only mean that encoding failed.
void VeskState::store(const char* key, const std::string& text) {
    if (text.empty()) return;  // encoding failed: keep the previous value
    preferences_.set(key, platform::Bytes(text.begin(), text.end()));
}

base::NotificationCenter::Token VeskState::observe(Observer observer) {
    base::assertMainThread(mainQueue_);
    return changes_.observe("change", std::move(observer));
}

void VeskState::announceChange() {
    base::assertMainThread(mainQueue_);
    changes_.post("change");
}

void VeskState::setLocalJobs(int64_t value) {
    // Clamping comes before the comparison, so setting -3 while the count is 0 is no change and
    // announces nothing.
    value = std::max<int64_t>(0, value);
    if (value == localJobs_) return;
    announceChange();
    localJobs_ = value;
}

void VeskState::adjustLocalJobs(int64_t delta) {
    // Saturating, so a stray "ended" never drives the count below 0 (nor overflows it).
    int64_t value = localJobs_;
    // Only the upper end needs a check: the count is never negative, so adding even the lowest
    // delta fits. At 0, a delta of -1 gives -1, which setLocalJobs raises to 0.
    if (delta > 0 && value > INT64_MAX - delta)
        value = INT64_MAX;
    else
        value += delta;
    setLocalJobs(value);
}

void VeskState::setServerJobs(std::optional<int64_t> value) {
    if (value == serverJobs_) return;
    announceChange();
    serverJobs_ = value;
}

void VeskState::setDeviceStatus(std::string value) {
    if (value == deviceStatus_) return;
    announceChange();
    deviceStatus_ = std::move(value);
}

// The new list is built in a copy, so log_ keeps its old content until the change is announced. At
// 40 entries the insertion makes 41, and the resize drops the oldest, at the back.
void VeskState::addLog(const std::string& text, bool ok) {
    auto log = log_;
    log.insert(log.begin(), LogEntry{base::newUuid(), text, clock_.wallNow(), ok});
    if (log.size() > maxLog) log.resize(maxLog);
    announceChange();
    log_ = std::move(log);
    store(logKey, encodeLog(log_));
}

void VeskState::addAnswer(const std::string& question, const std::string& answer,
                          const std::string& via) {
    auto answers = answers_;
    answers.insert(answers.begin(),
                   Answer{base::newUuid(), question, answer, clock_.wallNow(), via});
    if (answers.size() > maxAnswers) answers.resize(maxAnswers);
    announceChange();
    answers_ = std::move(answers);
    store(answersKey, encodeAnswers(answers_));
}

bool VeskState::allowActions() const {
    return preferences_.boolean(allowKey).value_or(false);
}

void VeskState::setAllowActions(bool allow) {
    // A missing or non-boolean value counts as false here, so setting false over it writes without
    // an announcement.
    if (allow != allowActions()) announceChange();
    preferences_.set(allowKey, allow);  // also when equal: a stored value of another type goes
}

void VeskState::settleAllowDefault() {
    if (preferences_.has(allowKey)) return;
    preferences_.set(allowKey, preferences_.has(deviceIDKey));
}

}  // namespace zuroru
