/*
 * Turns a header row into a PriceLayout that says which column holds each role, or throws an
 * InputError whose text tells the user what to type. LayoutOfHeader runs the steps in a fixed
 * order: ticker choice, columns named by option, recognised names, single letters, close aliases,
 * then the check for High and Low. The steps share two flags per column: `usable`, whether the
 * column may be matched by name at all, and `taken`, whether a role already has it. Each step
 * fills only what the earlier ones left open, so reordering them changes which column wins.
 * NamesAColumn stands apart and tells whether a row's fields hold a column name.
 */
#include "runner/input/rows/layout/HeaderLayout.h"

#include "runner/input/rows/fields/Columns.h"
#include "runner/input/rows/MessageParts.h"
#include "runner/text/Error.h"
#include "runner/text/Text.h"

#include <algorithm>
#include <utility>

namespace {

// A tab is spelled out because between quotes it would look like blank space in a message.
std::string DelimiterName(char d)
{
    return d == '\t' ? std::string("tab") : "'" + std::string(1, d) + "'";
}

// "found columns 'a', 'b' (read with delimiter ','; the line also holds ';')".
std::string FoundColumns(const std::vector<std::string>& header, std::string_view headerLine, char delimiter)
{
    std::string found = "found ";
    found += header.size() == 1 ? "one column: " : std::to_string(header.size()) + " columns: ";
    found += ShownFields(header);
    found += " (read with delimiter " + DelimiterName(delimiter);
    // Only the first other delimiter found, in this list's order, is suggested, so the message
    // offers one thing to try.
    for (char other : {',', ';', '\t', '|'})
        if (other != delimiter && headerLine.find(other) != std::string_view::npos) {
            found += "; the header also holds " + DelimiterName(other) + ": try --delimiter " +
                     (other == '\t' ? std::string("tab") : "'" + std::string(1, other) + "'");
            break;
        }
    return found + ")";
}

// The edit distance between two keys, in bytes.
std::size_t Distance(const std::string& a, const std::string& b)
{
    // One row of the usual edit-distance table is enough: before each pass over `a`, row[j] is the
    // distance between the bytes of `a` read so far and the first j bytes of `b`. It starts as j,
    // the cost of inserting j bytes.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // `diagonal` keeps the previous row's value at j - 1, which the inner loop has already
        // overwritten. "hgh" against "high" gives 1, for the one missing byte.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// "--column high=NAME --column low=NAME" for the High and Low the header
// lacks: each the free column whose name is nearest one of the role's known
// names (a name that holds one counts as nearest), the leftmost on a tie.
std::string LikeliestColumns(const PriceLayout& t, const std::vector<bool>& usable, std::vector<bool> taken)
{
    // `taken` is a copy, so the picks made here stay a suggestion and do not reach the caller's
    // flags.
    std::string given;
    for (Column role : {Column::High, Column::Low}) {
        if (t.Has(role))
            continue;
        const std::vector<std::string> names = KnownNames(role);
        std::optional<std::size_t> best;
        std::size_t bestScore = 0;
        for (std::size_t i = 0; i < t.header.size(); ++i) {
            // A column another role is known by is no candidate (a Close
            // left over is no High).
            if (!usable[i] || taken[i] || RoleOfHeader(t.header[i]) || IsCloseAlias(t.header[i]))
                continue;
            const std::string key = NameKey(t.header[i]);
            // The largest size_t stands for no score yet, so the first name compared replaces it.
            // With "high" among the names, a key "dayhigh" scores 0 because it holds the name, and
            // "hgh" scores 1.
            std::size_t score = std::string::npos;
            for (const std::string& name : names)
                score = std::min(score, key.find(name) != std::string::npos ? 0 : Distance(key, name));
            if (!best || score < bestScore) {
                best = i;
                bestScore = score;
            }
        }
        const std::string option = RoleOption(static_cast<std::size_t>(role));
        // All or nothing: a command that named only one of two missing roles would fail again when
        // run, so a High already found is dropped too.
        if (!best)
            return {};
        // Marked so that the search for Low cannot suggest the column just given to High.
        taken[*best] = true;
        given += (given.empty() ? "" : " ") + option + ColumnArgument(t.header[*best], *best);
    }
    return given;
}

// "; name the columns: plugin-host --column high=... FILE" where each
// missing role has a candidate and no other delimiter in the header says
// the columns were split wrong; empty otherwise.
std::string NameThem(const PriceLayout& t, const std::vector<bool>& usable, const std::vector<bool>& taken,
                     std::string_view headerLine)
{
    // In this case FoundColumns has already suggested another --delimiter, and naming columns of a
    // wrongly split header would mislead.
    for (char other : {',', ';', '\t', '|'})
        if (other != t.delimiter && headerLine.find(other) != std::string_view::npos)
            return {};
    const std::string given = LikeliestColumns(t, usable, taken);
    return given.empty() ? std::string() : "; name the columns: " + Command(t.source, given);
}

// A three-row header: the columns of the ticker chosen (by --symbol, or
// the one the header names) are the usable ones; the layout names it.
void ChooseTicker(PriceLayout& t, std::vector<bool>& usable, const std::vector<std::string>& tickers, std::size_t line,
                  const PriceTableOptions& options)
{
    // `tickers` runs parallel to the header and needs an entry for each of its columns. Errors
    // about it are reported at line + 1, the row below the one that `line` gives.
    const std::string& source = t.source;
    const std::size_t n = t.header.size();
    // Trimmed tickers in the order they first appear, compared with case. The first is the default
    // when it is the only one, and the example in the message when there are more.
    std::vector<std::string> distinct;
    for (const std::string& ticker : tickers)
        if (!Trim(ticker).empty() &&
            std::find(distinct.begin(), distinct.end(), std::string(Trim(ticker))) == distinct.end())
            distinct.emplace_back(Trim(ticker));
    if (distinct.empty())
        throw InputError(source, line + 1, "the Ticker row of the header names no ticker");
    std::string chosen = distinct[0];
    if (options.symbol) {
        const auto it = std::find_if(distinct.begin(), distinct.end(),
                                     [&](const std::string& d) { return SameIgnoringCase(d, *options.symbol); });
        if (it == distinct.end())
            throw InputError(source, line + 1,
                             "no column of the ticker '" + *options.symbol + "' (--symbol); the header names " +
                                 Joined(distinct, ", "));
        // Takes the header's spelling, not the option's: --symbol aapl chooses "AAPL", and that
        // spelling is what the layout keeps.
        chosen = *it;
    } else if (distinct.size() > 1) {
        // Without --symbol, several tickers are refused rather than the first one taken, since the
        // choice decides which prices are read.
        throw InputError(source, line + 1,
                         "the header names " + std::to_string(distinct.size()) + " tickers (" +
                             Joined(distinct, ", ") + "), each with its own columns; choose one: " +
                             Command(source, "--symbol " + ShellWord(distinct[0])));
    }
    for (std::size_t i = 0; i < n; ++i)
        usable[i] = Trim(tickers[i]).empty() || tickers[i] == chosen;
    t.ticker = chosen;
}

// Columns named outright (--column ROLE=NAME or =N) win.
void TakeNamedColumns(PriceLayout& t, const std::vector<bool>& usable, std::vector<bool>& taken, std::size_t line,
                      std::string_view headerText, const PriceTableOptions& options)
{
    const std::string& source = t.source;
    const std::size_t n = t.header.size();
    // `role` is the numeric value of a Column, the index that options.named and t.columns share; a
    // reordered enum must keep both in step.
    for (std::size_t role = 0; role < kColumnCount; ++role) {
        if (!options.named[role])
            continue;
        const std::string given(Trim(*options.named[role]));
        // Digits alone are a position, even where a column has those digits for its name.
        // Positions count from 1, so "2" gives index 1, and 0 is refused before the subtraction,
        // which would wrap around.
        if (const auto position = Position(given)) {
            if (*position == 0 || *position > n)
                throw InputError(source, line,
                                 RoleOption(role) + given + ": there is no column " + given + "; the file has " +
                                     std::to_string(n) + (n == 1 ? " column" : " columns"));
            t.columns[role] = *position - 1;
            taken[*position - 1] = true;
            continue;
        }
        // The name as written; failing that, as recognition reads names
        // ("HIGH" for "<HIGH>").
        std::vector<std::size_t> matches;
        // An exact name goes first so that it can settle a near tie: with columns "High" and
        // "<HIGH>", the option high=High matches just the first, although both normalise to
        // "high".
        for (std::size_t i = 0; i < n; ++i)
            if (usable[i] && SameIgnoringCase(Trim(t.header[i]), given))
                matches.push_back(i);
        if (matches.empty())
            for (std::size_t i = 0; i < n; ++i)
                if (usable[i] && NormalisedHeader(t.header[i]) == NormalisedHeader(given))
                    matches.push_back(i);
        // A name that fits several columns is refused, not resolved to the leftmost; a position is
        // the one way to tell them apart.
        if (matches.size() > 1)
            throw InputError(source, line,
                             "more than one column is named '" + given + "' (columns " +
                                 std::to_string(matches[0] + 1) + " and " + std::to_string(matches[1] + 1) +
                                 "); take one by its position: " + RoleOption(role) + std::to_string(matches[0] + 1));
        if (matches.empty())
            throw InputError(source, line,
                             std::string("no column named '") + given + "' for " +
                                 ColumnName(static_cast<Column>(role)) + "; " +
                                 FoundColumns(t.header, headerText, t.delimiter));
        // `taken` is not asked here, only set: two options may give one column to two roles, while
        // the later steps leave it alone.
        t.columns[role] = matches[0];
        taken[matches[0]] = true;
    }
}

// The rest are recognised by their names; a role named twice is refused.
void TakeRecognisedColumns(PriceLayout& t, const std::vector<bool>& usable, std::vector<bool>& taken, std::size_t line,
                           const PriceTableOptions& options)
{
    const std::string& source = t.source;
    const std::size_t n = t.header.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto role = RoleOfHeader(t.header[i]);
        // Skipping unusable columns also keeps another ticker's High from counting as a duplicate.
        if (!role || !usable[i] || taken[i])
            continue;
        const auto r = static_cast<std::size_t>(*role);
        // An option settles its role, so a column that merely has the role's usual name stays free
        // and is no duplicate.
        if (options.named[r])
            continue;
        // Roles named by option were skipped above, so a role filled here was filled by an earlier
        // turn of this loop. "High" in column 2 and "PX_HIGH" in column 5 are refused, with
        // --column high=2 suggested.
        if (t.columns[r])
            throw InputError(source, line,
                             std::string("duplicate ") + ColumnName(*role) + " column: '" + t.header[*t.columns[r]] +
                                 "' (column " + std::to_string(*t.columns[r] + 1) + ") and '" + t.header[i] +
                                 "' (column " + std::to_string(i + 1) + "); take one by its position: " +
                                 RoleOption(r) + std::to_string(*t.columns[r] + 1));
        t.columns[r] = i;
        taken[i] = true;
    }
}

// O, H, L, C: letters name the prices only together.
void TakeLetters(PriceLayout& t, const std::vector<bool>& usable, std::vector<bool>& taken,
                 const PriceTableOptions& options)
{
    // Two passes, because the letters may stand in whatever order: the first notes what each free
    // column could be, and nothing is assigned until both an H and an L are known to be there.
    const std::size_t n = t.header.size();
    std::vector<std::optional<Column>> letters(n);
    bool high = false, low = false;
    for (std::size_t i = 0; i < n; ++i) {
        letters[i] = usable[i] && !taken[i] ? RoleOfLetter(t.header[i]) : std::nullopt;
        high = high || letters[i] == Column::High;
        low = low || letters[i] == Column::Low;
    }
    // If an earlier step has set High or Low, no letter is read at all. Otherwise a role already
    // filled, or named by option, is kept, and of a repeated letter the leftmost column wins.
    if (high && low && !t.Has(Column::High) && !t.Has(Column::Low))
        for (std::size_t i = 0; i < n; ++i)
            if (const auto role = letters[i]; role && !t.columns[static_cast<std::size_t>(*role)] &&
                                              !options.named[static_cast<std::size_t>(*role)]) {
                t.columns[static_cast<std::size_t>(*role)] = i;
                taken[i] = true;
            }
}

// No Close column: a column known as the close (Price, Last, ...) is taken,
// with a note; two such are refused.
void TakeCloseAlias(PriceLayout& t, const std::vector<bool>& usable, const std::vector<bool>& taken, std::size_t line)
{
    // Finding no alias is no error: the close stays unset, as only High and Low are required.
    const std::string& source = t.source;
    const std::size_t n = t.header.size();
    if (!t.Has(Column::Close)) {
        std::vector<std::size_t> aliases;
        for (std::size_t i = 0; i < n; ++i)
            if (usable[i] && !taken[i] && IsCloseAlias(t.header[i]))
                aliases.push_back(i);
        const auto close = static_cast<std::size_t>(Column::Close);
        if (aliases.size() > 1)
            throw InputError(source, line,
                             "no Close column, and both '" + t.header[aliases[0]] + "' and '" + t.header[aliases[1]] +
                                 "' could be the close; take one by its position: " + RoleOption(close) +
                                 std::to_string(aliases[0] + 1));
        if (aliases.size() == 1) {
            // `taken` needs no update: no later step assigns columns, and LikeliestColumns passes
            // over close aliases by their names.
            t.columns[close] = aliases[0];
            t.notes.push_back(source + ": no Close column; '" + t.header[aliases[0]] + "' is taken as the close");
        }
    }
}

// The study needs a High and a Low: the header lacking one is refused,
// naming the columns found and, where it can, the command that names them.
void RequireHighAndLow(const PriceLayout& t, const std::vector<bool>& usable, const std::vector<bool>& taken,
                       std::size_t line, std::string_view headerText)
{
    const std::string& source = t.source;
    const std::size_t n = t.header.size();
    // The first role missing throws, so the message opens with that one, but the advice after it
    // covers both when both are missing.
    for (Column required : {Column::High, Column::Low})
        if (!t.Has(required)) {
            std::string message = std::string("no ") + ColumnName(required) + " column in the header; " +
                                  FoundColumns(t.header, headerText, t.delimiter);
            // Columns split as meant, none of them named so: the command
            // with the likeliest free columns, or else the option that
            // names them, for every price the study lacks.
            if (const std::string command = NameThem(t, usable, taken, headerText); !command.empty()) {
                message += command;
            } else if (n > 1) {
                // Reached when no command could be suggested but the header did split into
                // columns; a single column gets no such advice. `lacking` serves both as the
                // separator test and as the choice between singular and plural: with both missing
                // the text is "--column high=NAME --column low=NAME".
                std::string named;
                std::size_t lacking = 0;
                for (Column role : {Column::High, Column::Low})
                    if (!t.Has(role))
                        named += (lacking++ ? " " : "") + RoleOption(static_cast<std::size_t>(role)) + "NAME";
                message += lacking == 1
                               ? "; name the column that holds it: " + named + " (a name above, or its position from 1)"
                               : "; name the columns that hold them: " + named + " (names above, or positions from 1)";
            }
            throw InputError(source, line, message);
        }
}

} // namespace

