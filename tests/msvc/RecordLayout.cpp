// The host's record as a host built with MSVC for 32-bit x86 lays it out,
// in release mode (_ITERATOR_DEBUG_LEVEL 0). A plug-in that disagrees on one
// offset reads another member's bytes, so every member the plug-in touches
// is pinned here, and the standard library types it is made of.
//
// Where MSVC's figures come from (microsoft/STL, stl/inc, at the pinned
// commit b29a16b86e87):
//  - std::string, 24: xstring, class _String_val holds union _Bxty _Bx
//    (value_type _Buf[_BUF_SIZE] with _BUF_SIZE = 16 / sizeof(value_type),
//    16 bytes for char, or pointer _Ptr), then size_type _Mysize and
//    size_type _Myres (4 each on x86); basic_string holds only
//    _Compressed_pair<_Alty, _Scary_val> _Mypair, whose empty allocator
//    takes no room (xmemory, class _Compressed_pair final : private _Ty1).
//  - std::vector, 12: vector, class _Vector_val holds pointer _Myfirst,
//    _Mylast, _Myend; vector holds _Compressed_pair<_Alty, _Scary_val>.
//  - std::map, 8: xtree, class _Tree_val holds _Nodeptr _Myhead and
//    size_type _Mysize; _Tree holds _Compressed_pair<key_compare,
//    _Compressed_pair<_Alnode, _Scary_val>> (std::less and the allocator
//    empty).
//  - the map's node, 44 for pair<const string, short>: xtree, struct
//    _Tree_node holds _Nodeptr _Left, _Parent, _Right, char _Color,
//    char _Isnil, then value_type _Myval (at 16, aligned as the string).
//  - none of them has a base of any size at _ITERATOR_DEBUG_LEVEL 0:
//    xmemory, using _Container_base = _Container_base0 (an empty struct).
// and from MSVC's rules for structures on x86: a double is aligned to 8 in
// a structure (cl.exe's default /Zp8), pointers and int32 to 4.

#include "RecordLayout.h"

#include "Check.h"
#include "host/ZelBaseData.h"

#include <cstddef>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#if defined(_ITERATOR_DEBUG_LEVEL) && _ITERATOR_DEBUG_LEVEL != 0
#  error "the record is pinned for release builds (_ITERATOR_DEBUG_LEVEL 0), as hosts ship"
#endif

namespace {

using SeriesNames = std::map<std::string, std::int16_t>;
using SeriesNode = std::_Tree_node<SeriesNames::value_type, void*>;

struct Fact {
    const char* what;
    std::size_t actual;
    std::size_t msvc;
};

#define SAR_SIZE(type, msvc) Fact{"sizeof(" #type ")", sizeof(type), msvc}
#define SAR_OFFSET(type, member, msvc) Fact{"offsetof(" #type ", " #member ")", offsetof(type, member), msvc}

constexpr Fact kFacts[] = {
    // The standard library's types.
    SAR_SIZE(std::string, 24),
    SAR_SIZE(std::vector<double>, 12),
    SAR_SIZE(std::vector<std::vector<double>>, 12),
    SAR_SIZE(SeriesNames, 8),
    SAR_SIZE(SeriesNode, 44),
    SAR_OFFSET(SeriesNode, _Myval, 16),
    // The host's records.
    SAR_SIZE(CBarRecord, 48),
    SAR_OFFSET(CBarRecord, m_high, 16),
    SAR_OFFSET(CBarRecord, m_low, 24),
    SAR_SIZE(CStreamRecord, 12),
    SAR_SIZE(CParamRecord, 8),
    SAR_SIZE(CPlotRecord, 56),
    SAR_OFFSET(CPlotRecord, m_value, 24),
    SAR_OFFSET(CPlotRecord, m_arg1, 32),
    SAR_OFFSET(CPlotRecord, m_arg2, 40),
    SAR_OFFSET(CPlotRecord, m_arg3, 44),
    SAR_OFFSET(CPlotRecord, m_bar, 48),
    SAR_OFFSET(CPlotRecord, m_stream, 52),
    // The record itself: the host's bookkeeping, then the plug-ins' fields.
    SAR_SIZE(CZelBaseData, 88),
    SAR_OFFSET(CZelBaseData, m_plots, 0),
    SAR_OFFSET(CZelBaseData, m_checkouts, 12),
    SAR_OFFSET(CZelBaseData, m_plotSink, 24),
    SAR_OFFSET(CZelBaseData, m_plotSinkContext, 28),
    SAR_OFFSET(CZelBaseData, m_sunkPlots, 32),
    SAR_OFFSET(CZelBaseData, m_curBar, 36),
    SAR_OFFSET(CZelBaseData, m_dataIndex, 40),
    SAR_OFFSET(CZelBaseData, m_streams, 44),
    SAR_OFFSET(CZelBaseData, m_params, 48),
    SAR_OFFSET(CZelBaseData, m_lookbackShort, 60),
    SAR_OFFSET(CZelBaseData, m_maxLookback, 64),
    SAR_OFFSET(CZelBaseData, m_seriesNames, 68),
    SAR_OFFSET(CZelBaseData, m_seriesTable, 76),
};

#undef SAR_SIZE
#undef SAR_OFFSET

// The build fails on a layout of another ABI, the compiler naming the
// entry (FactMatches<N>: kFacts[N]).
template <std::size_t I>
struct FactMatches {
    static_assert(kFacts[I].actual == kFacts[I].msvc, "kFacts[I] is not as MSVC lays it out on x86");
    static constexpr bool value = true;
};

template <std::size_t... I>
constexpr bool AllMatch(std::index_sequence<I...>)
{
    return (FactMatches<I>::value && ...);
}

static_assert(AllMatch(std::make_index_sequence<std::size(kFacts)>{}));
static_assert(sizeof(void*) == 4 && alignof(double) == 8, "32-bit x86 in MSVC's ABI");

} // namespace

void CheckRecordLayout(Checks& checks)
{
    for (const Fact& f : kFacts)
        checks.That(f.actual == f.msvc, "%s is %u (MSVC x86: %u)", f.what, static_cast<unsigned>(f.actual),
                     static_cast<unsigned>(f.msvc));
}
