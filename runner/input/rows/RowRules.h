#pragma once

#include "runner/input/rows/layout/Layout.h"
#include "runner/input/rows/fields/Numbers.h"
#include "runner/input/time/BarTime.h"
#include "host/ZelBaseData.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>


// The one warning about rows without prices: how many, and the first.
std::string MissingRowsWarning(const std::string& source, std::size_t firstLine, std::size_t count);
// Warnings about single rows shown before they are only counted.
inline constexpr std::size_t kMaxRowWarnings = 20;
// One row of a price file read into a bar.
struct PriceRow {
    bool hasBar = false;     // false: every price empty or null, a day without data
    CBarRecord bar;          // its m_dateTime the row's time when the file has times
    std::string_view symbol; // the Symbol field, trimmed; empty without that column
    BarInstant instant;      // that time exact (m_dateTime may not tell close times apart)
    // The time was written without an offset or a zone, and no --timezone
    // says whose local time it is: a local time taken as written.
    bool asWritten = false;
};

class RowReader {
public:
    RowReader(const PriceLayout& layout, const PriceTableOptions& options);

    // Throws an input Error naming `line`. Glitches that do not touch the
    // study (an Open outside High-Low) go to `warnings`.
    PriceRow Read(const std::vector<std::string_view>& fields, std::size_t line, std::vector<std::string>& warnings);
    // The row's symbol alone (the field count checked), to pass over rows
    // of other symbols unread; empty without a Symbol column.
    std::string_view Symbol(const std::vector<std::string_view>& fields, std::size_t line) const;

    // The last row's time as written (Date and Time joined by a space), for
    // messages; valid until the next Read and while its fields are.
    std::string_view TimeText() const { return m_timeView; }
    const BarTimeReader& Times() const { return m_times; }

    // What the rows read so far call for the user to be told, each once,
    // in the order met: a leap second, an hour the clocks repeat read as its
    // later pass, the reading of dates that read two ways where the rows
    // tell it as they come.
    const std::vector<std::string>& Notes() const { return m_notes; }

    // A row on `line` whose byte-order mark was taken off (one file joined
    // after another): noted the first time.
    void MarkTakenOff(std::size_t line);
    // A note the rows' path tells, among the reader's own.
    void Tell(std::string note) { m_notes.push_back(std::move(note)); }

private:
    void CheckFieldCount(const std::vector<std::string_view>& fields, std::size_t line) const;
    // Dates that read two ways, where the layout did not settle their order:
    // the first such date decides, and a later one that can only be read
    // the other way is an error naming the --date-format that reads them.
    void TellDayMonth(std::string_view timeText, std::size_t line, bool read);
    [[noreturn]] void Unreadable(std::string_view timeText, std::size_t line) const;
    // A price with a currency sign or code: read without it, with a note the
    // first time; another currency later is an error. False for no such price.
    bool TakeCurrency(std::string_view field, double& value, NumberReader& numbers, std::size_t line);
    // The decimal mark told by the row's prices, while none is known: a
    // price that shows its point settles it for the rows after.
    void LearnMark(const std::vector<std::string_view>& fields, std::size_t line);
    // A price that does not read as a plain number (`what`: "High '1,5'"):
    // the error that names the command that reads it.
    [[noreturn]] void NumberError(Reading reading, const std::string& what, std::size_t line) const;
    // A price read one of two ways: told once, with the command for the other.
    void NoteGuess(std::string_view field, double value, std::size_t line);

    // The steps of Read. The row's time, with the notes it calls for (a
    // leap second, an hour the clocks repeat).
    void ReadTime(const std::vector<std::string_view>& fields, std::size_t line, PriceRow& row);
    void NoteTimeEvent(std::string_view timeText, std::size_t line);
    // The prices into `bar`, and the volume; `partial`: some of the row's
    // prices are missing, an error at the first.
    void ReadPrices(const std::vector<std::string_view>& fields, std::size_t line, bool partial, CBarRecord& bar);
    // A price of column `c` that did not read as a plain finite number
    // (`reading`): read without its currency into `target`, or its error.
    void OtherReading(Column c, std::string_view field, Reading reading, NumberReader& numbers, double& target,
                      std::size_t line);
    // The bar's prices as the study needs them: High not below Low, and,
    // for a file without a header row, in the order taken; an Open or
    // Close outside High-Low a warning.
    void CheckPrices(const CBarRecord& bar, std::size_t line, std::vector<std::string>& warnings) const;
    // Prices that do not fit the order taken for a file without a header
    // row: the error naming the order they fit.
    [[noreturn]] void AssumedOrderError(const CBarRecord& bar, std::size_t line) const;

