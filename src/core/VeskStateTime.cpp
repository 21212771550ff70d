// VeskState::time: the short display form of a moment, in the user's locale and time zone.
#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/smpdtfmt.h>

#include <memory>
#include <mutex>

#include "core/VeskState.h"

namespace zuroru {

namespace {

UDate udate(VeskState::Time time) {
    return static_cast<UDate>(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// The calendar day of a moment: extended year and day of the year in the local time zone.
std::pair<int32_t, int32_t> dayOf(icu::Calendar& calendar, UDate when) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(when, status);
    auto year = calendar.get(UCAL_EXTENDED_YEAR, status);
    auto day = calendar.get(UCAL_DAY_OF_YEAR, status);
    if (U_FAILURE(status)) return {0, 0};
    return {year, day};
}

}  // namespace

// Made on first use and kept with the store (formatters are costly to build): a new store
// follows a changed default locale or time zone.
struct VeskState::TimeFormat {
    std::mutex mutex;
    bool made = false;  // guarded by mutex, like the formatters
    std::unique_ptr<icu::DateFormat> time;
    std::unique_ptr<icu::SimpleDateFormat> day;
    std::unique_ptr<icu::Calendar> calendar;

    void make() {
        made = true;
        auto locale = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        time.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale));
        day = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString("MMM d"), locale, status);
        if (U_FAILURE(status)) day.reset();
        status = U_ZERO_ERROR;
        calendar.reset(icu::Calendar::createInstance(locale, status));
        if (U_FAILURE(status)) calendar.reset();
    }
};

std::shared_ptr<VeskState::TimeFormat> VeskState::makeTimeFormat() {
    return std::make_shared<TimeFormat>();
}

std::string VeskState::time(Time when) const {
    UDate moment = udate(when);
    UDate now = udate(clock_.wallNow());
    auto& f = *timeFormat_;
    std::lock_guard lock(f.mutex);
    if (!f.made) f.make();
    icu::UnicodeString timeText;
    if (f.time) f.time->format(moment, timeText);
    bool today = f.calendar && dayOf(*f.calendar, moment) == dayOf(*f.calendar, now);
    if (today || !f.day) return utf8(timeText);
    icu::UnicodeString dayText;
    f.day->format(moment, dayText);
    return utf8(dayText) + " " + utf8(timeText);
}

}  // namespace zuroru
