// The stored form of the answers and the action log: compact JSON arrays, newest first, with
// "date" in seconds since 2001-01-01 00:00:00 UTC.
#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "base/Uuid.h"
#include "core/VeskState.h"

namespace zuroru {

using nlohmann::json;

namespace {

// The 31 years from 1970 to 2001 have 11323 days with their 8 leap days, times 86400 seconds.
constexpr double referenceDate = 978307200.0;  // 2001-01-01 00:00:00 UTC in Unix seconds

// Moments before 2001 come out negative. A double holds current Unix times in steps of roughly a
// quarter of a microsecond, so finer parts of a date do not survive storing.
double storedDate(VeskState::Time time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count() - referenceDate;
}

VeskState::Time dateFromStored(double seconds) {
    // Keep absurd values inside what the clock can hold (about +-3000 years).
    seconds = std::clamp(seconds, -1e11, 1e11);
    // Adds the offset back, so a stored 60 becomes Unix second 978307260. The cast cuts off what
    // is finer than the clock's tick.
    return VeskState::Time(std::chrono::duration_cast<VeskState::Time::duration>(
        std::chrono::duration<double>(seconds + referenceDate)));
}

// An empty result is the failure signal that VeskState::store looks for before it overwrites the
// previous value.
std::string dump(const json& array) {
    try {
        // Text that is not valid UTF-8 is stored with replacement characters rather than
        // losing the whole list.
        return array.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (const json::exception&) {
        return {};
    }
}

// Parses a stored array and hands each element to `read`; absent when any element fails.
template <class Record, class Read>
std::optional<std::vector<Record>> decodeArray(std::string_view text, Read read) {
    // The false turns parse exceptions off: malformed or empty text gives a discarded value, which
    // the next line tests.
    auto array = json::parse(text, nullptr, false);
    if (array.is_discarded() || !array.is_array()) return std::nullopt;
    std::vector<Record> records;
    // One bad element rejects the whole list, while "[]" gives a present but empty one.
    for (const auto& element : array) {
        auto record = read(element);
        if (!record) return std::nullopt;
        records.push_back(std::move(*record));
    }
    return records;
}

std::optional<std::string> stringMember(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> idMember(const json& object) {
    auto id = stringMember(object, "id");
    if (!id || !base::isUuid(*id)) return std::nullopt;
    // Stored ids may be in lower case, but the records promise upper case. The cast to unsigned
    // char is needed because toupper is undefined for negative values.
    for (auto& c : *id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return id;
}

// Integers count as numbers too, so 60 and 60.0 read as the same date.
std::optional<VeskState::Time> dateMember(const json& object) {
    auto it = object.find("date");
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return dateFromStored(it->get<double>());
}

}  // namespace

// Each inner pair starts with a string, which makes the JSON library build an object rather than
// an array of arrays. The keys must match those decodeAnswers looks up.
std::string VeskState::encodeAnswers(const std::vector<Answer>& answers) {
    json array = json::array();
    for (const auto& a : answers)
        array.push_back({{"id", a.id},
                         {"question", a.question},
                         {"answer", a.answer},
                         {"date", storedDate(a.date)},
                         {"via", a.via}});
    return dump(array);
}

std::string VeskState::encodeLog(const std::vector<LogEntry>& log) {
    json array = json::array();
    for (const auto& e : log)
        array.push_back(
            {{"id", e.id}, {"text", e.text}, {"date", storedDate(e.date)}, {"ok", e.ok}});
    return dump(array);
}

std::optional<std::vector<VeskState::Answer>> VeskState::decodeAnswers(std::string_view text) {
    return decodeArray<Answer>(text, [](const json& o) -> std::optional<Answer> {
        if (!o.is_object()) return std::nullopt;
        auto id = idMember(o);
        auto question = stringMember(o, "question");
        auto answer = stringMember(o, "answer");
        auto date = dateMember(o);
        auto via = stringMember(o, "via");
        if (!id || !question || !answer || !date || !via) return std::nullopt;
        // The values are matched to fields by position, so a reordering of Answer's three
        // neighbouring strings or of this list would compile and mix them up.
        return Answer{*id, *question, *answer, *date, *via};
    });
}

// Unknown keys are ignored, but each known one is required. Requiring a further key would make
// lists stored earlier undecodable, and the next addition would then replace them.
std::optional<std::vector<VeskState::LogEntry>> VeskState::decodeLog(std::string_view text) {
    return decodeArray<LogEntry>(text, [](const json& o) -> std::optional<LogEntry> {
        if (!o.is_object()) return std::nullopt;
        auto id = idMember(o);
        auto entry = stringMember(o, "text");
        auto date = dateMember(o);
        auto ok = o.find("ok");
        // The test for end() must come before ok is dereferenced. A number such as 1 is not
        // accepted as a boolean.
        if (!id || !entry || !date || ok == o.end() || !ok->is_boolean()) return std::nullopt;
        return LogEntry{*id, *entry, *date, ok->get<bool>()};
    });
}

}  // namespace zuroru
