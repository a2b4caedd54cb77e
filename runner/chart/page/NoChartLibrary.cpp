#include "runner/chart/page/ChartLibrary.h"

// Built without the chart library: --html says so.
std::string_view ChartLibraryScript()
{
    return {};
}
