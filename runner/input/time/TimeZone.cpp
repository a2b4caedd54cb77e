/*
 * Resolves zone names and converts local times to UTC. Find fills a TimeZone with either a fixed
 * offset from the table or a pointer to the date library's zone, and ToUtc branches on which it
 * holds. Because clocks change, a local time may have one, two or no UTC equivalents, and the
 * result's kind must be checked before its times are used. ZoneRepeating works the other way
 * round, looking for a zone whose clock change would explain two given local times. Without
 * SAR_HAVE_TZ only the fixed offsets work.
 */
#include "runner/input/time/TimeZone.h"

#include "runner/text/Text.h"

#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic push
#  pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <date/date.h>
#if defined(SAR_HAVE_TZ)
#  include <date/tz.h>
#endif

#include <array>
#include <chrono>
#include <exception>
#include <utility>

namespace {

// Abbreviations that name one offset wherever they are written. Those that
// name several (CST: Central or China; IST: India, Ireland or Israel) are
// left out, so that they are asked about rather than guessed.
constexpr std::array<std::pair<const char*, int>, 25> kFixed = {{
    {"UTC", 0},     {"GMT", 0},     {"UT", 0},      {"Z", 0},      {"EST", -300}, {"EDT", -240}, {"MST", -420},
    {"MDT", -360},  {"PST", -480},  {"PDT", -420},  {"AKST", -540}, {"AKDT", -480}, {"HST", -600}, {"CET", 60},
    {"CEST", 120},  {"EET", 120},   {"EEST", 180},  {"WET", 0},    {"WEST", 60},  {"MSK", 180},  {"JST", 540},
    {"KST", 540},   {"HKT", 480},   {"AEST", 600},  {"AEDT", 660},
}};

using Micro = std::chrono::microseconds;

} // namespace

bool HaveZoneData()
{
#if defined(SAR_HAVE_TZ)
    return true;
#else
    return false;
#endif
}

// Tests spelling only, with ASCII ranges that no locale alters. "PM" passes as readily as
// "Europe/Berlin"; whether the zone exists is for Find to settle.
bool TimeZone::LooksLikeZone(std::string_view name)
{
    if (name.empty() || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '_' ||
              c == '-' || c == '+'))
            return false;
    return true;
}

std::optional<TimeZone> TimeZone::Find(std::string_view name, std::string& problem)
{
    TimeZone z;
    z.m_name = std::string(name);
    // The table goes first, so an abbreviation keeps its one offset whether or not zone data is
    // built in; the zone data's own "CET" would follow summer time. The match is case-sensitive.
    // The array's size must equal its entries, since a spare slot would hold a null pointer for
    // this comparison to read.
    for (const auto& [abbreviation, minutes] : kFixed)
        if (name == abbreviation) {
            z.m_offsetMinutes = minutes;
            return z;
        }
#if defined(SAR_HAVE_TZ)
    try {
        // The library owns the zone, so copies of a TimeZone share the pointer and nothing here
        // frees it.
        z.m_zone = date::locate_zone(std::string(name));
        return z;
    } catch (const std::exception&) {
        problem = "the time zone '" + std::string(name) +
                  "' is not known: give its IANA name (America/New_York, Europe/Berlin; the list: timedatectl "
                  "list-timezones)";
        return std::nullopt;
    }
#else
    problem = "the time zone '" + std::string(name) +
              "' cannot be read: this plugin-host was built without time zone data (only UTC offsets and the "
              "abbreviations of one offset, such as EST or CET)";
    return std::nullopt;
#endif
}

