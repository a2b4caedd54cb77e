#include "runner/chart/ChartLibrary.h"

// Built without the chart library: --html says so.
std::string_view ChartLibraryScript()
{
    return {};
}
