#pragma once

#include "runner/HostSession.h"
#include "runner/PriceTable.h"

#include <ostream>

// One row per input row, in the input's order and with its delimiter: the
// input's columns as they stand, then one column per plotted name, each
// number shortest round-trip so it reads back bit for bit (with a decimal
// comma where the input has them). A row without a bar, or a bar on which
// nothing was plotted, gets an empty field. Input columns that carry a
// plotted name are left out: the plot replaces them.
void WriteCsv(std::ostream& out, const PriceTable& table, const RunResult& result);
