#pragma once

#include "SysFuncs.h"

#include <cstdint>
#include <string>

// Host operations on an earlier bar: each selects the data stream, moves the
// record's current bar back by barsAgo for the length of one host call
// (clamped at bar 0, the shortfall recorded in the look-back fields), and puts
// it back. m_dataIndex stays set to dataIndex.
//
// A call that cannot be made touches nothing and makes no host call: `funcs`
// not being the host's CSystemFuncs, or a negative barsAgo (a bar the host
// does not have yet). CurrentBarAt then gives -1, the others INVALID_NUMERIC.

std::int32_t CurrentBarAt(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsAgo);
double HighAt(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsAgo);
double LowAt(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsAgo);
double PlotNumericAt(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsAgo, const std::string& name,
                     double value, double arg1, std::int32_t arg2, std::int32_t arg3);
