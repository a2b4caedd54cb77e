/*
 * Turns the split fields of one row of a price file into a bar with its time and symbol, settling
 * on the way what the layout left open: the order of day and month, the decimal mark and the
 * currency. Read checks the field count first, then takes the symbol, the time and the prices, and
 * last fills in an Open or Close that has no column. What one row teaches stays in the reader and
 * governs the rows after it, so rows must come in file order. Where the rows leave a doubt, the
 * reader either notes its choice once for the user or throws an error that names the option to
 * give.
 */
#include "runner/input/rows/RowRules.h"

#include "runner/input/rows/fields/Columns.h"
#include "runner/input/rows/MessageParts.h"
#include "runner/input/rows/fields/Numbers.h"
#include "runner/text/Error.h"
#include "runner/text/Text.h"

#include "runner/input/time/DayMonthOrder.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// No zone when the option is empty. The reader then takes a time without an offset as written and
// says so in the row's asWritten.
std::optional<TimeZone> ZoneOf(const PriceTableOptions& options)
{
    std::string problem;
    return options.timezone.empty() ? std::nullopt : TimeZone::Find(options.timezone, problem);
}

// A column named as the bars' time (not told by its values, nor placed by
// the usual order of a headerless file) may hold spreadsheets' serial days.
bool MayHoldSerialDays(const PriceLayout& t)
{
    return t.timed && !t.timeByContent && !t.assumedOrder;
}

} // namespace

// The layout is held by reference and must outlive the reader. Members are initialised in the
// order the class declares them, m_times before m_dateFormat and m_zone, so m_times is built from
// the options and not from those two members. If both decimal options were set, the comma would
// win.
RowReader::RowReader(const PriceLayout& layout, const PriceTableOptions& options)
    : m_layout(layout),
      m_times(options.dateFormat, layout.dayMonth.value_or(DayMonth::MonthFirst), ZoneOf(options)),
      m_dateFormat(options.dateFormat), m_zone(ZoneOf(options)), m_options(options),
      m_mark(options.decimalComma ? Mark::Comma : options.decimalPoint ? Mark::Point : Mark::None)
{
    // The order is settled before the first row, by the layout or by a given format, so ReadTime
    // never calls TellDayMonth. With a format alone, MonthFirst is only a filler, as Unreadable
    // looks at m_dayMonth only when no format was given.
    if (layout.dayMonth || !options.dateFormat.empty()) {
        m_dayMonthTold = Told::ByValue;
        m_dayMonth = layout.dayMonth.value_or(DayMonth::MonthFirst);
        m_dayMonthLine = layout.dayMonthLine;
        m_dayMonthText = layout.dayMonthText;
        m_dayMonthFormat = layout.dayMonthFormat;
    }
    if (MayHoldSerialDays(layout))
        m_times.ReadSerialDays();
}

// Needs at least one of the two columns in the layout, and fields already counted, as neither is
// checked here. With both, "2024-01-02" and "09:30" become "2024-01-02 09:30" in `scratch`, which
// must then live as long as the result; with one, the result points into the field itself.
std::string_view TimeTextOf(const PriceLayout& t, const std::vector<std::string_view>& fields, std::string& scratch)
{
    const auto& dateColumn = t.columns[static_cast<std::size_t>(Column::Date)];
    const auto& timeColumn = t.columns[static_cast<std::size_t>(Column::Time)];
    if (dateColumn && timeColumn) {
        scratch.assign(Trim(fields[*dateColumn]));
        scratch += ' ';
        scratch += Trim(fields[*timeColumn]);
        return scratch;
    }
    return Trim(fields[dateColumn ? *dateColumn : *timeColumn]);
}

void RowReader::MarkTakenOff(std::size_t line)
{
    // The exchange sets the flag and returns its old value, so a second marked row finds it true
    // and adds no note.
    if (!std::exchange(m_byteOrderMarkNoted, true))
        m_notes.push_back(At(m_layout.source, line) +
                          ": the row starts with a byte-order mark, as where one file is joined after another; the "
                          "mark is no data and is taken off, here and on any later row that starts with one");
}

