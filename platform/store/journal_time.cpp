/*
 * Converts moments between seconds since 1970 and the text of the history. JournalTime writes the
 * form with an offset, while ParseJournalTime tries that form first and then the local one. Both
 * readers check the separators, fill a std::tm from fixed positions and leave it to Valid to
 * refuse what Digits could not read.
 */
#include "store/journal_time.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <utility>

namespace platform {
namespace {

// The number of exactly `count` digits at `at` of the text, or -1.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool Separators(std::string_view text, std::initializer_list<std::pair<std::size_t, char>> expected) {
    for (const auto& [at, character] : expected)
        if (at >= text.size() || text[at] != character)
            return false;
    return true;
}

// Also catches the -1 of Digits: a month becomes -2, a year -1901, and the rest stay -1, all out
// of range. Years before 1900 are refused too. Second 60 is let through for leap seconds.
bool Valid(const std::tm& moment) {
    return moment.tm_mon >= 0 && moment.tm_mon < 12 && moment.tm_mday >= 1 && moment.tm_mday <= 31 &&
           moment.tm_hour >= 0 && moment.tm_hour < 24 && moment.tm_min >= 0 && moment.tm_min < 60 &&
           moment.tm_sec >= 0 && moment.tm_sec <= 60 && moment.tm_year >= 0;
}

// "2026-12-13T22:10:05-03:00" or "2026-12-13T22:10:05Z".
std::optional<std::int64_t> Iso(std::string_view text) {
    if (text.size() < 20 || !Separators(text, {{4, '-'}, {7, '-'}, {10, 'T'}, {13, ':'}, {16, ':'}}))
        return std::nullopt;
    std::tm moment{};
    moment.tm_year = Digits(text, 0, 4) - 1900;
    moment.tm_mon = Digits(text, 5, 2) - 1;
    moment.tm_mday = Digits(text, 8, 2);
    moment.tm_hour = Digits(text, 11, 2);
    moment.tm_min = Digits(text, 14, 2);
    moment.tm_sec = Digits(text, 17, 2);
    if (!Valid(moment))
        return std::nullopt;
    int offset = 0;
    const std::string_view zone = text.substr(19);
    if (zone != "Z") {
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':')
            return std::nullopt;
        const int hours = Digits(zone, 1, 2), minutes = Digits(zone, 4, 2);
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
            return std::nullopt;
        offset = (zone[0] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
    }
    // The offset is taken away to reach UTC: 22:10:05-03:00 has an offset of -10800, so 10800
    // seconds are added, giving 01:10:05 of the next day.
    return static_cast<std::int64_t>(::timegm(&moment)) - offset;
}

// "13/12/2026 22:10:05", local time.
std::optional<std::int64_t> Local(std::string_view text) {
    if (text.size() != 19 || !Separators(text, {{2, '/'}, {5, '/'}, {10, ' '}, {13, ':'}, {16, ':'}}))
        return std::nullopt;
    std::tm moment{};
    moment.tm_mday = Digits(text, 0, 2);
    moment.tm_mon = Digits(text, 3, 2) - 1;
    moment.tm_year = Digits(text, 6, 4) - 1900;
    moment.tm_hour = Digits(text, 11, 2);
    moment.tm_min = Digits(text, 14, 2);
    moment.tm_sec = Digits(text, 17, 2);
    if (!Valid(moment))
        return std::nullopt;
    // Lets mktime find out whether summer time was in force; the 0 left by the initialization
    // would claim it was not and move summer moments by an hour.
    moment.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&moment));
}

} // namespace

std::string JournalTime(std::int64_t seconds) {
    const auto moment = static_cast<std::time_t>(seconds);
    std::tm local{};
    ::localtime_r(&moment, &local);
    char text[40];
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &local);
    const long offset = local.tm_gmtoff;
    // The remainder keeps the hours at 23 or less, so the text fits `zone`. An offset of -10800
    // seconds gives 180 minutes, written "-03:00".
    const int minutes = static_cast<int>(std::labs(offset) / 60 % (24 * 60));
    char zone[8];
    std::snprintf(zone, sizeof(zone), "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return std::string(text) + zone;
}

std::optional<std::int64_t> ParseJournalTime(std::string_view text) {
    if (const auto iso = Iso(text))
        return iso;
    return Local(text);
}

} // namespace platform
