// Plays a host built with MSVC: makes the record as such a host lays it out,
// loads a plug-in DLL by LoadLibrary and GetProcAddress("Execute") (its
// SysFuncs.dll beside it), runs it on price bars and compares every ParCl
// bit for bit with a reference file, in one call and bar by bar.
//
//   abi-host layout
//       the record's layout against MSVC's (also checked as the program is
//       compiled)
//   abi-host run PLUGIN.dll REFERENCE.csv [STEP LIMIT]
//       REFERENCE.csv: a header row naming High, Low (or NAME.High,
//       NAME.Low) and ParCl, then one bar a row, oldest first, as the Linux
//       build's plugin-host writes it; STEP and LIMIT are the study's inputs
//       (the host hands none when they are not given).
//
// Exit status 0 when every check passed, 1 when one failed, 2 on bad usage
// or an unreadable file.

#include "Check.h"
#include "LoadPlugin.h"
#include "RecordLayout.h"
#include "host/ZelBaseData.h"
#include "plugin/PluginEntry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Reference {
    std::vector<CBarRecord> bars;
    std::vector<double> parCl;
};

[[noreturn]] void Fail(const std::string& what, const std::string& detail)
{
    std::fprintf(stderr, "abi-host: %s: %s\n", detail.c_str(), what.c_str());
    std::exit(2);
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = line.find(',');
        fields.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos)
            return fields;
        line.remove_prefix(comma + 1);
    }
}

std::string Lower(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The column named `role`, or NAME.role; -1 when there is none.
int ColumnOf(const std::vector<std::string_view>& header, const std::string& role)
{
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string name = Lower(header[i]);
        if (name == role || (name.size() > role.size() && name.ends_with("." + role)))
            return static_cast<int>(i);
    }
    return -1;
}

// The C run time's strtod (the STL's from_chars needs tables of its static
// library). A number it rounded otherwise than the Linux build would show as
// a difference, never hide one.
double Number(std::string_view text, const std::string& where)
{
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || end != copy.c_str() + copy.size())
        Fail("not a number", where + ": '" + copy + "'");
    return value;
}

Reference ReadReference(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        Fail("cannot open", path);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);

    Reference ref;
    std::vector<std::string_view> header;
    int high = -1, low = -1, parCl = -1;
    std::size_t lineNo = 0;
    for (std::string_view rest = text; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ++lineNo;
        if (line.empty())
            continue;
        const auto fields = Fields(line);
        if (header.empty()) {
            header = fields;
            high = ColumnOf(header, "high");
            low = ColumnOf(header, "low");
            parCl = ColumnOf(header, "parcl");
            if (high < 0 || low < 0 || parCl < 0)
                Fail("needs High, Low and ParCl columns", path);
            continue;
        }
        const std::string where = std::string(path) + ":" + std::to_string(lineNo);
        if (fields.size() != header.size())
            Fail("has a row of another width than its header", where);
        CBarRecord bar;
        bar.m_high = Number(fields[static_cast<std::size_t>(high)], where);
        bar.m_low = Number(fields[static_cast<std::size_t>(low)], where);
        ref.bars.push_back(bar);
        ref.parCl.push_back(Number(fields[static_cast<std::size_t>(parCl)], where));
    }
    if (ref.bars.empty())
        Fail("has no bars", path);
    return ref;
}

std::uint64_t Bits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Takes what the plug-in plotted out of the record: the last ParCl of each
// bar. A plot of another name, or on a bar the host does not have, fails.
bool CollectPlots(Checks& checks, CZelBaseData& record, std::vector<double>& values, std::vector<char>& seen)
{
    bool ok = true;
    for (const CPlotRecord& plot : record.m_plots) {
        if (plot.m_name != "ParCl" || plot.m_bar < 0 || static_cast<std::size_t>(plot.m_bar) >= values.size()) {
            std::string shown = plot.m_name.substr(0, 32);
            for (char& c : shown)
                if (c < 0x20 || c > 0x7e)
                    c = '?';
            ok = checks.That(false, "a plot named \"%s\" on bar %d (%zu bars): the record's plots are not ParCl's",
                             shown.c_str(), plot.m_bar, values.size());
            break;
        }
        values[static_cast<std::size_t>(plot.m_bar)] = plot.m_value;
        seen[static_cast<std::size_t>(plot.m_bar)] = 1;
    }
    record.m_plots.clear();
    return ok;
}

