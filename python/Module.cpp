// parabolic_sar._core: the plug-in run from Python as plugin-host runs it.
// The plug-in is the library this module links, found through the module's
// own run path; it is loaded and called through the same PluginLibrary and
// HostSession as plugin-host's, so every value is the plug-in's own.

#include "runner/input/rows/fields/Columns.h"
#include "runner/session/HostSession.h"
#include "runner/session/PluginLibrary.h"
#include "runner/session/Study.h"
#include "runner/system/SharedLibrary.h"
#include "runner/text/Text.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

// The plug-in's export, linked so that the loader resolves the plug-in
// through this module's run path; it is called only through PluginLibrary.
extern "C" void Execute(CZelBaseData* baseData);

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string LoadedPluginPath()
{
    const std::string file = shared_library::FileHolding(reinterpret_cast<const void*>(&Execute));
    if (file.empty())
        throw std::runtime_error("cannot tell which file the plug-in was loaded from");
    return file;
}

const std::string& PluginPath()
{
    static const std::string path = LoadedPluginPath();
    return path;
}

// The plug-in, loaded once, from the file the loader took it from.
PluginEntry PluginExecute()
{
    static const PluginLibrary plugin(PluginPath());
    return plugin.Execute();
}

std::string Shown(double v)
{
    ShortestBuffer buffer;
    return std::string(Shortest(v, buffer));
}

// One column of prices as the plug-in reads them: float64, viewed in place
// (any stride), or converted once from another real type.
class Prices {
public:
    Prices(const py::handle& given, const char* name)
    {
        py::array array = py::isinstance<py::array>(given) ? py::reinterpret_borrow<py::array>(given)
                                                            : py::array(py::module_::import("numpy").attr("asarray")(given));
        if (array.ndim() != 1)
            throw py::value_error(std::string(name) + " must be 1-D, one price a bar; got " +
                                  (array.ndim() == 0 ? std::string("a scalar")
                                                     : std::to_string(array.ndim()) + "-D, shape " +
                                                           py::str(array.attr("shape")).cast<std::string>()));
        const char kind = array.dtype().kind();
        if (kind != 'f' && kind != 'i' && kind != 'u')
            throw py::type_error(std::string(name) + " holds " + py::str(array.dtype()).cast<std::string>() +
                                 ", not real numbers; give float64 prices");
        // float64 in this machine's byte order is read where it lies.
        if (!py::isinstance<py::array_t<double>>(array))
            array = array.attr("astype")("float64");
        m_array = py::reinterpret_borrow<py::array_t<double>>(array);
        m_data = m_array.data();
        m_stride = m_array.strides(0);
        m_size = static_cast<std::size_t>(m_array.shape(0));
    }

    std::size_t Size() const { return m_size; }
    double operator[](std::size_t i) const
    {
        return *reinterpret_cast<const double*>(reinterpret_cast<const char*>(m_data) +
                                                static_cast<std::ptrdiff_t>(i) * m_stride);
    }

private:
    py::array_t<double> m_array;
    const double* m_data = nullptr;
    py::ssize_t m_stride = 0;
    std::size_t m_size = 0;
};

void CheckInputs(double acceleration, double maximum)
{
    if (!std::isfinite(acceleration))
        throw py::value_error("acceleration " + Shown(acceleration) + " is not a finite number");
    if (!std::isfinite(maximum))
        throw py::value_error("maximum " + Shown(maximum) + " is not a finite number");
}

// The study's warnings about its inputs, in the words of this module's
// arguments.
std::vector<std::string> InputWarnings(double acceleration, double maximum)
{
    return study::ParamWarnings({acceleration, maximum}, {"acceleration", "maximum"});
}

// Prices no host would hold, at a position of the input.
struct BadBar {
    std::size_t position;
    std::string what;
};

std::string Message(const BadBar& bad)
{
    return "at position " + std::to_string(bad.position) + ": " + bad.what;
}

// Raised as ValueError(message, position), so that the caller can name the
// bar by its label too.
[[noreturn]] void RaiseWithPosition(const BadBar& bad)
{
    PyErr_SetObject(PyExc_ValueError, py::make_tuple(Message(bad), bad.position).ptr());
    throw py::error_already_set();
}

