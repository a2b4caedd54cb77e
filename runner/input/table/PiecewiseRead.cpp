#include "runner/input/table/PiecewiseRead.h"

#include "runner/input/csv/Csv.h"
#include "runner/input/csv/Dialect.h"
#include "runner/input/rows/RowPath.h"
#include "runner/system/Cores.h"
#include "runner/system/ParallelFor.h"
#include "runner/text/Progress.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Line ends as CsvReader counts them in a text without quotes: LF, CRLF
// and a lone CR, one each.
std::size_t LineEnds(std::string_view text)
{
    // LFs eight bytes at a time: a byte of x is 0x80 where the word's byte
    // is an LF, 0 elsewhere (exact: no carry crosses a byte).
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kLf = 0x0A0A0A0A0A0A0A0AULL;
    std::size_t n = 0;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        const std::uint64_t y = word ^ kLf;
        n += static_cast<std::size_t>(std::popcount(~(((y & kLow7) + kLow7) | y | kLow7)));
    }
    n += static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), '\n'));
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while ((at = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(end - at)))) != nullptr) {
        ++at;
        if (at == end || *at != '\n')
            ++n;
    }
    return n;
}

} // namespace

// The first line start at or past `from` (a position past the text's first
// byte), or the text's size.
std::size_t LineStartFrom(std::string_view text, std::size_t from)
{
    for (std::size_t i = from - 1; i < text.size(); ++i) {
        if (text[i] == '\n')
            return i + 1;
        if (text[i] == '\r')
            return i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
    }
    return text.size();
}

template <class Count>
void PiecewiseRead::ReadPiece(PriceTable& t, Piece& p, const PriceTableOptions& options, std::vector<CBarRecord>& bars,
                              const std::atomic<bool>& failed, const Count& count)
{
    const PriceLayout& layout = t.layout;
    const std::string_view text = t.text;
    CsvReader reader(text.substr(p.begin, p.end - p.begin), layout.source, layout.delimiter, p.line);
    CsvRecord record;
    RowPath path(layout, options, RunMode::Batch, 0);
    // The piece's rows into its own part of the table's rows and bars; its
    // first and last timed rows kept for the joins.
    struct Part : RowSink {
        PriceTable& t;
        Piece& p;
        std::vector<CBarRecord>& bars;
        const RowReader& rows;
        std::size_t room;
        bool countDigits;

        void Take(const CsvRecord& r, std::size_t line, const PriceRow& row, RowOutcome outcome, std::uint32_t)
        {
            // Lines after the rows are rare: one reader keeps them.
            if (outcome == RowOutcome::After)
                throw std::runtime_error("read by one reader");
            if (t.layout.timed) {
                if (p.timed++ == 0) {
                    p.first = row;
                    p.firstText.assign(rows.TimeText());
                    p.firstLine = line;
                }
                p.last = row;
                p.lastLine = line;
            }
            if (p.rows >= room)
                throw std::length_error("row past the room made for it");
            t.m_rows[p.base + p.rows++] = PriceTable::Row(p.begin + r.begin, static_cast<std::uint32_t>(r.end - r.begin),
                                                          row.hasBar ? static_cast<std::uint32_t>(p.bars)
                                                                     : PriceTable::kNoBar);
            if (row.hasBar) {
                bars[p.base + p.bars++] = row.bar;
                if (countDigits)
                    TakeDigits(p.digits, t.layout, r, row.bar);
            }
        }
    } sink{{}, t, p, bars, path.Reader(), p.lines + (p.end == text.size() ? 1 : 0), options.countDigits};
    constexpr std::size_t kBatch = 4096;
    std::size_t uncounted = 0;
    while (reader.Next(record)) {
        path.Take(record, record.line, sink);
        if (++uncounted == kBatch) {
            count(uncounted);
            uncounted = 0;
            if (failed.load(std::memory_order_relaxed))
                return;
        }
    }
    count(uncounted);
    // What a piece's reader would tell the user, or read by the times
    // before it (an hour the clocks repeat), is one reader's to tell.
    if (!path.Reader().Notes().empty() || path.Reader().Times().MetRepeatedHour())
        throw std::runtime_error("read by one reader");
    p.order = path.Order(0);
    p.missing = path.Missing();
    p.warnings = std::move(path.Warnings());
    p.firstForm = path.Reader().Times().FirstForm();
    p.lastForm = path.Reader().Times().LastForm();
}

