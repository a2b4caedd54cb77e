// The boundary between a host built with MSVC, the host's function library
// (SysFuncs.dll, which this program links as a host does) and the plug-in
// (loaded by LoadLibrary): run-time type information and exceptions across
// the modules; and the start-up code's thread-safe statics.
//
//   abi-boundary PLUGIN.dll
//
// Exit status 0 when every check passed, 1 when one failed, 2 when the
// plug-in cannot be loaded.

#include "Check.h"
#include "LoadPlugin.h"
#include "host/SysFuncs.h"
#include "plugin/PluginEntry.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// A function object of the host's base class that is not the host's.
class Impostor : public CSysFuncBase {
public:
    CZelBaseData* GetBaseData() override { return nullptr; }
    void BarCheckout() override {}
};

void TypeTests(Checks& checks)
{
    CZelBaseData record;
    CSystemFuncs host(&record);
    Impostor impostor;
    CSysFuncBase* fromHost = &host;
    CSysFuncBase* fromHere = &impostor;

    // The object's type information is SysFuncs.dll's; the type asked for is
    // this program's own descriptor of the same class.
    checks.That(dynamic_cast<CSystemFuncs*>(fromHost) == &host,
                "dynamic_cast finds the host's CSystemFuncs (made in SysFuncs.dll) from this program");
    checks.That(dynamic_cast<CSystemFuncs*>(fromHere) == nullptr,
                "dynamic_cast refuses a CSysFuncBase of another class");
    checks.That(typeid(*fromHost) == typeid(CSystemFuncs), "typeid of the host's object is CSystemFuncs");
    checks.That(typeid(*fromHere) != typeid(CSystemFuncs), "typeid of another object is not");
    checks.That(std::strcmp(typeid(*fromHost).name(), "class CSystemFuncs") == 0, "type_info::name() is \"%s\"",
                typeid(*fromHost).name());
    checks.That(std::strcmp(typeid(*fromHost).raw_name(), ".?AVCSystemFuncs@@") == 0,
                "type_info::raw_name() is MSVC's decorated name \"%s\"", typeid(*fromHost).raw_name());
}

struct Bars {
    std::vector<CStreamList> streams{CStreamList(1)};

    Bars()
    {
        // A few bars with turns, enough for the study to reverse.
        const double highs[] = {10.5, 11.2, 11.9, 11.4, 10.6, 10.1, 9.7, 10.4, 11.3, 12.0};
        for (double h : highs)
            streams[0][0].m_bars.push_back(CBarRecord{0.0, h - 0.3, h, h - 0.8, h - 0.2, 1000.0});
    }
    std::int32_t Count() const { return static_cast<std::int32_t>(streams[0][0].m_bars.size()); }
};

// Where the sink puts what it is handed, and the bar on which it throws.
struct Sink {
    std::vector<double> values;
    std::int32_t throwOn = -1;
};

void Collect(void* context, const std::string& name, double value, std::int32_t bar)
{
    auto* sink = static_cast<Sink*>(context);
    if (bar == sink->throwOn)
        throw std::bad_alloc();
    if (name == "ParCl" && bar >= 0) {
        if (sink->values.size() <= static_cast<std::size_t>(bar))
            sink->values.resize(static_cast<std::size_t>(bar) + 1);
        sink->values[static_cast<std::size_t>(bar)] = value;
    }
}

// An exception thrown in this program, on its way through SysFuncs.dll's
// PlotNumeric and the plug-in's frames, is caught in the plug-in: Execute
// returns, the record on the bar that failed; the next call goes on from
// there as if nothing had failed.
void ExceptionThroughTheModules(Checks& checks, PluginEntry execute)
{
    Bars bars;
    Sink uninterrupted;
    {
        CZelBaseData record;
        record.m_streams = &bars.streams;
        record.m_plotSink = Collect;
        record.m_plotSinkContext = &uninterrupted;
        execute(&record);
    }

    constexpr std::int32_t failOn = 6;
    Sink sink;
    sink.throwOn = failOn;
    CZelBaseData record;
    record.m_streams = &bars.streams;
    record.m_plotSink = Collect;
    record.m_plotSinkContext = &sink;
    bool escaped = false;
    try {
        execute(&record);
    } catch (...) {
        escaped = true;
    }
    checks.That(!escaped, "std::bad_alloc thrown here, through SysFuncs.dll, is caught in the plug-in");
    checks.That(record.m_curBar == failOn && record.m_checkouts.size() == static_cast<std::size_t>(failOn) &&
                    record.m_sunkPlots == static_cast<std::size_t>(failOn),
                "the call stopped on bar %d: m_curBar %d, %zu bars checked out, %zu plotted", failOn, record.m_curBar,
                record.m_checkouts.size(), record.m_sunkPlots);

    sink.throwOn = -1;
    execute(&record);
    const bool same = sink.values.size() == uninterrupted.values.size() &&
                      std::memcmp(sink.values.data(), uninterrupted.values.data(),
                                  sink.values.size() * sizeof(double)) == 0;
    checks.That(same && record.m_checkouts.back() == bars.Count() - 1,
                "the next call goes on from bar %d: all %d ParCl as an uninterrupted run's", failOn, bars.Count());
}

