#include "core/VeskState.h"

#include <algorithm>

#include "base/MainThread.h"
#include "base/Uuid.h"
#include "platform/Platform.h"

namespace zuroru {

namespace {

std::unique_ptr<VeskState>& instance() {
    static std::unique_ptr<VeskState> state;
    return state;
}

std::string storedText(const char* key) {
    auto bytes = platform::preferences().data(key);
    if (!bytes) return {};
    return std::string(bytes->begin(), bytes->end());
}

void store(const char* key, const std::string& text) {
    if (text.empty()) return;  // encoding failed: keep the previous value
    platform::preferences().set(key, platform::Bytes(text.begin(), text.end()));
}

}  // namespace

VeskState& VeskState::shared() {
    auto& state = instance();
    if (!state) state.reset(new VeskState());
    return *state;
}

void VeskState::resetSharedForTesting() {
    instance().reset(new VeskState());
    resetTimeFormatters();
}

VeskState::VeskState() {
    // A stored list that does not decode is ignored; it stays stored until the next addition.
    if (auto answers = decodeAnswers(storedText(answersKey))) answers_ = std::move(*answers);
    if (auto log = decodeLog(storedText(logKey))) log_ = std::move(*log);
}

base::NotificationCenter::Token VeskState::observe(Observer observer) {
    base::assertMainThread(platform::services().mainQueue);
    return changes_.observe("change", std::move(observer));
}

void VeskState::announceChange() {
    base::assertMainThread(platform::services().mainQueue);
    changes_.post("change");
}

void VeskState::setLocalJobs(int64_t value) {
    announceChange();
    localJobs_ = std::max<int64_t>(0, value);
}

void VeskState::adjustLocalJobs(int64_t delta) {
    // Saturating, so a stray "ended" never drives the count below 0 (nor overflows it).
    int64_t value = localJobs_;
    if (delta > 0 && value > INT64_MAX - delta)
        value = INT64_MAX;
    else
        value += delta;
    setLocalJobs(value);
}

void VeskState::setServerJobs(std::optional<int64_t> value) {
    announceChange();
    serverJobs_ = value;
}

void VeskState::setDeviceStatus(std::string value) {
    announceChange();
    deviceStatus_ = std::move(value);
}

void VeskState::addLog(const std::string& text, bool ok) {
    auto log = log_;
    log.insert(log.begin(), LogEntry{base::newUuid(), text, platform::clock().wallNow(), ok});
    if (log.size() > maxLog) log.resize(maxLog);
    announceChange();
    log_ = std::move(log);
    store(logKey, encodeLog(log_));
}

void VeskState::addAnswer(const std::string& question, const std::string& answer,
                          const std::string& via) {
    auto answers = answers_;
    answers.insert(answers.begin(),
                   Answer{base::newUuid(), question, answer, platform::clock().wallNow(), via});
    if (answers.size() > maxAnswers) answers.resize(maxAnswers);
    announceChange();
    answers_ = std::move(answers);
    store(answersKey, encodeAnswers(answers_));
}

bool VeskState::allowActions() {
    return platform::preferences().boolean(allowKey).value_or(false);
}

void VeskState::setAllowActions(bool allow) {
    announceChange();
    platform::preferences().set(allowKey, allow);
}

void VeskState::settleAllowDefault() {
    auto& preferences = platform::preferences();
    if (preferences.has(allowKey)) return;
    preferences.set(allowKey, preferences.has(deviceIDKey));
}

}  // namespace zuroru