// ReadTime may call this twice for a row: before the time is read, with `read` false, when only a
// day-first date has an effect that lasts, and again after, with the outcome. A date without two
// such fields tells nothing and leaves the state as it was.
void RowReader::TellDayMonth(std::string_view timeText, std::size_t line, bool read)
{
    const auto f = TwoWayFields(timeText);
    if (!f)
        return;
    // A number above 12 cannot be a month. 13/02 is day only, 02/13 is month only, and 03/04 is
    // neither, so it could be read both ways.
    const bool dayOnly = f->first > 12 && f->second <= 12;
    const bool monthOnly = f->second > 12 && f->first <= 12;
    const std::string& source = m_layout.source;
    if (m_dayMonthTold == Told::No) {
        m_dayMonthLine = line;
        m_dayMonthText.assign(timeText);
        if (dayOnly) {
            m_dayMonth = DayMonth::DayFirst;
            // The order is given to a BarTimeReader when it is made, so changing it means making a
            // new one. That loses the serial-day setting, which has to be turned on again below.
            m_times = BarTimeReader(m_dateFormat, DayMonth::DayFirst, m_zone);
            if (MayHoldSerialDays(m_layout))
                m_times.ReadSerialDays();
            // Read here for the format's name alone, which the note shows; ReadTime reads the same
            // text again for the row's own time.
            if (m_times.Read(timeText))
                m_dayMonthFormat = m_times.LastFormat();
            m_notes.push_back(source + ": the dates are read day first, as line " + std::to_string(line) + "'s " +
                              Shown(timeText) + " can only be (" + DateFormatOption(m_dayMonthFormat) + ")");
            m_dayMonthTold = Told::ByValue;
            return;
        }
        // Ends the call made before the time is read, and also the one for a date that did not
        // read: neither may settle the order, so the state stays at No.
        if (!read)
            return;
        m_dayMonthFormat = m_times.LastFormat();
        if (monthOnly) {
            m_dayMonthTold = Told::ByValue;
            return;
        }
        // A date such as 03/04 was read month first without proof. Guessed keeps ReadTime calling
        // here on later rows, until one confirms the guess or contradicts it.
        m_dayMonthTold = Told::Guessed;
        m_notes.push_back(source + ": the dates read two ways, month first or day first (" + Shown(timeText) +
                          " on line " + std::to_string(line) +
                          "), and no date before it tells which: read month first; if "
                          "the day comes first, give " +
                          DateFormatOption(SwappedDayMonth(m_dayMonthFormat)));
        return;
    }
    // Rows already handed out were read month first and cannot be taken back, so 13/04 after a
    // guessed 03/04 ends the reading. ReadTime calls this before Unreadable, so the user gets this
    // message, with the format to give, and not a plain failure to read.
    if (m_dayMonthTold == Told::Guessed && dayOnly)
        throw InputError(source, line,
                         "the date " + Shown(timeText) + " can only be read day first, but the dates before it were "
                         "read month first (line " + std::to_string(m_dayMonthLine) + "'s " + Shown(m_dayMonthText) +
                         " reads either way): read the file day first: give " +
                         DateFormatOption(SwappedDayMonth(m_dayMonthFormat)));
    // A date such as 04/13 proves the guess right. From here ReadTime no longer calls this method,
    // and a later date that does not read month first is left to Unreadable.
    if (m_dayMonthTold == Told::Guessed && monthOnly)
        m_dayMonthTold = Told::ByValue;
}

namespace {

// A currency sign or code before or after a price ("$183.58", "183.58 €",
// "USD 183.58"): the price without it, and the currency; nothing else.
std::string_view WithoutCurrency(std::string_view field, std::string_view& currency)
{
    field = Trim(field);
    // "US$" must come before "$": for "183.58US$" the shorter sign would match the end first and
    // leave "183.58US", which is no number. The size test passes over a field that is nothing but
    // a sign. `currency` views a string literal and so stays valid after the return; the price
    // views the caller's field.
    for (const char* c : {"US$", "$", "\u20AC", "\u00A3", "\u00A5", "USD", "EUR", "GBP", "JPY", "CHF", "CAD", "AUD"}) {
        const std::string_view sign(c);
        if (field.size() > sign.size() && field.substr(0, sign.size()) == sign) {
            currency = sign;
            return Trim(field.substr(sign.size()));
        }
        if (field.size() > sign.size() && field.substr(field.size() - sign.size()) == sign) {
            currency = sign;
            return Trim(field.substr(0, field.size() - sign.size()));
        }
    }
    return {};
}

} // namespace

