#include "series/SeriesVar.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// Slot indexes are signed 16-bit: 0 to 32767.
constexpr std::size_t kMaxSlots = std::size_t{std::numeric_limits<std::int16_t>::max()} + 1;

// Room beyond `bars` values: a quarter more, at least 1,024. A live chart
// appends a bar at a time; with this room the bars after a long history do
// not each wait for five slots to be copied, and a slot that fills grows by
// a quarter rather than doubling. Only capacity: the values are the same.
std::size_t WithHeadroom(std::size_t bars)
{
    const std::size_t room = bars / 4 > 1024 ? bars / 4 : 1024;
    return bars + room;
}

} // namespace

SeriesVar::SeriesVar(const double& initial, const std::string& key, CZelBaseData* record, bool keepLast)
    : m_value(initial), m_slot(kNoSlot), m_record(record)
{
    if (record == nullptr || key.empty() || record->m_curBar < 0)
        return;
    const auto bar = static_cast<std::size_t>(record->m_curBar);
    const std::size_t need = bar + 1;

    const auto found = record->m_seriesNames.find(key);
    if (found != record->m_seriesNames.end()) {
        const std::int16_t slot = found->second;
        if (slot < 0 || static_cast<std::size_t>(slot) >= record->m_seriesTable.size())
            return;
        std::vector<double>& values = record->m_seriesTable[static_cast<std::size_t>(slot)];
        if (keepLast && !values.empty())
            m_value = values.back();
        // Usually one bar more; the slot has room reserved for it.
        if (values.capacity() < need)
            values.reserve(WithHeadroom(need));
        while (values.size() < need)
            values.push_back(m_value);
        values[bar] = m_value;
        m_slot = slot;
        return;
    }

    const std::size_t slotIndex = record->m_seriesTable.size();
    if (slotIndex >= kMaxSlots)
        return;
    // The slot goes into the table before its name goes into the map, and
    // comes out again should the map fail: no name ever lacks its slot.
    std::vector<double> values;
    const auto barCount = static_cast<std::size_t>(PrimaryBarCount(*record));
    values.reserve(WithHeadroom(barCount > need ? barCount : need));
    values.assign(need, m_value);
    record->m_seriesTable.push_back(std::move(values));
    try {
        record->m_seriesNames.emplace(key, static_cast<std::int16_t>(slotIndex));
    } catch (...) {
        record->m_seriesTable.pop_back();
        throw;
    }
    m_slot = static_cast<std::int16_t>(slotIndex);
}
