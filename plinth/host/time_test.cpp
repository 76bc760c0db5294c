/*
 * Tests the tick formatting and calendar code: say_tick for every token, templates, the
 * twelve-hour clock and the process locale, the range checks of has_tick and tick_to_iso, and the
 * calendar against std::chrono. The fixed moment `example` supplies the expected values of most
 * cases.
 */
#include "plinth/time.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

using plinth::Tick;

// 2026-10-22 18:30:05.250 UTC, a Thursday.
constexpr Tick example = 1792693805250;

// Records a non-fatal failure when say_tick returns an error and gives back an empty string, so
// the remaining cases of a loop still run.
std::string say(Tick tick, std::string_view format) {
    auto text = plinth::say_tick(tick, format);
    EXPECT_TRUE(text.ok()) << text.error();
    return text.ok() ? *text : std::string();
}

// Each of the 30 tokens alone. At 18:30:05.250, hh12 gives "06", tt gives 250 / 10 = 25 and t
// gives 250 / 100 = 2.
TEST(SayTick, EveryTokenAtTheExampleMoment) {
    const std::pair<const char*, const char*> cases[] = {
        {"YYYY", "2026"},    {"MMMM", "OCTOBER"},  {"Mmmm", "October"},  {"mmmm", "october"},
        {"MMM", "OCT"},      {"Mmm", "Oct"},       {"mmm", "oct"},       {"MM", "10"},
        {"M", "10"},         {"DDDD", "THURSDAY"}, {"Dddd", "Thursday"}, {"dddd", "thursday"},
        {"DDD", "THU"},      {"Ddd", "Thu"},       {"ddd", "thu"},       {"DD", "22"},
        {"D", "22"},         {"hh12", "06"},       {"hh24", "18"},       {"h12", "6"},
        {"h24", "18"},       {"mm", "30"},         {"ss", "05"},         {"ttt", "250"},
        {"tt", "25"},        {"t", "2"},           {"AA", "PM"},         {"aa", "pm"},
        {"A", "P"},          {"a", "p"},
    };
    for (const auto& [format, expected] : cases) EXPECT_EQ(say(example, format), expected) << format;
}

// Tokens are matched greedily from the left. "Date" reads as D (22), a (p), t (2) and then a plain
// e. "YYYYY" reads as YYYY followed by a lone Y, which is no token.
TEST(SayTick, TemplatesMixingTokensAndOtherCharacters) {
    const std::tuple<Tick, const char*, const char*> cases[] = {
        {0, "YYYY-MM-DD hh24:mm:ss.ttt Dddd", "1970-01-01 00:00:00.000 Thursday"},
        {example, "", ""},
        {example, "-- / !", "-- / !"},
        // hh is not a token: the letters print as they stand, then the minute.
        {example, "hh:mm", "hh:30"},
        {example, "Y YY h hh m s", "Y YY h hh m s"},
        // A single letter of a token is a token by itself, so free words are read as tokens.
        {example, "Date", "22p2e"},
        {example, "YYYYY", "2026Y"},
        {example, "MMMMM", "OCTOBER10"},
        // Characters outside ASCII pass through whole.
        {example, "D. Mmmm YYYY \xc3\xa0 h24\xe6\x97\xb6 \xf0\x9f\x95\x92",
         "22. October 2026 \xc3\xa0 18\xe6\x97\xb6 \xf0\x9f\x95\x92"},
        {example, "Mmm\xe2\x80\x94" "D", "Oct\xe2\x80\x94" "22"},
    };
    for (const auto& [tick, format, expected] : cases) EXPECT_EQ(say(tick, format), expected) << format;
}

// Hour 0 and hour 12 both show as 12 on the twelve-hour clock, and AM turns to PM at hour 12. A
// half hour past midnight gives "12 12 AM am A a".
TEST(SayTick, TwelveHourClockAroundMidnightAndNoon) {
    constexpr Tick day = 1792627200000;  // 2026-10-22 00:00 UTC
    const std::tuple<Tick, const char*> cases[] = {
        {day + 30 * 60000, "12 12 AM am A a"},
        {day + 12 * 3600000, "12 12 PM pm P p"},
        {day + 11 * 3600000 + 59 * 60000, "11 11 AM am A a"},
        {day + 23 * 3600000, "11 11 PM pm P p"},
    };
    for (const auto& [tick, expected] : cases) EXPECT_EQ(say(tick, "hh12 h12 AA aa A a"), expected);
}