// The number is read before anything is remembered, so text that merely starts or ends like a
// currency does not set the file's currency. On success `numbers` still holds the state of this
// last read, which OtherReading asks about through Guessed.
bool RowReader::TakeCurrency(std::string_view field, double& value, NumberReader& numbers, std::size_t line)
{
    std::string_view currency;
    const std::string_view bare = WithoutCurrency(field, currency);
    if (currency.empty() || bare.empty() || numbers.Read(bare, value) != Reading::Finite)
        return false;
    const std::string& source = m_layout.source;
    // The first currency found holds for the rest of the file. Signs are compared as spelled, so
    // "$" followed later by "USD" or "US$" counts as a mix and is refused. A price without a sign
    // does not come here and is accepted beside those that have one.
    if (m_currency.empty()) {
        m_currency.assign(currency);
        m_currencyLine = line;
        m_notes.push_back(At(source, line) + ": the prices carry a currency, '" + m_currency + "' (" + Shown(field) +
                          "): it is taken off each price that has it");
    } else if (m_currency != currency) {
        throw InputError(source, line,
                         Shown(field) + " is in '" + std::string(currency) + "' where the prices from line " +
                             std::to_string(m_currencyLine) + " are in '" + m_currency +
                             "': plugin-host does not mix currencies");
    }
    return true;
}

namespace {

// The command that reads `source` as `given` says, with the decimal mark
// `mark` ("--decimal-comma", "--decimal-point", or "" for none) in place of
// the one given.
std::string WithMark(const std::string& source, PriceTableOptions given, const std::string& mark)
{
    // `given` is a copy, so m_options keeps what the user gave. Both marks are cleared so that the
    // command does not carry the old mark beside the new one.
    given.decimalComma = given.decimalPoint = false;
    return Command(source, given, mark);
}

} // namespace

// Runs before any price of the row is read, so a point in a later column helps an earlier one:
// with Open "1,234" and Close "1250.75", the Close settles that the comma in Open groups
// thousands. Only a point is learned this way; a comma leaves the mark unknown.
void RowReader::LearnMark(const std::vector<std::string_view>& fields, std::size_t line)
{
    for (Column c : kPrices)
        if (const auto& col = m_layout.columns[static_cast<std::size_t>(c)]) {
            const std::string_view field = Trim(fields[*col]);
            if (MarkOf(field) == Mark::Point) {
                m_mark = Mark::Point;
                // A line other than 0 also tells that the mark was learned from a price and not
                // given as an option; NoteGuess and NumberError choose their wording by it.
                m_markLine = line;
                m_markText.assign(field);
                return;
            }
        }
}

void RowReader::NoteGuess(std::string_view field, double value, std::size_t line)
{
    // A three-decimal "1.234" in a comma-delimited file is no guess worth a
    // word: such a file writes a decimal point unless its prices say not.
    const bool comma = field.find(',') != std::string_view::npos;
    // One note for the whole file is enough, as the command it names changes the reading of every
    // price.
    if (m_markNoted || (!comma && m_layout.delimiter == ','))
        return;
    if (m_markLine != 0) {
        // Read by the point a price before showed: told once where a comma
        // that could have been the mark is taken as grouping.
        if (!comma || m_layout.delimiter == ',' || MarkOf(field) != Mark::Either)
            return;
        m_markNoted = true;
        m_notes.push_back(At(m_layout.source, line) + ": the price " + Shown(field) + " is read as " + Number(value) +
                          ", the comma grouping thousands, as line " + std::to_string(m_markLine) + "'s " +
                          Shown(m_markText) + " shows the decimal point");
        return;
    }
    // Reached while no price has shown the mark. In a semicolon-delimited file "1.234" is kept as
    // 1.234 and the note offers --decimal-comma, under which the point would group thousands.
    m_markNoted = true;
    m_notes.push_back(At(m_layout.source, line) + ": the price " + Shown(field) +
                      " reads two ways, and no price before it tells which: read as " + Number(value) +
                      (comma ? ", the comma grouping thousands, as a comma-delimited file writes them"
                             : ", a decimal point") +
                      "; if the " + (comma ? "comma is the decimal mark" : "point groups thousands") +
                      ", give --decimal-comma: " + WithMark(m_layout.source, m_options, "--decimal-comma"));
}

