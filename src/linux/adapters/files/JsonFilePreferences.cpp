/*
 * Keeps preferences in memory and writes a full snapshot to disk after each change. load fills the
 * maps once from the constructor, setting a damaged file aside first. set and remove change the
 * maps, number the change and serialize under mutex_, then release it and call persist, which
 * writes under writeMutex_. The numbers let persist drop snapshots that arrive late.
 */
#include "linux/adapters/files/JsonFilePreferences.h"

#include <cerrno>

#include <glib.h>

#include "base/Log.h"
#include "linux/adapters/GErrorHolder.h"
#include "linux/adapters/GOwned.h"
#include "linux/adapters/files/AtomicFile.h"
#include "platform/PreferencesCodec.h"

namespace zuroru::adapters {
namespace {

// Compact UTC form for file names; the epoch itself gives 19700101T000000Z.
std::string utcStamp(base::Clock::WallTime when) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    std::unique_ptr<GDateTime, GFreeWith<g_date_time_unref>> time{
        g_date_time_new_from_unix_utc(seconds)};
    if (!time) return std::to_string(seconds);  // beyond the calendar GLib knows
    return GChars{g_date_time_format(time.get(), "%Y%m%dT%H%M%SZ")}.str();
}

}  // namespace

JsonFilePreferences::JsonFilePreferences(std::string path, const base::Clock& clock)
    : path_(std::move(path)), clock_(clock) {
    load();
}

std::string JsonFilePreferences::defaultPath(const std::string& appId) {
    return GChars{
        g_build_filename(g_get_user_config_dir(), appId.c_str(), "preferences.json", nullptr)}
        .str();
}

void JsonFilePreferences::report(const std::string& message) const {
    base::log(base::LogLevel::Error, "preferences", message);
}

bool JsonFilePreferences::persists() const {
    std::lock_guard lock(writeMutex_);
    return persists_;
}

// Touches the maps and persists_ without locking, so it may run only from the constructor, before
// other threads can see the object.
void JsonFilePreferences::load() {
    removeAbandonedTemporaries(path_);
    gchar* raw = nullptr;
    gsize length = 0;
    GErrorHolder error;
    const bool read = g_file_get_contents(path_.c_str(), &raw, &length, error.out());
    GChars owned{raw};
    if (!read) {
        // A missing file is the normal first start: persists_ stays true and the first change
        // creates the file.
        if (!error.matches(G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
            report("cannot read the preferences file " + path_ + " (" + error.message() +
                   "); it is left alone and changes are kept in memory only");
            persists_ = false;
        }
        return;
    }
    std::string text(raw, length);

    std::string why;
    auto doc = platform::PreferencesCodec::parse(text, &why);
    if (doc && doc->problems.empty()) {
        values_ = std::move(doc->values);
        unknown_ = std::move(doc->unknown);
        return;
    }
    if (doc) {
        why = "malformed entries:";
        for (const auto& p : doc->problems) why += " [" + p + "]";
    }
    std::string moveError;
    // Has to come before anything is written, because persist would replace the damaged file.
    auto aside = moveAside(path_, ".corrupt-" + utcStamp(clock_.wallNow()), &moveError);
    if (!aside) {
        report("the preferences file " + path_ + " is damaged (" + why + ") and " + moveError +
               "; it is left alone and changes are kept in memory only");
        persists_ = false;
        if (doc) values_ = std::move(doc->values), unknown_ = std::move(doc->unknown);
        return;
    }
    report("the preferences file " + path_ + " is damaged (" + why + "); moved aside to " + *aside);
    if (!doc) return;
    // Keep the readable part on disk too, so it survives even if nothing changes later.
    values_ = std::move(doc->values);
    unknown_ = std::move(doc->unknown);
    std::vector<std::string> unwritable;
    std::string fresh = platform::PreferencesCodec::serialize(values_, unknown_, &unwritable);
    // The first number is 1, above the initial written_ of 0, so this snapshot is written.
    persist(++generation_, fresh, unwritable);
}

void JsonFilePreferences::set(const std::string& key, platform::PrefValue value) {
    uint64_t generation;
    std::string text;
    std::vector<std::string> unwritable;
    {
        std::lock_guard lock(mutex_);
        auto it = values_.find(key);
        // An equal value needs no write, unless the key also sits in unknown_ and has to be taken
        // out there.
        if (it != values_.end() && it->second == value && !unknown_.count(key)) return;
        values_[key] = std::move(value);
        unknown_.erase(key);
        // Numbered under the same lock as the snapshot, so a higher number always means later
        // contents.
        generation = ++generation_;
        text = platform::PreferencesCodec::serialize(values_, unknown_, &unwritable);
    }
    // Called after mutex_ is released, so readers of the values do not wait for the disk.
    persist(generation, text, unwritable);
}

void JsonFilePreferences::remove(const std::string& key) {
    uint64_t generation;
    std::string text;
    std::vector<std::string> unwritable;
    {
        std::lock_guard lock(mutex_);
        // The + runs both erases; || would skip the second whenever the first removed something.
        bool had = values_.erase(key) + unknown_.erase(key) > 0;
        if (!had) return;
        generation = ++generation_;
        text = platform::PreferencesCodec::serialize(values_, unknown_, &unwritable);
    }
    persist(generation, text, unwritable);
}

void JsonFilePreferences::persist(uint64_t generation, const std::string& text,
                                  const std::vector<std::string>& unwritable) {
    std::lock_guard lock(writeMutex_);
    // Comes before the early return, so these keys are reported even when nothing is written, each
    // key once.
    for (const auto& key : unwritable)
        if (reportedUnwritable_.insert(key).second)
            report("the preference " + key +
                   " holds text that is not UTF-8; it is kept in memory but not saved");
    // If changes 5 and 6 race and 6 gets here first, written_ becomes 6 and 5 is dropped; snapshot
    // 6 already contains change 5.
    if (!persists_ || generation <= written_) return;
    // Advanced before the write, so even if it fails an older snapshot cannot follow it. The next
    // change writes the full state again.
    written_ = generation;
    std::string error;
    if (!writeFileAtomically(path_, text, &error))
        report("cannot save the preferences to " + path_ + ": " + error +
               "; the change is kept in memory only");
}

}  // namespace zuroru::adapters