// The host runs under the user's locale (the toolkit sets it from the environment), and in a
// Turkish single-byte locale the C library upper-cases i to a dotted capital I. Names must come out
// in plain ASCII there too, as the page prints them.
TEST(SayTick, NamesIgnoreTheProcessLocale) {
    namespace fs = std::filesystem;
    // The folder name carries the process id, so runs happening at the same time never share a
    // compiled locale.
    const fs::path folder = fs::temp_directory_path() / ("plinth-locale-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string build = "localedef -i tr_TR -f ISO-8859-9 '" + (folder / "tr_TR.ISO-8859-9").string() +
                              "' >/dev/null 2>&1";
    const bool built = std::system(build.c_str()) == 0;
    ::setenv("LOCPATH", folder.c_str(), 1);
    // The test only goes ahead when localedef succeeded and setlocale accepted the name that
    // LOCPATH now resolves.
    const bool set = built && std::setlocale(LC_ALL, "tr_TR.ISO-8859-9") != nullptr;
    std::string april, friday;
    if (set) {
        // "April" and "Friday" contain an i, the letter that a Turkish toupper would turn into a
        // dotted capital.
        april = say(1807833600000, "MMMM MMM");  // 2027-04-16, a Friday
        friday = say(1807833600000, "DDDD DDD");
    }
    // The C locale and LOCPATH are restored and the folder is removed before GTEST_SKIP or any
    // check. GTEST_SKIP returns from the test, so any cleanup placed after it would not run.
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
    fs::remove_all(folder);
    if (!set) GTEST_SKIP() << "no Turkish locale could be built here (localedef and the locales sources)";
    EXPECT_EQ(april, "APRIL APR");
    EXPECT_EQ(friday, "FRIDAY FRI");
}

TEST(Tick, RangeEdges) {
    EXPECT_TRUE(plinth::has_tick(0));
    EXPECT_TRUE(plinth::has_tick(253402300799999));
    EXPECT_FALSE(plinth::has_tick(253402300800000));
    EXPECT_FALSE(plinth::has_tick(UINT64_MAX));

    EXPECT_EQ(*plinth::tick_to_iso(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(*plinth::tick_to_iso(example), "2026-10-22T18:30:05.250Z");
    EXPECT_EQ(*plinth::tick_to_iso(plinth::max_tick), "9999-12-31T23:59:59.999Z");
    EXPECT_EQ(say(plinth::max_tick, "Dddd YYYY-M-D h24 ttt"), "Friday 9999-12-31 23 999");

    // Both functions reject an out-of-range tick with the same message, made of "not a tick: "
    // followed by the number.
    for (Tick past : {Tick{253402300800000}, Tick{UINT64_MAX}}) {
        const std::string expected = "not a tick: " + std::to_string(past);
        auto said = plinth::say_tick(past, "YYYY");
        ASSERT_FALSE(said.ok());
        EXPECT_EQ(said.error(), expected);
        auto iso = plinth::tick_to_iso(past);
        ASSERT_FALSE(iso.ok());
        EXPECT_EQ(iso.error(), expected);
    }
}

// The era method against the standard library's own calendar, on random ticks over the whole range
// and on the days around leap-year rules (1972, 2000, 2100, 9996).
TEST(Tick, CalendarAgreesWithTheStandardLibrary) {
    using namespace std::chrono;
    std::vector<Tick> ticks;
    // A fixed seed makes the random ticks the same on every run, so any failing tick can be
    // reproduced.
    std::mt19937_64 random(20261022);
    std::uniform_int_distribution<Tick> any_tick(0, plinth::max_tick);
    for (int i = 0; i < 20000; ++i) ticks.push_back(any_tick(random));
    // 1972 and 2000 are leap years and 2100 is not. 9996 is the last leap year in range.
    for (int year : {1972, 2000, 2100, 9996}) {
        for (int offset = -2; offset <= 2; ++offset) {
            const sys_days march_first{year_month_day{std::chrono::year{year}, March, day{1}}};
            const auto at = sys_days{march_first + days{offset}}.time_since_epoch();
            // Adding 86399999 gives the last millisecond of each day from March 1 minus 2 days to
            // March 1 plus 2 days. These ticks test the day boundary around February 28 and 29.
            ticks.push_back(static_cast<Tick>(duration_cast<milliseconds>(at).count()) + 86399999);
        }
    }

    static constexpr const char* weekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
    for (Tick tick : ticks) {
        const sys_time<milliseconds> moment{milliseconds{tick}};
        // floor to days gives midnight, which year_month_day turns into the date and hh_mm_ss
        // splits into the time of day, with milliseconds as subseconds.
        const auto day_start = floor<days>(moment);
        const year_month_day date{day_start};
        const hh_mm_ss time{moment - day_start};
        char expected[64];
        std::snprintf(expected, sizeof expected, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%03ldZ %s",
                      int(date.year()), unsigned(date.month()), unsigned(date.day()),
                      long(time.hours().count()), long(time.minutes().count()),
                      long(time.seconds().count()), long(time.subseconds().count()),
                      weekdays[weekday{day_start}.c_encoding()]);
        EXPECT_EQ(*plinth::tick_to_iso(tick) + " " + say(tick, "Dddd"), expected) << tick;
    }
}

}  // namespace