struct SinkFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void ThrowingSink(void*, const std::string& name, double, std::int32_t)
{
    throw SinkFailure("refused " + name);
}

// Exceptions caught by type in this program: thrown here and unwound
// through SysFuncs.dll, and thrown by the C++ run-time DLL (msvcp140).
void TypedExceptions(Checks& checks)
{
    CZelBaseData record;
    record.m_plotSink = ThrowingSink;
    CSystemFuncs host(&record);
    std::string message;
    try {
        host.PlotNumeric("ParCl", 1.0, 0.0, -1, 0);
    } catch (const SinkFailure& e) {
        message = e.what();
    } catch (...) {
        message = "(another type)";
    }
    checks.That(message == "refused ParCl", "an exception of this program's type through SysFuncs.dll: \"%s\"",
                message.c_str());

    message.clear();
    try {
        std::string s;
        s.resize(s.max_size() + 1);
    } catch (const std::length_error& e) {
        message = e.what();
    } catch (...) {
        message = "(another type)";
    }
    checks.That(message == "string too long", "std::length_error from msvcp140.dll caught by type: \"%s\"",
                message.c_str());
}

// Function-local statics initialised once however many threads come at
// once (the run time's guard and the thread-local epoch), and again after
// an initialiser threw.
long g_initialisations = 0;

int SlowToInitialise()
{
    InterlockedIncrement(&g_initialisations);
    Sleep(50); // the other threads arrive meanwhile
    return 42;
}

int SharedStatic()
{
    static const int value = SlowToInitialise();
    return value;
}

unsigned long __stdcall CallSharedStatic(void* result)
{
    *static_cast<int*>(result) = SharedStatic();
    return 0;
}

int g_attempts = 0;

int FailsTheFirstTime()
{
    if (++g_attempts == 1)
        throw std::runtime_error("not yet");
    return 7;
}

int RetriedStatic()
{
    static const int value = FailsTheFirstTime();
    return value;
}

void StaticsAcrossThreads(Checks& checks)
{
    constexpr int kThreads = 8;
    HANDLE threads[kThreads];
    int results[kThreads] = {};
    for (int i = 0; i < kThreads; ++i)
        threads[i] = CreateThread(nullptr, 0, CallSharedStatic, &results[i], 0, nullptr);
    WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
    bool all = true;
    for (int i = 0; i < kThreads; ++i) {
        all = all && threads[i] != nullptr && results[i] == 42;
        if (threads[i] != nullptr)
            CloseHandle(threads[i]);
    }
    checks.That(all && g_initialisations == 1,
                "a function-local static, %d threads at once: initialised %ld time(s), every thread sees it", kThreads,
                g_initialisations);

    bool threw = false;
    try {
        RetriedStatic();
    } catch (const std::runtime_error&) {
        threw = true;
    }
    const int value = RetriedStatic();
    checks.That(threw && value == 7 && g_attempts == 2,
                "a static whose initialiser threw is initialised on the next call (%d attempts)", g_attempts);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: abi-boundary PLUGIN.dll\n");
        return 2;
    }
    HMODULE module = LoadPlugin(argv[1]);
    auto execute = module != nullptr ? reinterpret_cast<PluginEntry>(
                                           reinterpret_cast<void*>(GetProcAddress(module, kPluginEntryName)))
                                     : nullptr;
    if (execute == nullptr) {
        std::fprintf(stderr, "abi-boundary: %s: cannot be loaded, or exports no Execute (error %lu)\n", argv[1],
                     GetLastError());
        return 2;
    }
    Checks checks;
    TypeTests(checks);
    ExceptionThroughTheModules(checks, execute);
    TypedExceptions(checks);
    StaticsAcrossThreads(checks);
    FreeLibrary(module);
    return checks.Finish();
}
