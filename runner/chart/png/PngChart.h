#pragma once

#include <ostream>
#include <string_view>

// The chart's SVG drawn to a PNG of `width` by `height` pixels by librsvg,
// in this process (no program is run). Throws a Failure naming what went
// wrong; a Failure saying so when plugin-host was built without librsvg.
void WritePngChart(std::ostream& out, std::string_view svg, int width, int height);

// Whether this plugin-host can write --png; if not, a Failure saying how to
// get one that can.
void RequirePngRenderer();
