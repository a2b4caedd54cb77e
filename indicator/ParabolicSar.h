#pragma once

#include "host/SysFuncs.h"

#include <string>

// One bar of the Parabolic SAR (stop and reverse) for the bar the record is
// positioned on. The state lives in five series under `key` + "/v1".."/v5"
// (factor, next stop, position, highest high, lowest low), so a later call
// with the same key continues the history. Results: the bar's stop, the stop
// projected for the next bar, the position (1 long, -1 short) and the
// reversal (1 turned long or first bar, -1 turned short, 0 otherwise).
// Always returns true.
bool s_SAR(CSysFuncBase* funcs, const std::string& key, double afStep, double afLimit, double& sar, double& nextSar,
           double& position, double& reversal);