// `what` already names the column and shows the field. Each case ends in a throw, the default too,
// which the [[noreturn]] in the declaration depends on.
void RowReader::NumberError(Reading reading, const std::string& what, std::size_t line) const
{
    const std::string& source = m_layout.source;
    switch (reading) {
    case Reading::Ambiguous:
        throw InputError(source, line,
                         what + " reads two ways: a thousands separator or a decimal comma; give --decimal-comma if "
                                "the comma is the decimal mark: " +
                             WithMark(source, m_options, "--decimal-comma") +
                             "; give --decimal-point if it groups thousands: " +
                             WithMark(source, m_options, "--decimal-point") +
                             " (no price before it tells which, and plugin-host does not guess)");
    case Reading::WantsDecimalComma:
        throw InputError(source, line,
                         what + " is not a number; it reads with a decimal comma: give --decimal-comma: " +
                             WithMark(source, m_options, "--decimal-comma"));
    case Reading::WantsDecimalPoint:
        throw InputError(source, line,
                         what + " is not a number with a decimal comma; it reads with a decimal point: leave out "
                                "--decimal-comma: " +
                             WithMark(source, m_options, ""));
    case Reading::MixedMarks:
        // Without a line the point came from --decimal-point, so the cure is to change the option.
        // With one, an earlier price showed the point, and no single option would suit both
        // prices.
        if (m_markLine == 0)
            throw InputError(source, line,
                             what + " reads with a decimal comma, not a decimal point as --decimal-point says: give "
                                    "--decimal-comma in its place: " +
                                 WithMark(source, m_options, "--decimal-comma"));
        throw InputError(source, line,
                         what + " reads with a decimal comma, but line " + std::to_string(m_markLine) + "'s " +
                             Shown(m_markText) +
                             " has a decimal point: the prices mix decimal marks, which plugin-host does not guess "
                             "between");
    default:
        throw InputError(source, line, what + " is not a number");
    }
}

// Uses what the last m_times.Read left behind, so it must follow that call with the same text. The
// causes are tried from the most exact to the most general: the time reader's own problem, a
// two-digit year, a date of the other order, a column chosen by its content, and last any other
// text.
void RowReader::Unreadable(std::string_view timeText, std::size_t line) const
{
    const std::string& source = m_layout.source;
    if (!m_times.Problem().empty())
        throw InputError(source, line, m_times.Problem());
    if (!m_times.TwoDigitYearFormat().empty())
        throw InputError(source, line,
                         "the date " + Shown(timeText) +
                             " has a two-digit year, whose century would be a guess; to read 00-68 as "
                             "2000-2068 and 69-99 as 1969-1999, give --date-format " +
                             ShellWord(m_times.TwoDigitYearFormat()) + " (its fields in your file's order)");
    // A date of two readings that the reading taken does not read.
    if (m_dateFormat.empty() && m_dayMonthTold != Told::No && !m_dayMonthFormat.empty() && TwoWayFields(timeText)) {
        const bool dayFirst = m_dayMonth == DayMonth::DayFirst;
        const std::string why = m_dayMonthLine != 0 ? " as line " + std::to_string(m_dayMonthLine) + "'s " +
                                                          Shown(m_dayMonthText) + " tells"
                                                    : std::string(" as the rows' order tells");
        // A fresh reader with the opposite order tries the text, only to tell whether the column
        // mixes both orders or the date reads in neither. The row's own reader is left untouched.
        const bool other = BarTimeReader({}, dayFirst ? DayMonth::MonthFirst : DayMonth::DayFirst).Read(timeText).has_value();
        throw InputError(source, line,
                         "cannot read the date " + Shown(timeText) + (dayFirst ? " day first" : " month first") + " (" +
                             DateFormatOption(m_dayMonthFormat) + "), the reading of the column" + why +
                             (other ? std::string("; it reads only ") + (dayFirst ? "month" : "day") +
                                          " first: the column holds dates of both orders, which plugin-host does "
                                          "not guess between"
                                    : std::string("; it reads neither way")));
    }
    const PriceLayout& t = m_layout;
    if (t.timeByContent) {
        // A layout that found the times by content must have put them in the Date column, which is
        // used here without a check. The message counts columns from 1, hence the added one.
        const std::size_t column = *t.columns[static_cast<std::size_t>(Column::Date)];
        throw InputError(source, line,
                         "cannot read the date " + Shown(timeText) + " in column " + std::to_string(column + 1) + " (" +
                             Shown(t.header[column]) +
                             "), taken as the bars' times as its first row reads as one; give its form with "
                             "--date-format, or the column of the times with --column date=N");
    }
    throw InputError(source, line,
                     "cannot read the date " + Shown(timeText) +
                         (m_dateFormat.empty() ? std::string(" (give its form with --date-format)")
                                               : " as " + m_dateFormat));
}

