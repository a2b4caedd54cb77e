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

// The year, month and day fields `form` reads from all of `text`, each
// within its own range but not checked against one another (so that
// "2024-02-30" reads as 2024, 2, 30); false when the text is not of the form
// or the form has no year, month and day.
bool ParseCalendarFields(std::istringstream& in, const std::string& form, std::string_view text, int& year,
                         unsigned& month, unsigned& day);
