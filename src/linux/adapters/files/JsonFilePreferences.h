#pragma once
// The user's preferences in a JSON file (see PreferencesCodec for the format). Values live in
// memory; every change rewrites the whole file atomically (mode 0600 in a 0700 folder). Safe
// from any thread.
//
// A damaged file is never lost and never overwritten: an unreadable file, or one with
// malformed entries, is moved aside to "<file>.corrupt-<UTC time>" (the clock's wall time) and
// reported in the log; the well-formed entries of a partly damaged file are kept and written
// back at once. If the file cannot be moved aside (or not read at all), the store keeps working
// in memory only and leaves the file alone. A failed write is logged; memory keeps the value
// and the next change tries again. Entries of a type this build does not know are carried over
// unchanged.
#include <map>
#include <set>
#include <string>

#include "base/Clock.h"
#include "platform/MemoryPreferences.h"

namespace zuroru::adapters {

class JsonFilePreferences : public platform::MemoryPreferences {
  public:
    JsonFilePreferences(std::string path, const base::Clock& clock);

    // "$XDG_CONFIG_HOME/<appId>/preferences.json" (XDG_CONFIG_HOME defaults to ~/.config).
    static std::string defaultPath(const std::string& appId);

    void set(const std::string& key, platform::PrefValue value) override;
    void remove(const std::string& key) override;

    const std::string& path() const { return path_; }
    // False when the file is left alone (it could not be read or moved aside).
    bool persists() const;

  private:
    void load();
    // Writes the snapshot numbered `generation` unless a newer one is already on disk.
    void persist(uint64_t generation, const std::string& text,
                 const std::vector<std::string>& unwritable);
    void report(const std::string& message) const;

    const std::string path_;
    const base::Clock& clock_;
    // Guarded by MemoryPreferences::mutex_.
    std::map<std::string, nlohmann::json> unknown_;
    uint64_t generation_ = 0;

    mutable std::mutex writeMutex_;  // taken after mutex_ is released, never inside it
    bool persists_ = true;
    uint64_t written_ = 0;
    std::set<std::string> reportedUnwritable_;
};

}  // namespace zuroru::adapters
