#include "clock.hpp"

#include <chrono>
#include <cstdio>

namespace tolvane::log {

namespace {

constexpr std::uint64_t last_tick = 253402300799999ULL;

struct Fields {
    long long year;
    unsigned month, day, hour, minute, second, millisecond;
};

// Civil date from days since 1970 by the era method (400-year eras counted from 0000-03-01).
Fields fields_of(std::uint64_t tick) {
    long long days = static_cast<long long>(tick / 86400000ULL);
    unsigned ms_of_day = static_cast<unsigned>(tick % 86400000ULL);
    long long z = days + 719468;
    long long era = z / 146097;
    unsigned doe = static_cast<unsigned>(z - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    unsigned day = doy - (153 * mp + 2) / 5 + 1;
    unsigned month = mp < 10 ? mp + 3 : mp - 9;
    long long year = static_cast<long long>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    return Fields{year,
                  month,
                  day,
                  ms_of_day / 3600000,
                  (ms_of_day / 60000) % 60,
                  (ms_of_day % 60000) / 1000,
                  ms_of_day % 1000};
}

}  // namespace

std::uint64_t now_tick() {
    auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    if (since < 0 || static_cast<std::uint64_t>(since) > last_tick) return 0;
    return static_cast<std::uint64_t>(since);
}

std::string line_stamp(std::uint64_t tick) {
    Fields f = fields_of(tick);
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%03u", f.hour, f.minute, f.second,
                  f.millisecond);
    return text;
}

std::string file_stamp(std::uint64_t tick) {
    Fields f = fields_of(tick);
    char text[48];
    std::snprintf(text, sizeof text, "%lld-%02u-%02u-%02u%02u%02u", f.year, f.month, f.day, f.hour,
                  f.minute, f.second);
    return text;
}

std::string iso_stamp(std::uint64_t tick) {
    Fields f = fields_of(tick);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02u:%02u:%02u.%03uZ", f.year, f.month, f.day,
                  f.hour, f.minute, f.second, f.millisecond);
    return text;
}

}  // namespace tolvane::log