// A bar as the host holds it; false for a bar without prices (a NaN high or
// low). Throws BadBar for prices no host would hold.
bool ReadBar(double high, double low, std::size_t at, CBarRecord& bar)
{
    if (std::isnan(high) || std::isnan(low))
        return false;
    if (!std::isfinite(high) || !std::isfinite(low))
        throw BadBar{at, std::string(std::isfinite(high) ? "low " : "high ") + Shown(std::isfinite(high) ? low : high) +
                             " is not a finite price (NaN marks a bar without prices)"};
    if (high < low)
        throw BadBar{at, "high " + Shown(high) + " is below low " + Shown(low)};
    bar = CBarRecord{};
    bar.m_high = high;
    bar.m_low = low;
    // The bar's other prices are not read by the study; a bar reads as
    // plugin-host's from a file of only High and Low.
    bar.m_open = high;
    bar.m_close = low;
    return true;
}

struct BatchResult {
    py::array_t<double> stops;
    std::vector<std::string> warnings;
    // With the state: its columns, in the order of study::kStateNames.
    std::vector<py::array_t<double>> state;
};

BatchResult Batch(const py::handle& highGiven, const py::handle& lowGiven, double acceleration, double maximum,
                  bool withState)
{
    CheckInputs(acceleration, maximum);
    const Prices high(highGiven, "high");
    const Prices low(lowGiven, "low");
    if (high.Size() != low.Size())
        throw py::value_error("high and low differ in length (" + std::to_string(high.Size()) + " and " +
                              std::to_string(low.Size()) + "): give one high and one low a bar");
    const std::size_t n = high.Size();
    BatchResult result{py::array_t<double>(static_cast<py::ssize_t>(n)), InputWarnings(acceleration, maximum), {}};
    double* out = result.stops.mutable_data();
    std::vector<double*> stateOut;
    if (withState)
        for (std::size_t k = 0; k < study::kStateCount; ++k) {
            result.state.emplace_back(static_cast<py::ssize_t>(n));
            stateOut.push_back(result.state.back().mutable_data());
        }
    const PluginEntry execute = PluginExecute();
    std::optional<BadBar> bad;
    std::string failure;
    std::string rangeWarning;
    {
        py::gil_scoped_release released;
        std::vector<CBarRecord> bars;
        bars.reserve(n);
        // Where each bar's stop goes; bars without prices are left out, as
        // plugin-host leaves out rows without prices.
        std::vector<std::uint32_t> rowOf;
        bool gaps = false;
        CBarRecord bar;
        for (std::size_t i = 0; i < n; ++i) {
            bool priced = false;
            try {
                priced = ReadBar(high[i], low[i], i, bar);
            } catch (const BadBar& b) {
                bad = b;
                break;
            }
            if (priced) {
                bars.push_back(bar);
                if (gaps)
                    rowOf.push_back(static_cast<std::uint32_t>(i));
            } else if (!gaps) {
                gaps = true;
                rowOf.reserve(n);
                for (std::size_t b = 0; b < bars.size(); ++b)
                    rowOf.push_back(static_cast<std::uint32_t>(b));
            }
        }
        // Each column of the result: a bar's value in its row, NaN in the
        // rows of no bar and where nothing was plotted.
        const auto place = [&](const PlotSeries* series, double* column) {
            const std::size_t count = series != nullptr ? series->values.size() : 0;
            if (gaps || count < n)
                std::fill(column, column + n, kNaN);
            for (std::size_t b = 0; b < count; ++b)
                column[gaps ? rowOf[b] : b] = series->plotted[b] ? series->values[b] : kNaN;
        };
        if (!bad && !bars.empty()) {
            rangeWarning = study::ToleranceWarning(bars, "the prices");
            HostSession session(execute, RunOptions{RunMode::Batch, 0, {acceleration, maximum}});
            try {
                session.RunAll(std::move(bars));
                place(study::StopSeries(session.Plots()), out);
                if (withState) {
                    const std::vector<PlotSeries> state = study::StateColumns(session);
                    for (std::size_t k = 0; k < state.size(); ++k)
                        place(&state[k], stateOut[k]);
                }
            } catch (const std::exception& e) {
                failure = e.what();
            }
        } else if (!bad) {
            // No bar has prices.
            place(nullptr, out);
            for (double* column : stateOut)
                place(nullptr, column);
        }
    }
    if (bad)
        RaiseWithPosition(*bad);
    if (!failure.empty())
        throw std::runtime_error(failure);
    if (!rangeWarning.empty())
        result.warnings.push_back(rangeWarning);
    return result;
}