// The rest of the reader indexes fields by the layout's columns without checking bounds, so this
// must come first for each row. An unquoted 17,5 in a comma-delimited file splits into two fields
// and makes the row one too long, which the added hint explains.
void RowReader::CheckFieldCount(const std::vector<std::string_view>& fields, std::size_t line) const
{
    const PriceLayout& t = m_layout;
    if (fields.size() != t.header.size())
        throw InputError(t.source, line,
                         (fields.size() < t.header.size() ? "too few fields: " : "too many fields: ") +
                             std::to_string(fields.size()) +
                             (t.headerRows == 0 ? " where the first row has " : " where the header has ") +
                             std::to_string(t.header.size()) +
                             (fields.size() > t.header.size() && t.decimalComma && t.delimiter == ','
                                  ? std::string(" (in a comma-delimited file, a price with a decimal comma must be "
                                                "quoted: \"17,5\")")
                                  : std::string()));
}

// May be called before Read, so it makes its own field count check, though only when there is a
// column to look up. The result points into `fields` and lives no longer than they do.
std::string_view RowReader::Symbol(const std::vector<std::string_view>& fields, std::size_t line) const
{
    const auto& col = m_layout.columns[static_cast<std::size_t>(Column::Symbol)];
    if (!col)
        return {};
    CheckFieldCount(fields, line);
    return Trim(fields[*col]);
}

// Each kind of event has its own flag, so a file with both a leap second and a repeated hour gets
// one note for each. The instant shown is that of the last read, so this must run before another
// time is read.
void RowReader::NoteTimeEvent(std::string_view timeText, std::size_t line)
{
    const std::string& source = m_layout.source;
    switch (m_times.LastEvent()) {
    case BarTimeReader::Event::None:
        break;
    case BarTimeReader::Event::LeapSecond:
        // The cut at 11 drops the date and the separator after it, leaving the time of day; the
        // notes below keep the first 19 characters, the date and the time to whole seconds.
        if (!std::exchange(m_leapNoted, true))
            m_notes.push_back(At(source, line) + ": the leap second " + Shown(timeText) + " is read as " +
                              FormatInstant(m_times.Instant()).substr(11) +
                              ", the last instant of its minute (a bar's time has no 61st second)");
        break;
    case BarTimeReader::Event::SecondPass:
        if (!std::exchange(m_passNoted, true))
            m_notes.push_back(At(source, line) + ": " + Shown(timeText) +
                              " falls in the hour the clocks repeat as they go back; as the rows run, it is "
                              "read as that hour's second pass, the later one (" +
                              FormatInstant(m_times.Instant()).substr(0, 19) + " UTC)");
        break;
    case BarTimeReader::Event::SerialDay:
        if (!std::exchange(m_serialNoted, true))
            m_notes.push_back(At(source, line) + ": " + Shown(timeText) + " is read as a spreadsheet's serial day, " +
                              FormatInstant(m_times.Instant()).substr(0, 19) + " (days since 1899-12-30)");
        break;
    }
}

// Inline: called once a row, from Read alone.
inline void RowReader::ReadTime(const std::vector<std::string_view>& fields, std::size_t line, PriceRow& row)
{
    // One column is read where it lies; a date and a time are joined.
    const std::string_view timeText = TimeTextOf(m_layout, fields, m_timeText);
    m_timeView = timeText;
    // Must come before the read, as it may replace m_times with a day-first reader. Were it left
    // until after, a file opening with 13/02 would fail on that row.
    if (m_dayMonthTold == Told::No)
        TellDayMonth(timeText, line, false); // a first two-way date that only reads day first
    const auto time = m_times.Read(timeText);
    // Skipped when the call above has just settled the order; otherwise the outcome of the read
    // decides whether this date may count.
    if (m_dayMonthTold != Told::ByValue)
        TellDayMonth(timeText, line, time.has_value());
    // Unreadable does not return, so `*time` below always holds a value.
    if (!time)
        Unreadable(timeText, line);
    if (m_times.LastEvent() != BarTimeReader::Event::None)
        NoteTimeEvent(timeText, line);
    row.bar.m_dateTime = *time;
    row.instant = m_times.Instant();
    row.asWritten = !m_zone && !m_times.LastHadOffset();
}