// `tickers` is null unless the header has a ticker row. The returned layout always has a High and
// a Low, since the last check throws otherwise.
PriceLayout LayoutOfHeader(std::vector<std::string> header, std::size_t line, std::string_view headerText,
                           const std::string& source, char delimiter, const PriceTableOptions& options,
                           const std::vector<std::string>* tickers)
{
    PriceLayout t;
    t.source = source;
    t.delimiter = delimiter;
    t.decimalComma = options.decimalComma;
    t.header = std::move(header);
    const std::size_t n = t.header.size();

    std::vector<bool> usable(n, true);
    if (tickers != nullptr)
        ChooseTicker(t, usable, *tickers, line, options);
    std::vector<bool> taken(n, false);
    // For "Date,Open,High,Low,Last" with no options, recognition takes the first four, the letters
    // find nothing to do, and "Last" becomes the close at index 4, with a note.
    TakeNamedColumns(t, usable, taken, line, headerText, options);
    TakeRecognisedColumns(t, usable, taken, line, options);
    TakeLetters(t, usable, taken, options);
    TakeCloseAlias(t, usable, taken, line);
    RequireHighAndLow(t, usable, taken, line, headerText);
    // Either column is enough to make the layout timed.
    t.timed = t.Has(Column::Date) || t.Has(Column::Time);
    return t;
}

// One matching field is enough. The names given by option are compared in the same two ways as in
// TakeNamedColumns, so a name that would be found there also counts here.
bool NamesAColumn(const std::vector<std::string_view>& fields, const PriceTableOptions& options)
{
    for (std::string_view f : fields) {
        if (RoleOfHeader(f) || IsCloseAlias(f))
            return true;
        // Positions are left out because they are no names: with --column high=2, a data row
        // holding the value 2 would otherwise pass for a header.
        for (const auto& named : options.named)
            if (named && !Position(*named) &&
                (SameIgnoringCase(Trim(f), Trim(*named)) || NormalisedHeader(f) == NormalisedHeader(*named)))
                return true;
    }
    return false;
}