bool PiecewiseRead::SameForms(const std::vector<Piece>& pieces)
{
    // A reader tries first the time form that read the last time: each
    // piece's reader, starting from the first form, must have read its
    // first such time by the form one reader would have.
    std::size_t form = 0;
    for (const Piece& p : pieces) {
        if (!p.firstForm)
            continue;
        if (form > *p.firstForm)
            return false;
        form = p.lastForm;
    }
    return true;
}

bool PiecewiseRead::OrderAcross(const PriceTable& t, const std::vector<Piece>& pieces, TimeOrder& order)
{
    // Oldest first, or newest first throughout as the first step says:
    // each piece's own steps agree with it when the step into the piece
    // and the one from its first timed row to its last do.
    try {
        for (const Piece& p : pieces) {
            if (p.timed == 0)
                continue;
            if (!order.Started()) {
                order = p.order;
                continue;
            }
            order.Take(p.first, p.firstText, p.firstLine, RunMode::Batch, t.layout.source);
            if (p.timed > 1)
                order.Take(p.last, p.order.LastText(), p.lastLine, RunMode::Batch, t.layout.source);
        }
    } catch (...) {
        return false;
    }
    return true;
}

void PiecewiseRead::MoveUp(PriceTable& t, const std::vector<Piece>& pieces, unsigned threads, Result& result)
{
    // Where each piece's rows and bars go. A row for every line (no
    // blank lines) leaves them where they are, each piece's bar numbers
    // counted on on its own thread; else they move up, one piece after
    // another, each to where the one before it ended or lower.
    std::vector<std::size_t> rowsAt(pieces.size());
    std::vector<std::size_t> barsAt(pieces.size());
    std::size_t rows = 0;
    std::size_t bars = 0;
    bool inPlace = true;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        rowsAt[k] = rows;
        barsAt[k] = bars;
        inPlace = inPlace && rows == pieces[k].base;
        rows += pieces[k].rows;
        bars += pieces[k].bars;
    }
    const auto place = [&](std::size_t k) {
        const Piece& p = pieces[k];
        const auto shift = static_cast<std::uint32_t>(barsAt[k]);
        if (rowsAt[k] != p.base || shift != 0) {
            for (std::size_t i = 0; i < p.rows; ++i) {
                PriceTable::Row r = t.m_rows[p.base + i];
                if (r.bar != PriceTable::kNoBar)
                    r.bar += shift;
                t.m_rows[rowsAt[k] + i] = r;
            }
        }
        if (barsAt[k] != p.base)
            std::copy_n(result.bars.begin() + static_cast<std::ptrdiff_t>(p.base), p.bars,
                        result.bars.begin() + static_cast<std::ptrdiff_t>(barsAt[k]));
    };
    if (inPlace && bars == rows)
        ParallelFor(threads, pieces.size(), [&](std::size_t k, bool) { place(k); });
    else
        for (std::size_t k = 0; k < pieces.size(); ++k)
            place(k);
    t.m_rows.resize(rows);
    result.bars.resize(bars);
}

bool PiecewiseRead::Join(PriceTable& t, std::vector<Piece>& pieces, unsigned threads, Result& result)
{
    if (!SameForms(pieces) || !OrderAcross(t, pieces, result.order))
        return false;
    MoveUp(t, pieces, threads, result);
    for (Piece& p : pieces) {
        if (p.missing.count != 0 && result.missing.count == 0)
            result.missing.firstLine = p.missing.firstLine;
        result.missing.count += p.missing.count;
        result.digits.Merge(p.digits);
        if (t.rowWarnings.empty())
            t.rowWarnings = std::move(p.warnings);
        else
            std::move(p.warnings.begin(), p.warnings.end(), std::back_inserter(t.rowWarnings));
    }
    return true;
}

