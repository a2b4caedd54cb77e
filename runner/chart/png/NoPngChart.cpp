/*
 * Stands in for the librsvg renderer in builds without it: both functions end in the same Failure,
 * before anything is written.
 */
#include "runner/chart/png/PngChart.h"

#include "runner/text/Error.h"

// Built without librsvg: --png says so.
void WritePngChart(std::ostream&, std::string_view, int, int)
{
    RequirePngRenderer();
}

void RequirePngRenderer()
{
    throw Failure("this plugin-host was built without librsvg, so it cannot write --png; install librsvg2-dev "
                  "(script/bootstrap), build again, or write --svg and render that");
}
