#include "plinth/time.hpp"

#include <array>

namespace plinth {
namespace {

constexpr std::uint64_t ms_per_day = 86400000;

constexpr std::array<std::string_view, 12> month_names = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> weekday_names = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

struct Fields {
    std::uint64_t year;
    unsigned month;  // 1 to 12
    unsigned day;    // 1 to 31
    unsigned hour, minute, second, millisecond;
    unsigned weekday;  // 0 for Sunday
};

// The era method: count days from 0000-03-01 so that the leap day falls at the end of each
// counted year, split into 400-year eras (which repeat exactly), then move January and February
// back into the year they belong to. Ticks are never negative, so every division here is exact
// integer division on non-negative numbers.
Fields fields_of(Tick tick) {
    const std::uint64_t days = tick / ms_per_day;
    const std::uint64_t ms_of_day = tick % ms_per_day;

    const std::uint64_t from_march = days + 719468;
    const std::uint64_t era = from_march / 146097;
    const std::uint64_t day_of_era = from_march - era * 146097;
    const std::uint64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::uint64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::uint64_t month_from_march = (5 * day_of_year + 2) / 153;
    const unsigned day = static_cast<unsigned>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
    const unsigned month =
        static_cast<unsigned>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
    const std::uint64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

    const std::uint64_t ms_of_minute = ms_of_day % 60000;
    return Fields{
        year,
        month,
        day,
        static_cast<unsigned>(ms_of_day / 3600000),
        static_cast<unsigned>((ms_of_day / 60000) % 60),
        static_cast<unsigned>(ms_of_minute / 1000),
        static_cast<unsigned>(ms_of_minute % 1000),
        static_cast<unsigned>((days + 4) % 7),  // 1970-01-01 was a Thursday
    };
}

enum class Letters { upper, lower, stored };

// The names are ASCII, and their case is changed in ASCII: std::toupper follows the process's
// locale, which in a Turkish single-byte locale turns i into a dotted capital I.
void append_name(std::string& out, std::string_view name, std::size_t length, Letters letters) {
    for (char c : name.substr(0, length)) {
        switch (letters) {
            case Letters::upper: out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; break;
            case Letters::lower: out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; break;
            case Letters::stored: out += c; break;
        }
    }
}

void append_number(std::string& out, std::uint64_t number, std::size_t width) {
    std::string digits = std::to_string(number);
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out += digits;
}

// Tried in this order at each position: longer tokens stand before their prefixes.
constexpr std::array<std::string_view, 30> tokens = {
    "YYYY", "MMMM", "Mmmm", "mmmm", "MMM", "Mmm", "mmm", "MM",  "M",  "DDDD",
    "Dddd", "dddd", "DDD",  "Ddd",  "ddd", "DD",  "D",   "hh12", "hh24", "h12",
    "h24",  "mm",   "ss",   "ttt",  "tt",  "t",   "AA",  "aa",  "A",  "a"};

void append_token(std::string& out, std::size_t token, const Fields& f) {
    const unsigned hour12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
    const std::string_view am_pm = f.hour < 12 ? "AM" : "PM";
    const std::string_view month = month_names[f.month - 1];
    const std::string_view weekday = weekday_names[f.weekday];
    switch (token) {
        case 0: append_number(out, f.year, 0); break;
        case 1: append_name(out, month, 9, Letters::upper); break;
        case 2: append_name(out, month, 9, Letters::stored); break;
        case 3: append_name(out, month, 9, Letters::lower); break;
        case 4: append_name(out, month, 3, Letters::upper); break;
        case 5: append_name(out, month, 3, Letters::stored); break;
        case 6: append_name(out, month, 3, Letters::lower); break;
        case 7: append_number(out, f.month, 2); break;
        case 8: append_number(out, f.month, 0); break;
        case 9: append_name(out, weekday, 9, Letters::upper); break;
        case 10: append_name(out, weekday, 9, Letters::stored); break;
        case 11: append_name(out, weekday, 9, Letters::lower); break;
        case 12: append_name(out, weekday, 3, Letters::upper); break;
        case 13: append_name(out, weekday, 3, Letters::stored); break;
        case 14: append_name(out, weekday, 3, Letters::lower); break;
        case 15: append_number(out, f.day, 2); break;
        case 16: append_number(out, f.day, 0); break;
        case 17: append_number(out, hour12, 2); break;
        case 18: append_number(out, f.hour, 2); break;
        case 19: append_number(out, hour12, 0); break;
        case 20: append_number(out, f.hour, 0); break;
        case 21: append_number(out, f.minute, 2); break;
        case 22: append_number(out, f.second, 2); break;
        case 23: append_number(out, f.millisecond, 3); break;
        case 24: append_number(out, f.millisecond / 10, 2); break;
        case 25: append_number(out, f.millisecond / 100, 1); break;
        case 26: append_name(out, am_pm, 2, Letters::upper); break;
        case 27: append_name(out, am_pm, 2, Letters::lower); break;
        case 28: append_name(out, am_pm, 1, Letters::upper); break;
        case 29: append_name(out, am_pm, 1, Letters::lower); break;
    }
}

Error not_a_tick(Tick tick) { return fail("not a tick: " + std::to_string(tick)); }

}  // namespace

bool has_tick(std::uint64_t number) { return number <= max_tick; }

Result<std::string> say_tick(Tick tick, std::string_view format) {
    if (!has_tick(tick)) return not_a_tick(tick);
    const Fields fields = fields_of(tick);
    std::string out;
    out.reserve(format.size() + 16);
    std::size_t at = 0;
    while (at < format.size()) {
        const std::string_view rest = format.substr(at);
        std::size_t token = 0;
        while (token < tokens.size() && !rest.starts_with(tokens[token])) ++token;
        if (token < tokens.size()) {
            append_token(out, token, fields);
            at += tokens[token].size();
        } else {
            // Tokens are ASCII and no UTF-8 sequence holds an ASCII byte, so copying byte by byte
            // never matches a token inside a character and keeps every character whole.
            out += format[at];
            ++at;
        }
    }
    return out;
}

Result<std::string> tick_to_iso(Tick tick) {
    if (!has_tick(tick)) return not_a_tick(tick);
    const Fields f = fields_of(tick);
    std::string out;
    out.reserve(24);
    append_number(out, f.year, 4);
    out += '-';
    append_number(out, f.month, 2);
    out += '-';
    append_number(out, f.day, 2);
    out += 'T';
    append_number(out, f.hour, 2);
    out += ':';
    append_number(out, f.minute, 2);
    out += ':';
    append_number(out, f.second, 2);
    out += '.';
    append_number(out, f.millisecond, 3);
    out += 'Z';
    return out;
}

}  // namespace plinth
