#pragma once

#include <chrono>
#include <sstream>
#include <string>
#include <string_view>

// The one call of the date library's parser: reads all of `text` with
// `form`, through the stream `in` (kept by the caller: making a stream costs
// more than parsing); false when it does not read.
bool ParseWithDateLibrary(std::istringstream& in, const std::string& form, std::string_view text,
                          std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>& t);