void RowReader::OtherReading(Column c, std::string_view field, Reading reading, NumberReader& numbers,
                             double& target, std::size_t line)
{
    const std::string& source = m_layout.source;
    const auto what = [&] { return std::string(ColumnName(c)) + " " + Shown(field); };
    switch (reading) {
    case Reading::NotANumber:
        // A field with a currency does not read as a number at first, so only this case tries
        // again without the sign. The other readings already know what is wrong and go straight to
        // their error.
        if (TakeCurrency(field, target, numbers, line)) {
            if (numbers.Guessed())
                NoteGuess(Trim(field), target, line);
            return;
        }
        throw InputError(source, line, what() + " is not a number");
    case Reading::NotFinite:
        throw InputError(source, line, what() + " is not a finite number");
    default:
        NumberError(reading, what(), line);
    }
}

void RowReader::ReadPrices(const std::vector<std::string_view>& fields, std::size_t line, bool partial,
                           CBarRecord& bar)
{
    const PriceLayout& t = m_layout;
    // Has to come before `numbers` is made, since that takes the mark as it stands now. Once a
    // mark is known, this search is over for the rest of the file.
    if (m_mark == Mark::None)
        LearnMark(fields, line);
    NumberReader numbers(m_mark, t.delimiter, m_number);
    // Whether a price read by the point shown before may still be told of.
    const bool tellMark = m_markLine != 0 && !m_markNoted && t.delimiter != ',';
    // Indexed by the value of Column, so the places must follow that enum; a changed order there
    // would put prices into the wrong members without an error. The null places belong to columns
    // that are no price, which the loop over kPrices does not ask for.
    double* targets[kColumnCount] = {nullptr, nullptr, &bar.m_open, &bar.m_high, &bar.m_low, &bar.m_close, nullptr, nullptr};
    for (Column c : kPrices) {
        const auto& col = t.columns[static_cast<std::size_t>(c)];
        if (!col)
            continue;
        const std::string_view field = fields[*col];
        // A row with some prices must have one in each price column, or the bar would keep a value
        // that was never read.
        if (partial && IsMissing(field))
            throw InputError(t.source, line,
                             std::string(ColumnName(c)) + " " + Shown(field) +
                                 " is missing where the row has other prices (a row without data must leave every "
                                 "price empty or null)");
        double& target = *targets[static_cast<std::size_t>(c)];
        // The number goes straight into the bar. `tellMark` is worked out once for the row and
        // stays true after the note is made; NoteGuess itself then stops a second one.
        if (const Reading reading = numbers.Read(field, target); reading != Reading::Finite)
            OtherReading(c, field, reading, numbers, target, line);
        else if (numbers.Guessed() || tellMark) [[unlikely]]
            NoteGuess(Trim(field), target, line);
    }
    // Volume is not read by the study: an unreadable one is no error.
    if (const auto& col = t.columns[static_cast<std::size_t>(Column::Volume)]) {
        double volume = 0.0;
        bar.m_volume = numbers.Read(fields[*col], volume) == Reading::Finite ? volume : 0.0;
    }
}

void RowReader::AssumedOrderError(const CBarRecord& bar, std::size_t line) const
{
    // The names in the order this row's prices fit: High where the
    // largest is, Low where the smallest, Open and Close in the others.
    const PriceLayout& t = m_layout;
    // The layout must have a column for each of the four prices, as the names are put in place
    // without a check.
    const Column roles[] = {Column::Open, Column::High, Column::Low, Column::Close};
    const double values[] = {bar.m_open, bar.m_high, bar.m_low, bar.m_close};
    std::size_t high = 0, low = 0;
    for (std::size_t k = 1; k < 4; ++k) {
        // Strict comparisons, so among equal prices the first one keeps the role.
        high = values[k] > values[high] ? k : high;
        low = values[k] < values[low] ? k : low;
    }
    std::vector<std::string> names = t.header;
    const char* others[] = {"Open", "Close"};
    // For the prices 10, 9, 12, 11 the largest is the third and the smallest the second, so the
    // names become Open, Low, High, Close. Two names are then left for two places; the cap on
    // `other` would matter only for four equal prices, which CheckPrices does not send here.
    for (std::size_t k = 0, other = 0; k < 4; ++k)
        names[*t.columns[static_cast<std::size_t>(roles[k])]] =
            k == high ? "High" : k == low && low != high ? "Low" : others[std::min<std::size_t>(other++, 1)];
    throw InputError(t.source, line,
                     "the prices " + Number(bar.m_open) + ", " + Number(bar.m_high) + ", " + Number(bar.m_low) +
                         ", " + Number(bar.m_close) +
                         " are not open, high, low, close (the high the largest, the low the smallest), the "
                         "order taken for a file without a header row: its columns are in another order; name "
                         "them in the order this row's prices fit: " +
                         Command(t.source, "--header " + Joined(names)));
}

