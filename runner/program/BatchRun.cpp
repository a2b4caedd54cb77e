#include "runner/program/Run.h"

#include "runner/output/CsvAlongside.h"
#include "runner/output/CsvOutput.h"
#include "runner/output/Turns.h"
#include "runner/program/InputFile.h"
#include "runner/program/Messages.h"
#include "runner/input/rows/MessageParts.h"
#include "runner/session/Study.h"
#include "runner/input/rows/RowRules.h"
#include "runner/platform/StandardStreams.h"
#include "runner/platform/Utf8Path.h"
#include "runner/system/Memory.h"
#include "runner/text/Error.h"
#include "runner/text/Progress.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

int RunBatch(const Options& o, const PluginLibrary& plugin, Outputs& outputs, std::ostream& csv, const Charts& charts,
             std::ostream* turns)
{
    Progress progress(StandardErrorIsTerminal());
    // What an out-of-memory message says of the run: its phase, its rows,
    // the text it holds (the file's size until it is read).
    memory::Enter(memory::Phase::Reading);
    std::error_code sizeUnknown;
    const std::uintmax_t fileSize = o.input == "-" ? 0 : std::filesystem::file_size(utf8::Path(o.input), sizeUnknown);
    memory::Input(sizeUnknown ? 0 : fileSize, true);
    // The static charts keep no copy of the prices' texts: how they are
    // written is counted as they are read.
    PriceTableOptions options = o.table;
    options.countDigits = charts.svg != nullptr || charts.png != nullptr;
    PriceTable table = ReadPriceTable(ReadInput(o), SourceName(o), options, &progress);
    progress.Done();
    memory::Input(table.text.size(), true);
    memory::Enter(memory::Phase::Computing, table.bars.size());
    for (const std::string& n : table.notes)
        Note(n);
    // Row by row first, then the whole file's: as live mode, which can only
    // tell of the whole file at its end.
    RowWarnings(Warn, SourceName(o)).End(table.rowWarnings);
    for (const std::string& w : table.warnings)
        Warn(w);
    if (table.series.size() > 1 && charts.Any()) {
        std::string symbols;
        for (std::size_t i = 0; i < table.series.size() && i < 10; ++i)
            symbols += (i > 0 ? ", " : "") + table.series[i].symbol;
        throw InputError(SourceName(o), 0,
                         "the file holds " + std::to_string(table.series.size()) + " symbols (" + symbols +
                             (table.series.size() > 10 ? ", ..." : "") +
                             "); a chart shows one: add --symbol " + ShellWord(table.series[0].symbol) +
                             " (or another of them)");
    }
    if (const std::string w = study::ToleranceWarning(table.bars, SourceName(o)); !w.empty())
        Warn(w);

    const bool stateAsked = o.state || turns != nullptr;
    if (table.series.size() > 1) {
        std::vector<PlotSeries> state;
        const std::vector<PlotSeries> plots =
            RunEachSeries(plugin.Execute(), o.run, table, stateAsked ? &state : nullptr, StateAsked(o));
        memory::Enter(memory::Phase::Writing, table.bars.size());
        WriteCsv(csv, table, plots, o.state ? state : std::vector<PlotSeries>());
        if (turns != nullptr)
            WriteTurns(*turns, table, table.bars, plots, state);
        outputs.Commit();
        return 0;
    }
    // The page reads out each price as written.
    const PriceTexts texts = charts.html != nullptr ? TextsOf(table) : PriceTexts();
    HostSession session(plugin.Execute(), o.run);
    std::vector<PlotSeries> state;
    if (o.state) {
        // The state is read once Execute has returned: every line waits.
        session.RunAll(std::move(table.bars));
        state = study::StateColumns(session, StateAsked(o));
        memory::Enter(memory::Phase::Writing, session.Bars().size());
        WriteCsv(csv, table, session.Plots(), state);
    } else if (!table.series[0].newestFirst && outputs.Rewindable(csv)) {
        // Lines go out while Execute runs; the rare plug-in that changes a
        // line already written has the whole output written again after.
        CsvAlongside alongside(csv, table, session, true);
        session.RunAll(std::move(table.bars));
        memory::Enter(memory::Phase::Writing, session.Bars().size());
        if (!alongside.Finish()) {
            outputs.Rewind(csv);
            table.text.Restore();
            WriteCsv(csv, table, session.Plots());
        }
    } else {
        // Standard output and the like cannot take back what they were
        // given: all is written once Execute has returned.
        session.RunAll(std::move(table.bars));
        memory::Enter(memory::Phase::Writing, session.Bars().size());
        WriteCsv(csv, table, session.Plots());
    }
    if (turns != nullptr) {
        if (state.empty())
            state = study::StateColumns(session, StateAsked(o));
        WriteTurns(*turns, table, session.Bars(), session.Plots(), state);
    }
    memory::Enter(memory::Phase::Charting, session.Bars().size());
    charts.Write(Title(o, table.series[0].symbol), session, table.layout, charts.html != nullptr ? &texts : nullptr,
                 &table.digits);
    outputs.Commit();
    return 0;
}
