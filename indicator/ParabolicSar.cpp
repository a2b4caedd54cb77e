#include "indicator/ParabolicSar.h"

#include "host/BarsAgo.h"
#include "indicator/Compare.h"
#include "series/SeriesKey.h"
#include "series/SeriesVar.h"

namespace {

constexpr std::int32_t kPrimaryStream = 0;

// The five series the study keeps its state in, bound in this order.
struct SarSeries {
    SarSeries(const std::string& key, CZelBaseData* record)
        : af(0.0, SeriesKey(key, "/v1"), record, true),
          nextSar(0.0, SeriesKey(key, "/v2"), record, true),
          position(0.0, SeriesKey(key, "/v3"), record, true),
          highest(0.0, SeriesKey(key, "/v4"), record, true),
          lowest(0.0, SeriesKey(key, "/v5"), record, true)
    {
    }

    SeriesVar af;       // acceleration factor
    SeriesVar nextSar;  // stop projected for the next bar, clamped
    SeriesVar position; // 1 long, -1 short
    SeriesVar highest;  // highest high since the last reversal
    SeriesVar lowest;   // lowest low since the last reversal
};

// This bar's high and low; the previous bar's are read from the host only
// by the step that uses one of them.
struct Prices {
    CSysFuncBase* funcs;
    double high0;
    double low0;

    double High1() const { return HighAt(funcs, kPrimaryStream, 1); }
    double Low1() const { return LowAt(funcs, kPrimaryStream, 1); }
};

enum class Side { Long, Short };

// F × (E − S) + S, the product rounded before S is added.
void Project(SeriesVar& nextSar, double factor, double extreme, double stop)
{
    const double product = factor * (extreme - stop);
    nextSar = product + stop;
}

void LowerTo(SeriesVar& nextSar, double low)
{
    if (IsGreater(nextSar[0], low))
        nextSar = low;
}

void RaiseTo(SeriesVar& nextSar, double high)
{
    if (IsLess(nextSar[0], high))
        nextSar = high;
}

// Projects the next bar's stop toward the side's extreme, then keeps a long
// stop at or below the last two lows and a short one at or above the last two
// highs: first this bar's, then the previous bar's.
void ProjectAndClamp(SarSeries& s, Side side, double stop, const Prices& p)
{
    if (side == Side::Long) {
        Project(s.nextSar, s.af[0], s.highest[0], stop);
        LowerTo(s.nextSar, p.low0);
        LowerTo(s.nextSar, p.Low1());
    } else {
        Project(s.nextSar, s.af[0], s.lowest[0], stop);
        RaiseTo(s.nextSar, p.high0);
        RaiseTo(s.nextSar, p.High1());
    }
}

// The stop was hit: take the other side, the stop jumping to the extreme of
// the trend that ends here, and restart the factor.
double Reverse(SarSeries& s, Side to, double afStep, const Prices& p, double& reversal)
{
    const bool toLong = to == Side::Long;
    s.position = toLong ? 1.0 : -1.0;
    reversal = toLong ? 1.0 : -1.0;
    const double stop = toLong ? s.lowest[0] : s.highest[0];
    s.highest = p.high0;
    s.lowest = p.low0;
    s.af = afStep;
    ProjectAndClamp(s, to, stop, p);
    return stop;
}

// The trend goes on: the stop is the one projected on the previous bar, and
// the factor grows by a step on a new extreme, up to the limit.
double Continue(SarSeries& s, Side side, double afStep, double afLimit, const Prices& p)
{
    s.position = s.position[1];
    const double stop = s.nextSar[1];
    const bool newExtreme =
        side == Side::Long ? IsGreater(s.highest[0], s.highest[1]) : IsLess(s.lowest[0], s.lowest[1]);
    if (newExtreme && IsLess(s.af[1], afLimit)) {
        const double grown = s.af[1] + afStep;
        if (IsGreater(grown, afLimit))
            s.af = afLimit;
        else
            s.af = grown;
    } else {
        s.af = s.af[1];
    }
    ProjectAndClamp(s, side, stop, p);
    return stop;
}

} // namespace

bool s_SAR(CSysFuncBase* funcs, const std::string& key, double afStep, double afLimit, double& sar, double& nextSar,
           double& position, double& reversal)
{
    SarSeries s(key, funcs->GetBaseData());

    double stop = 0.0;
    if (IsEqual(CurrentBarAt(funcs, kPrimaryStream, 0), 0.0)) {
        // A history always starts long, its stop at the first bar's low.
        const double high0 = HighAt(funcs, kPrimaryStream, 0);
        const double low0 = LowAt(funcs, kPrimaryStream, 0);
        s.position = 1.0;
        reversal = 1.0;
        s.af = afStep;
        s.highest = high0;
        s.lowest = low0;
        stop = s.lowest[0];
        Project(s.nextSar, s.af[0], s.highest[0], stop);
        LowerTo(s.nextSar, low0);
    } else {
        const Prices p{funcs, HighAt(funcs, kPrimaryStream, 0), LowAt(funcs, kPrimaryStream, 0)};
        reversal = 0.0;
        if (IsGreater(p.high0, s.highest[1]))
            s.highest = p.high0;
        else
            s.highest = s.highest[1];
        if (IsLess(p.low0, s.lowest[1]))
            s.lowest = p.low0;
        else
            s.lowest = s.lowest[1];

        if (IsEqual(s.position[1], 1.0)) {
            stop = IsLessEqual(p.low0, s.nextSar[1]) ? Reverse(s, Side::Short, afStep, p, reversal)
                                                    : Continue(s, Side::Long, afStep, afLimit, p);
        } else {
            stop = IsGreaterEqual(p.high0, s.nextSar[1]) ? Reverse(s, Side::Long, afStep, p, reversal)
                                                        : Continue(s, Side::Short, afStep, afLimit, p);
        }
    }

    sar = stop;
    nextSar = s.nextSar[0];
    position = s.position[0];
    return true;
}