void RowReader::CheckPrices(const CBarRecord& bar, std::size_t line, std::vector<std::string>& warnings) const
{
    const PriceLayout& t = m_layout;
    const std::string& source = t.source;
    // Stricter than for a file with a header: there an Open above High is only a warning, while
    // here it shows that the assumed order of columns is wrong. It comes before the test of High
    // against Low, so that the user gets the message about the order.
    if (t.assumedOrder && (bar.m_high < std::max({bar.m_open, bar.m_low, bar.m_close}) ||
                           bar.m_low > std::min({bar.m_open, bar.m_high, bar.m_close})))
        AssumedOrderError(bar, line);
    // Equal High and Low pass, as in a bar whose price did not move.
    if (bar.m_high < bar.m_low)
        throw InputError(source, line, "High " + Number(bar.m_high) + " is below Low " + Number(bar.m_low));
    for (Column c : {Column::Open, Column::Close}) {
        if (!t.Has(c))
            continue;
        const double v = c == Column::Open ? bar.m_open : bar.m_close;
        if (v < bar.m_low || v > bar.m_high)
            warnings.push_back(At(source, line) + ": " + ColumnName(c) + " " + Number(v) + " lies outside High-Low " +
                               Number(bar.m_low) + ".." + Number(bar.m_high) + " (the study reads only High and Low)");
    }
}

// The symbol in the result is a view into `fields`, so the row must be used or copied while they
// last. `warnings` is only added to.
PriceRow RowReader::Read(const std::vector<std::string_view>& fields, std::size_t line, std::vector<std::string>& warnings)
{
    const PriceLayout& t = m_layout;
    CheckFieldCount(fields, line);
    PriceRow row;
    CBarRecord& bar = row.bar;
    if (const auto& col = t.columns[static_cast<std::size_t>(Column::Symbol)]) {
        row.symbol = Trim(fields[*col]);
        if (row.symbol.empty())
            throw InputError(t.source, line, "the Symbol field is empty");
    }
    // The time is read before the prices are looked at, so a row without data still has its time,
    // and a bad date in such a row is still an error.
    if (t.timed)
        ReadTime(fields, line, row);

    // A row whose prices are all missing is a day without data; one with
    // only some missing is broken.
    std::size_t present = 0;
    std::size_t priced = 0;
    for (Column c : kPrices)
        if (const auto& col = t.columns[static_cast<std::size_t>(c)]) {
            ++priced;
            present += IsMissing(fields[*col]) ? 0u : 1u;
        }
    row.hasBar = present > 0;
    // The symbol and time are filled in but the prices are not, so callers must look at hasBar
    // before they use the bar.
    if (!row.hasBar)
        return row;

    // With four price columns and three fields filled, 3 < 4 marks the row as partial and
    // ReadPrices throws at the empty one. When the counts are equal it need not test for missing
    // fields.
    ReadPrices(fields, line, present < priced, bar);
    CheckPrices(bar, line, warnings);
    // The study reads High and Low alone; a missing Open or Close is
    // their middle.
    if (!t.Has(Column::Open))
        bar.m_open = std::midpoint(bar.m_low, bar.m_high);
    // This is for a column the file does not have; an empty field among other prices was refused
    // above. Low 10 and High 12 give 11, and std::midpoint does not overflow where adding two very
    // large prices would.
    if (!t.Has(Column::Close))
        bar.m_close = std::midpoint(bar.m_low, bar.m_high);
    return row;
}
