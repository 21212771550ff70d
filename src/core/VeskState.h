#pragma once
// The one store of what the user sees about the assistant's work on this computer: recent
// answers, the action log, job counts, the device status line, and the allow-acting switch.
// Main thread only, except allowActions(), setAllowActions()'s preference write,
// settleAllowDefault() and time(), which touch only the thread-safe preferences and clock.
//
// Observers register with observe(); the store announces every change of an observable field
// just before it happens (assigning the value a field already holds is no change), and
// observers re-read what they need.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Clock.h"
#include "base/MainQueue.h"
#include "base/NotificationCenter.h"

namespace zuroru::platform {
class Preferences;
}

namespace zuroru {

class VeskState {
  public:
    using Time = base::Clock::WallTime;

    struct Answer {
        std::string id;  // canonical upper-case UUID text
        std::string question;
        std::string answer;
        Time date;
        std::string via;  // "hotkey", "services" or "shortcut"
        bool operator==(const Answer&) const = default;
    };

    struct LogEntry {
        std::string id;  // canonical upper-case UUID text
        std::string text;
        Time date;
        bool ok = true;
        bool operator==(const LogEntry&) const = default;
    };

    static constexpr const char* answersKey = "vesk.mac.recentAnswers";
    static constexpr const char* logKey = "vesk.mac.commandLog";
    static constexpr const char* allowKey = "vesk.mac.allowActions";
    static constexpr const char* deviceIDKey = "vesk.mac.deviceID";
    static constexpr size_t maxAnswers = 10;
    static constexpr size_t maxLog = 40;

    // Loads both lists from the preferences; the clock dates new entries. Debug builds check
    // that observers run on `mainQueue`'s thread (when given).
    VeskState(platform::Preferences& preferences, base::Clock& clock,
              const base::MainQueue* mainQueue = nullptr);

    using Observer = std::function<void()>;
    // Called just before every change (never for an assignment of the same value); observation
    // ends when the token is destroyed.
    [[nodiscard]] base::NotificationCenter::Token observe(Observer observer);
    // Sends the change signal without a change of a field.
    void announceChange();

    const std::vector<Answer>& answers() const { return answers_; }  // newest first
    const std::vector<LogEntry>& log() const { return log_; }        // newest first
    int64_t localJobs() const { return localJobs_; }
    std::optional<int64_t> serverJobs() const { return serverJobs_; }
    const std::string& deviceStatus() const { return deviceStatus_; }

    void setLocalJobs(int64_t value);     // clamped at 0
    void adjustLocalJobs(int64_t delta);  // +1 when a job starts, -1 when its wait ends
    void setServerJobs(std::optional<int64_t> value);
    void setDeviceStatus(std::string value);

    // Adds an entry at the front, keeps the newest maxLog and stores the list.
    void addLog(const std::string& text, bool ok);
    // Adds an answer at the front, keeps the newest maxAnswers and stores the list.
    void addAnswer(const std::string& question, const std::string& answer, const std::string& via);

    // The stored switch when it is a boolean; false otherwise. Any thread.
    bool allowActions() const;
    // Announces the change when the switch changes (main thread), then writes it.
    void setAllowActions(bool allow);
    // When no value is stored under allowKey: stores true when a device identity exists (an
    // installation that already acted), false otherwise. Any thread.
    void settleAllowDefault();

    // Short display form in the default locale and time zone: the time alone for today, else
    // "MMM d" and the time ("Dec 14 3:04 PM"). Any thread.
    std::string time(Time when) const;

    // The stored forms (compact JSON arrays, newest first); decoding is absent unless every
    // element has every key with the right type.
    static std::string encodeAnswers(const std::vector<Answer>& answers);
    static std::string encodeLog(const std::vector<LogEntry>& log);
    static std::optional<std::vector<Answer>> decodeAnswers(std::string_view json);
    static std::optional<std::vector<LogEntry>> decodeLog(std::string_view json);

  private:
    struct TimeFormat;
    static std::shared_ptr<TimeFormat> makeTimeFormat();
    void store(const char* key, const std::string& text);

    platform::Preferences& preferences_;
    base::Clock& clock_;
    const base::MainQueue* mainQueue_;
    std::shared_ptr<TimeFormat> timeFormat_ = makeTimeFormat();
    base::NotificationCenter changes_;
    std::vector<Answer> answers_;
    std::vector<LogEntry> log_;
    int64_t localJobs_ = 0;
    std::optional<int64_t> serverJobs_;
    std::string deviceStatus_ = "Starting";
};

}  // namespace zuroru
