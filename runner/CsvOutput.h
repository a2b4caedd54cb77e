#pragma once

#include "runner/HostSession.h"
#include "runner/PriceTable.h"

#include <ostream>

// One row per bar: the input's columns as they stand, then one column per
// plotted name, each number shortest round-trip so it reads back bit for bit.
// Input columns that carry a plotted name are left out: the plot replaces them.
void WriteCsv(std::ostream& out, const PriceTable& table, const RunResult& result, char delimiter);
