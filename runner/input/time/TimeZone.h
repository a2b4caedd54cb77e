#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A time zone that local times are read in: an IANA name ("America/New_York",
// "US/Eastern"), through the system's zone data, or one of the abbreviations
// that name a single fixed offset ("EST", "CET", "UTC").
class TimeZone {
public:
    // The zone of that name; nothing, with `problem` saying why, when there
    // is none (unknown, or this build has no zone data).
    static std::optional<TimeZone> Find(std::string_view name, std::string& problem);

    // Whether `name` is written as a zone is (letters, '/', '_', '-', '+',
    // digits after a letter): to tell a zone that ends a time from the rest.
    static bool LooksLikeZone(std::string_view name);

    // A local time (microseconds since 1970-01-01 00:00, as written) in UTC.
    struct Utc {
        enum class Kind { Unique, Repeated, Missing } kind = Kind::Unique;
        std::int64_t earliest = 0; // Unique: the time; Repeated: its first pass
        std::int64_t latest = 0;   // Repeated: its second pass
        // Missing: the clocks' change that skipped it ("from 02:00 EST to 03:00 EDT").
        std::string skipped;
    };
    Utc ToUtc(std::int64_t localMicroseconds) const;

    const std::string& Name() const { return m_name; }

private:
    std::string m_name;
    const void* m_zone = nullptr; // the zone data's zone, or fixed:
    std::int64_t m_offsetMinutes = 0;
};

// Whether this build reads IANA zone names.
bool HaveZoneData();

// Of the zones price files are most often written in, the first whose
// clocks, going back, repeat an hour that holds both local times (as
// written, microseconds since 1970-01-01 00:00): where a file's times step
// back into such an hour, or repeat in it, they are likely local times of a
// zone like it. Nothing where no such zone does, and without zone data.
std::optional<std::string> ZoneRepeating(std::int64_t localMicroseconds, std::int64_t otherLocalMicroseconds);
