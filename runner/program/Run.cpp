#include "runner/program/Run.h"

#include "runner/chart/png/PngChart.h"
#include "runner/chart/page/ChartLibrary.h"
#include "runner/program/Messages.h"
#include "runner/program/options/ChartNames.h"
#include "runner/session/Study.h"

int Run(const Options& o)
{
    for (const std::string& w : study::ParamWarnings(o.run.params, o.paramOptions))
        Warn(w);
    for (const std::string& w : ChartNameWarnings(o.svgPath, o.htmlPath))
        Warn(w);
    // What can fail without reading the input fails first: the plug-in, then
    // the outputs, each opened now and (but for a live run's lines and
    // charts) written only once all is computed.
    const PluginLibrary plugin(o.pluginPath);
    Outputs outputs(o.input);
    // A live run's lines go out as they come, to a file that a reader can
    // follow; a batch run's all at once.
    std::ostream& csv = outputs.Add(o.outputPath.empty() ? "the CSV output" : "-o",
                                    o.outputPath.empty() ? "-" : o.outputPath,
                                    o.run.mode == RunMode::Live ? Outputs::Mode::Growing : Outputs::Mode::Whole);
    if (!o.htmlPath.empty())
        RequireChartLibrary();
    if (!o.pngPath.empty())
        RequirePngRenderer();
    Charts charts;
    charts.svg = o.svgPath.empty() ? nullptr : &outputs.Add("--svg", o.svgPath);
    charts.html = o.htmlPath.empty() ? nullptr : &outputs.Add("--html", o.htmlPath);
    charts.png = o.pngPath.empty() ? nullptr : &outputs.Add("--png", o.pngPath);
    charts.view = o.chartView;
    charts.window = o.chartWindow;
    // The turns grow as the bars close, live.
    std::ostream* turns =
        o.turnsPath.empty()
            ? nullptr
            : &outputs.Add("--turns", o.turnsPath,
                           o.run.mode == RunMode::Live ? Outputs::Mode::Growing : Outputs::Mode::Whole);
    return o.run.mode == RunMode::Live ? RunFeed(o, plugin, outputs, csv, charts, turns)
                                       : RunBatch(o, plugin, outputs, csv, charts, turns);
}

std::string StateAsked(const Options& o)
{
    return std::string(o.state ? "--state" : "--turns") + " with the plug-in '" + o.pluginPath + "': ";
}

ChartTitle Title(const Options& o, const std::string& symbol)
{
    return RunTitle(o.pluginPath, o.input, o.run.params, symbol);
}