std::vector<PiecewiseRead::Piece> PiecewiseRead::Cut(std::string_view text, std::size_t start, std::size_t wanted)
{
    // Cut at line starts, none of them a byte-order mark, which a
    // reader takes for the text's own.
    std::vector<Piece> pieces(1);
    pieces[0].begin = start;
    const std::size_t body = text.size() - start;
    for (std::size_t k = 1; k < wanted; ++k) {
        std::size_t cut = LineStartFrom(text, std::max(start + body / wanted * k, pieces.back().begin + 1));
        while (cut < text.size() && text.substr(cut, 3) == kByteOrderMark)
            cut = LineStartFrom(text, cut + 1);
        if (cut >= text.size())
            break;
        pieces.back().end = cut;
        pieces.emplace_back().begin = cut;
    }
    pieces.back().end = text.size();
    return pieces;
}

std::size_t PiecewiseRead::CountLines(std::string_view text, std::vector<Piece>& pieces, std::size_t line,
                                      unsigned threads)
{
    // Each piece's first line and its room: a row for each line. A
    // quote, which may hold a line end, leaves the text to one reader.
    std::atomic<bool> quoted{false};
    ParallelFor(threads, pieces.size(), [&](std::size_t k, bool) {
        const std::string_view piece = text.substr(pieces[k].begin, pieces[k].end - pieces[k].begin);
        if (std::memchr(piece.data(), '"', piece.size()) != nullptr)
            quoted = true;
        else
            pieces[k].lines = LineEnds(piece);
    });
    if (quoted)
        return 0;
    // A piece ends where a line starts, but the last may end in a line
    // without a line end.
    std::size_t room = 1;
    for (Piece& p : pieces) {
        p.line = line;
        p.base = room - 1;
        line += p.lines;
        room += p.lines;
    }
    return room;
}

void PiecewiseRead::MakeRoom(PriceTable& t, std::size_t room, std::size_t pieces, unsigned threads, Result& result)
{
    // The bars' pages made on all threads, not by the one that sets
    // the bars' first values: a byte written in each page of the
    // storage reserved (raw memory still), in the pieces' shares.
    t.m_rows.resize(room);
    result.bars.reserve(room);
    unsigned char* const storage = reinterpret_cast<unsigned char*>(result.bars.data());
    const std::size_t bytes = room * sizeof(CBarRecord);
    constexpr std::size_t kPage = 4096;
    ParallelFor(threads, pieces, [&](std::size_t k, bool) {
        const std::size_t from = bytes / pieces * k / kPage * kPage;
        const std::size_t to = k + 1 == pieces ? bytes : bytes / pieces * (k + 1) / kPage * kPage;
        for (std::size_t at = from; at < to; at += kPage)
            storage[at] = 0;
    });
    result.bars.resize(room);
}

bool PiecewiseRead::Read(PriceTable& t, std::size_t start, std::size_t line, const PriceTableOptions& options,
                         Progress* progress, Result& result)
{
    const std::string_view text = t.text;
    if (start >= text.size() || text.substr(start, 3) == kByteOrderMark)
        return false;
    const unsigned threads =
        options.threads != 0 ? options.threads : std::min(UsableCores(), kMaxReadThreads);
    const std::size_t wanted = options.pieces != 0 ? options.pieces : std::size_t{4} * threads;
    if (wanted < 2)
        return false;
    std::vector<Piece> pieces = Cut(text, start, wanted);
    if (pieces.size() < 2)
        return false;
    const std::size_t room = CountLines(text, pieces, line, threads);
    if (room == 0 || room >= PriceTable::kNoBar)
        return false;
    MakeRoom(t, room, pieces.size(), threads, result);

    std::atomic<bool> failed{false};
    std::atomic<std::size_t> unshown{0};
    ParallelFor(threads, pieces.size(), [&](std::size_t k, bool main) {
        try {
            ReadPiece(t, pieces[k], options, result.bars, failed, [&](std::size_t rows) {
                unshown.fetch_add(rows, std::memory_order_relaxed);
                if (main && progress != nullptr)
                    progress->Rows(unshown.exchange(0, std::memory_order_relaxed));
            });
        } catch (...) {
            failed = true;
        }
    });
    if (progress != nullptr)
        progress->Rows(unshown.exchange(0));
    if (failed || !Join(t, pieces, threads, result)) {
        std::vector<PriceTable::Row>().swap(t.m_rows);
        std::vector<CBarRecord>().swap(result.bars);
        t.rowWarnings.clear();
        return false;
    }
    result.count = pieces.size();
    return true;
}