// A feed followed bar by bar, as a live host follows it: each new bar
// appended and computed, the forming bar revised and recomputed.
class Stream {
public:
    Stream(double acceleration, double maximum)
        : m_acceleration(acceleration), m_maximum(maximum),
          m_session(CheckedEntry(acceleration, maximum), RunOptions{RunMode::Live, 0, {acceleration, maximum}})
    {
    }

    // A bar without prices (NaN) is not given to the plug-in: NaN, and the
    // stream stays where it was.
    double Append(double high, double low)
    {
        CBarRecord bar;
        if (!Read(high, low, m_session.Bars().size(), bar))
            return kNaN;
        m_session.Append(bar);
        return Last();
    }

    double Revise(double high, double low)
    {
        if (m_session.Bars().empty())
            throw py::value_error("no bar to revise: append one first");
        CBarRecord bar;
        if (!Read(high, low, m_session.Bars().size() - 1, bar))
            return kNaN;
        m_session.Revise(bar);
        return Last();
    }

    // The study's state after the last bar, in the order of kStateNames.
    py::tuple State() const
    {
        if (m_session.Bars().empty())
            throw py::value_error("no bar yet: append one first");
        const study::BarState b = study::ReadState(m_session).At(m_session.Bars().size() - 1);
        return py::make_tuple(b.position, b.factor, b.nextStop, b.extreme, b.turn);
    }

    std::size_t Bars() const { return m_session.Bars().size(); }
    double Acceleration() const { return m_acceleration; }
    double Maximum() const { return m_maximum; }

private:
    static PluginEntry CheckedEntry(double acceleration, double maximum)
    {
        CheckInputs(acceleration, maximum);
        return PluginExecute();
    }

    static bool Read(double high, double low, std::size_t position, CBarRecord& bar)
    {
        try {
            return ReadBar(high, low, position, bar);
        } catch (const BadBar& bad) {
            throw py::value_error(Message(bad));
        }
    }

    double Last() const
    {
        const PlotSeries* stops = study::StopSeries(m_session.Plots());
        const std::size_t last = m_session.Bars().size() - 1;
        return stops != nullptr && last < stops->plotted.size() && stops->plotted[last] ? stops->values[last] : kNaN;
    }

    double m_acceleration;
    double m_maximum;
    HostSession m_session;
};

} // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The Parabolic SAR plug-in, run through the stand-in host as plugin-host runs it.";
    m.def(
        "_sar",
        [](const py::handle& high, const py::handle& low, double acceleration, double maximum, bool state) {
            BatchResult r = Batch(high, low, acceleration, maximum, state);
            return py::make_tuple(r.stops, r.warnings, r.state);
        },
        py::arg("high"), py::arg("low"), py::arg("acceleration"), py::arg("maximum"), py::arg("state"),
        "The stops of every bar, the study's warnings and (with state) its state's columns: a tuple.");
    m.def(
        "_column_role",
        [](const std::string& name) -> std::optional<std::string> {
            const std::optional<Column> role = RoleOfHeader(name);
            return role ? std::optional<std::string>(ColumnName(*role)) : std::nullopt;
        },
        py::arg("name"), "The role plugin-host gives a column of this name in a header (\"high\", ...), or None.");
    m.attr("STATE_NAMES") = [] {
        py::list names;
        for (std::string_view name : study::kStateNames)
            names.append(std::string(name));
        return py::tuple(names);
    }();
    m.def("_plugin_path", &PluginPath, "The plug-in library the module runs.");
    m.def("_input_warnings", &InputWarnings, py::arg("acceleration"), py::arg("maximum"),
          "The study's warnings about these inputs.");


    py::class_<Stream>(m, "Stream")
        .def(py::init<double, double>(), py::arg("acceleration"), py::arg("maximum"))
        .def("append", &Stream::Append, py::arg("high"), py::arg("low"))
        .def("revise", &Stream::Revise, py::arg("high"), py::arg("low"))
        .def("_state", &Stream::State)
        .def("__len__", &Stream::Bars)
        .def_property_readonly("acceleration", &Stream::Acceleration)
        .def_property_readonly("maximum", &Stream::Maximum);

    m.attr("PLOT_NAME") = std::string(study::kPlotName);
    m.attr("DEFAULT_ACCELERATION") = study::kDefaultStep;
    m.attr("DEFAULT_MAXIMUM") = study::kDefaultLimit;
#ifdef SAR_VERSION
    m.attr("__version__") = SAR_VERSION;
#endif
}