void Compare(Checks& checks, const char* mode, const Reference& ref, const std::vector<double>& values,
             const std::vector<char>& seen)
{
    std::size_t differ = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (seen[i] && Bits(values[i]) == Bits(ref.parCl[i]))
            continue;
        if (++differ <= 5)
            std::printf("     bar %zu: %s %.17g (%016llx), the Linux build's %.17g (%016llx)\n", i,
                        seen[i] ? "ParCl" : "no ParCl", values[i], static_cast<unsigned long long>(Bits(values[i])),
                        ref.parCl[i], static_cast<unsigned long long>(Bits(ref.parCl[i])));
    }
    checks.That(differ == 0, "%s: %zu bars, %zu ParCl differ from the Linux build's bit for bit", mode, values.size(),
                differ);
}

struct Host {
    std::vector<CStreamList> streams{CStreamList(1)};
    CZelBaseData record;

    explicit Host(const std::vector<CParamRecord>& params)
    {
        record.m_streams = &streams;
        record.m_params = params;
    }
    std::vector<CBarRecord>& Bars() { return streams[0][0].m_bars; }
};

void RunOnce(Checks& checks, PluginEntry execute, const Reference& ref, const std::vector<CParamRecord>& params)
{
    Host host(params);
    host.Bars() = ref.bars;
    execute(&host.record);
    const auto& out = host.record.m_checkouts;
    checks.That(out.size() == ref.bars.size() && !out.empty() && out.back() == static_cast<int>(ref.bars.size()) - 1,
                "one call: every bar checked out (%zu of %zu)", out.size(), ref.bars.size());
    std::vector<double> values(ref.bars.size(), 0.0);
    std::vector<char> seen(ref.bars.size(), 0);
    if (CollectPlots(checks, host.record, values, seen))
        Compare(checks, "one call", ref, values, seen);
}

// As a live host calls it: a bar appended, then one call, m_curBar left
// where the plug-in left it.
void RunBarByBar(Checks& checks, PluginEntry execute, const Reference& ref, const std::vector<CParamRecord>& params)
{
    Host host(params);
    std::vector<double> values(ref.bars.size(), 0.0);
    std::vector<char> seen(ref.bars.size(), 0);
    std::size_t missed = 0;
    for (std::size_t i = 0; i < ref.bars.size(); ++i) {
        host.Bars().push_back(ref.bars[i]);
        execute(&host.record);
        if (host.record.m_checkouts.empty() || host.record.m_checkouts.back() != static_cast<int>(i))
            ++missed;
        host.record.m_checkouts.clear();
        if (!CollectPlots(checks, host.record, values, seen))
            return;
    }
    checks.That(missed == 0, "bar by bar: each call checked out its new bar (%zu did not)", missed);
    Compare(checks, "bar by bar", ref, values, seen);
}

int Run(int argc, char** argv)
{
    const char* plugin = argv[2];
    const Reference ref = ReadReference(argv[3]);
    std::vector<CParamRecord> params;
    if (argc == 6)
        params = {CParamRecord{Number(argv[4], "STEP")}, CParamRecord{Number(argv[5], "LIMIT")}};

    HMODULE module = LoadPlugin(plugin);
    if (module == nullptr)
        Fail("cannot be loaded (LoadLibraryEx error " + std::to_string(GetLastError()) + ")", plugin);
    auto execute = reinterpret_cast<PluginEntry>(reinterpret_cast<void*>(GetProcAddress(module, kPluginEntryName)));
    if (execute == nullptr)
        Fail("exports no Execute", plugin);

    Checks checks;
    std::printf("%s on %s (%zu bars)\n", plugin, argv[3], ref.bars.size());
    std::fflush(stdout);
    RunOnce(checks, execute, ref, params);
    RunBarByBar(checks, execute, ref, params);
    FreeLibrary(module);
    return checks.Finish();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "layout") == 0) {
        Checks checks;
        CheckRecordLayout(checks);
        return checks.Finish();
    }
    if ((argc == 4 || argc == 6) && std::strcmp(argv[1], "run") == 0)
        return Run(argc, argv);
    std::fprintf(stderr, "usage: abi-host layout\n       abi-host run PLUGIN.dll REFERENCE.csv [STEP LIMIT]\n");
    return 2;
}