TimeZone::Utc TimeZone::ToUtc(std::int64_t localMicroseconds) const
{
    Utc u;
    if (m_zone == nullptr) {
        // The offset is local minus UTC, hence the subtraction: 09:30 EST is 09:30 + 300 minutes,
        // 14:30 UTC.
        u.earliest = u.latest = localMicroseconds - m_offsetMinutes * 60'000'000;
        return u;
    }
#if defined(SAR_HAVE_TZ)
    const auto* zone = static_cast<const date::time_zone*>(m_zone);
    const date::local_time<Micro> local{Micro{localMicroseconds}};
    // The lookup takes whole seconds, floored so that times before 1970 stay in their own second.
    // The microseconds are kept in `local`, which utc() converts.
    const date::local_info info = zone->get_info(std::chrono::floor<std::chrono::seconds>(local));
    const auto utc = [&](const date::sys_info& i) {
        return (local - date::local_seconds{} - i.offset).count();
    };
    switch (info.result) {
    case date::local_info::unique:
        u.earliest = u.latest = utc(info.first);
        break;
    case date::local_info::ambiguous:
        u.kind = Utc::Kind::Repeated;
        // `first` is the offset before the change, so it gives the earlier instant. New York's
        // 01:30 on 2024-11-03 is 05:30 UTC in EDT, then 06:30 UTC in EST.
        u.earliest = utc(info.first);
        u.latest = utc(info.second);
        break;
    case date::local_info::nonexistent: {
        // No UTC time exists here, so earliest and latest stay 0 and mean nothing.
        u.kind = Utc::Kind::Missing;
        // The change, in the local times on either side of it.
        const auto change = info.first.end;
        const auto before = date::local_seconds{(change + info.first.offset).time_since_epoch()};
        const auto after = date::local_seconds{(change + info.second.offset).time_since_epoch()};
        u.skipped = "the clocks went forward from " + date::format("%H:%M", before) + " " + info.first.abbrev +
                    " to " + date::format("%H:%M", after) + " " + info.second.abbrev + " on " +
                    date::format("%Y-%m-%d", before);
        break;
    }
    }
#endif
    return u;
}

std::optional<std::string> ZoneRepeating([[maybe_unused]] std::int64_t localMicroseconds,
                                         [[maybe_unused]] std::int64_t otherLocalMicroseconds)
{
#if defined(SAR_HAVE_TZ)
    // North America, South America, Europe, the Middle East, Australia and
    // New Zealand (Lord Howe's clocks go back half an hour).
    static constexpr const char* kCommon[] = {
        "America/New_York", "America/Chicago",  "America/Denver",      "America/Los_Angeles", "America/Sao_Paulo",
        "America/Santiago", "Europe/London",    "Europe/Berlin",       "Europe/Athens",       "Asia/Jerusalem",
        "Africa/Cairo",     "Australia/Sydney", "Australia/Adelaide",  "Australia/Lord_Howe", "Pacific/Auckland",
    };
    const auto repeated = [](const date::time_zone* zone, std::int64_t local, std::chrono::seconds& end) {
        const date::local_seconds at =
            std::chrono::floor<std::chrono::seconds>(date::local_time<Micro>{Micro{local}});
        const date::local_info info = zone->get_info(at);
        if (info.result != date::local_info::ambiguous)
            return false;
        // The instant of the change identifies the repeated hour. Comparing it for both times
        // keeps 01:30 in one autumn from pairing with 01:30 in another.
        end = info.first.end.time_since_epoch();
        return true;
    };
    // Order decides the answer: New York and Chicago both repeat 01:00 to 02:00 on the same date,
    // and New York is returned.
    for (const char* name : kCommon) {
        const date::time_zone* zone = nullptr;
        try {
            zone = date::locate_zone(name);
        } catch (const std::exception&) {
            // A zone absent from the system's data is passed over, so the rest still get their
            // turn.
            continue;
        }
        std::chrono::seconds one{}, other{};
        if (repeated(zone, localMicroseconds, one) && repeated(zone, otherLocalMicroseconds, other) && one == other)
            return std::string(name);
    }
#endif
    return std::nullopt;
}

#if defined(__GNUC__) && !defined(__clang__)
#  pragma GCC diagnostic pop
#endif