    const PriceLayout& m_layout;
    BarTimeReader m_times;
    std::string m_timeText;
    std::string_view m_timeView;
    std::string m_number;
    std::string m_dateFormat;
    std::optional<TimeZone> m_zone;
    std::vector<std::string> m_notes;
    bool m_leapNoted = false;
    bool m_passNoted = false;
    bool m_serialNoted = false;
    bool m_byteOrderMarkNoted = false;
    // The day-and-month reading told as the rows come (see TellDayMonth).
    enum class Told { No, Guessed, ByValue } m_dayMonthTold = Told::No;
    DayMonth m_dayMonth = DayMonth::MonthFirst;
    std::size_t m_dayMonthLine = 0;
    std::string m_dayMonthText;
    std::string m_dayMonthFormat;
    std::string m_currency; // the prices' currency sign, once one is seen
    PriceTableOptions m_options; // as given, for the commands messages name
    Mark m_mark;                 // the decimal mark: given, shown by a price before, or None
    std::size_t m_markLine = 0;  // the line of the price that showed it (0: given)
    std::string m_markText;
    bool m_markNoted = false;
    std::size_t m_currencyLine = 0;
};

// The text of a row's time: its Date or Time field, or both joined by a
// space (in `scratch`).
std::string_view TimeTextOf(const PriceLayout& layout, const std::vector<std::string_view>& fields,
                            std::string& scratch);

// Where a row's time and another (`other`) both lie in the hour that comes
// twice as the clocks go back in one of the common zones (ZoneRepeating),
// and the row's time is a local time taken as written: that zone. Times
// that end with a zone of their own ("01:30 UTC") were converted already.
std::optional<std::string> ZoneWhoseClocksRepeat(const PriceRow& row, const BarInstant& other,
                                                 std::string_view timeText);
// The end of a message on such a step: the zone and the --timezone to give.
std::string ClocksWentBackIn(const std::string& zone);

// The row rules batch and live share, so that both read a file alike; they
// differ only where the run's mode (RunMode) says so.

// The time order of one series' rows, checked as they come: batch takes
// oldest first or, told by the first step, newest first throughout, and
// refuses a repeated time; live takes oldest first, a repeated time being an
// update of the last bar.
class TimeOrder {
public:
    // The row's time (`timeText` as written) after the last row's: throws an
    // input Error naming both lines on a step the mode refuses; true when
    // the time repeats the last row's. `of` names the series (" of AAPL").
    bool Take(const PriceRow& row, std::string_view timeText, std::size_t line, RunMode mode,
              const std::string& source, std::string_view of = {});

    bool Started() const { return m_lastLine != 0; }
    double LastTime() const { return m_lastTime; }
    const std::string& LastText() const { return m_lastText; }
    // Told by the first step; nothing before it.
    std::optional<bool> NewestFirst() const { return m_newestFirst; }

private:
    std::optional<bool> m_newestFirst;
    double m_lastTime = 0.0;
    BarInstant m_lastInstant;
    std::size_t m_lastLine = 0;
    std::string m_lastText;
};

// --symbol: rows of other symbols pass by unread; the first few of those are
// kept, to name them when the chosen one never comes.
class SymbolChoice {
public:
    // Throws an input Error naming `headerLine` when --symbol meets a file
    // with no Symbol or Ticker column.
    SymbolChoice(const PriceLayout& layout, const PriceTableOptions& options, std::size_t headerLine);
    // False for a row of another symbol than the one chosen.
    // (Inline: every row asks, and most files choose no symbol.)
    bool Takes(const RowReader& rows, const std::vector<std::string_view>& fields, std::size_t line)
    {
        return !m_bySymbol || !m_symbol || TakesSymbol(rows, fields, line);
    }
    const std::vector<std::string>& Others() const { return m_others; }

private:
    bool TakesSymbol(const RowReader& rows, const std::vector<std::string_view>& fields, std::size_t line);
    const std::optional<std::string>& m_symbol;
    bool m_bySymbol;
    std::vector<std::string> m_others;
};

// Rows without prices: counted, the first remembered, one warning for all.
struct MissingRows {
    std::size_t count = 0;
    std::size_t firstLine = 0;
    void Add(std::size_t line)
    {
        if (count++ == 0)
            firstLine = line;
    }
    // Empty when there were none.
    std::string Warning(const std::string& source) const
    {
        return count == 0 ? std::string() : MissingRowsWarning(source, firstLine, count);
    }
};

// Warnings about single rows, shown as they come until kMaxRowWarnings have
// been, then counted (the count naming `source`, as each warning does).
class RowWarnings {
public:
    RowWarnings(std::function<void(const std::string&)> warn, std::string source)
        : m_warn(std::move(warn)), m_source(std::move(source))
    {
    }
    // Shows those of `warnings` not shown yet, up to the cap.
    void Show(const std::vector<std::string>& warnings);
    // At the end: how many more there were.
    void End(const std::vector<std::string>& warnings);

private:
    std::function<void(const std::string&)> m_warn;
    std::string m_source;
    std::size_t m_seen = 0;
};

// Once the input has ended: the error of an input without a row to compute
// (none of the symbol --symbol chose, no row at all, no row with prices).
// `headerLine` is the header's first line.
void CheckEndOfInput(const std::string& source, std::size_t headerLine, const PriceLayout& layout,
                     const PriceTableOptions& options, const SymbolChoice& symbols, std::size_t rows, std::size_t bars);
