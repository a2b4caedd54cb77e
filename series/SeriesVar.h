#pragma once

#include "host/ZelBaseData.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A handle on a named per-bar history of doubles kept in the host's data
// record. The key is looked up once, when the handle is bound; reads and
// assignments then index the record's series table directly, by m_curBar.
//
// A handle has no storage when its record is null, its key is empty, the
// record already holds the most slots a 16-bit index can name (32768), or
// m_curBar is negative when it is bound. Such a handle reads INVALID_NUMERIC
// and its assignments store nothing. A read or an assignment on a bar the slot
// does not cover (m_curBar moved on without a new binding) likewise reads
// INVALID_NUMERIC and stores nothing.
class SeriesVar {
public:
    static constexpr std::int16_t kNoSlot = -1;

    SeriesVar(const double& initial, const std::string& key, CZelBaseData* record, bool keepLast);
    SeriesVar(const SeriesVar&) = delete;
    SeriesVar& operator=(const SeriesVar&) = delete;
    ~SeriesVar() = default;

    // The value stored barsAgo bars before m_curBar; before bar 0, bar 0's
    // value, the shortfall being recorded in the record's look-back fields.
    double operator[](std::int32_t barsAgo) const;

    // Stores v for bar m_curBar and returns it.
    double operator=(const double& v);

    // For the host's own tools and tests: the slot index, or kNoSlot.
    std::int16_t Slot() const { return m_slot; }
    double Value() const { return m_value; }

private:
    std::vector<double>* Storage() const
    {
        if (m_record == nullptr || m_slot == kNoSlot)
            return nullptr;
        return &m_record->m_seriesTable[static_cast<std::size_t>(m_slot)];
    }

    double m_value;
    std::int16_t m_slot;
    CZelBaseData* m_record;
};

// Reads and assignments are on every bar's path several times over: inline.

inline double SeriesVar::operator[](std::int32_t barsAgo) const
{
    const std::vector<double>* values = Storage();
    if (values == nullptr || barsAgo < 0 || values->empty())
        return INVALID_NUMERIC;
    const std::int64_t wanted = std::int64_t{m_record->m_curBar} - barsAgo;
    if (wanted < 0) {
        RecordLookback(*m_record, -wanted);
        return values->front();
    }
    if (static_cast<std::uint64_t>(wanted) >= values->size())
        return INVALID_NUMERIC;
    return (*values)[static_cast<std::size_t>(wanted)];
}

inline double SeriesVar::operator=(const double& v)
{
    m_value = v;
    std::vector<double>* values = Storage();
    const std::int32_t bar = m_record != nullptr ? m_record->m_curBar : -1;
    if (values != nullptr && bar >= 0 && static_cast<std::size_t>(bar) < values->size())
        (*values)[static_cast<std::size_t>(bar)] = v;
    return v;
}
