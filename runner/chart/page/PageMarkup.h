#pragma once

#include <ostream>
#include <string_view>

// The page's markup and its own script, around its data: what is the same
// on every page, whatever it shows.

// From the document's start to the script element the chart library goes
// in: the title (twice: the window's and the heading), the legend in the
// study's words, and `joined`, what the legend says of the joined older
// bars (none: empty). Text is escaped for markup here.
void WritePageHead(std::ostream& out, std::string_view title, std::string_view joined);

// After the data (`window.sarData = {...};`): the page's own code, which
// draws the data once the library is there, and the document's end.
void WritePageEnd(std::ostream& out);
