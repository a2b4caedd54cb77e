// A plug-in that plots in the ways a host must allow but the study never
// does, chosen by its first input (the second is a bar, the third a count):
//   1  each bar's value plotted late, from the bar `count` bars after it
//   2  a second name ("Late") plotted from the bar given on
//   3  at the bar given, the bar `count` bars before it plotted again (-1)
//   4  only every third bar plotted
//   5  as 3, but first the input file (SAR_ODD_TOUCH) is changed
// The value plotted on a bar is the bar's number. In 3 and 5 the plug-in
// waits, before it plots again, until the run's output file in the folder
// SAR_ODD_OUTPUT_DIR has reached SAR_ODD_OUTPUT_BYTES: the host has written
// that much by then.

#include "host/SysFuncs.h"
#include "plugin/PluginEntry.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <type_traits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

double Param(const CZelBaseData& record, std::size_t i)
{
    return i < record.m_params.size() ? record.m_params[i].m_value : 0.0;
}

// The size of the file this process writes in `folder` (the largest such).
long long OutputSize(const std::string& folder)
{
    long long largest = -1;
    DIR* fds = ::opendir("/proc/self/fd");
    if (fds == nullptr)
        return largest;
    while (const dirent* entry = ::readdir(fds)) {
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        char target[4096] = {};
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0 || std::strncmp(target, folder.c_str(), folder.size()) != 0 || target[folder.size()] != '/')
            continue;
        const int fd = std::atoi(entry->d_name);
        struct stat st {};
        if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_WRONLY && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size > largest)
            largest = st.st_size;
    }
    ::closedir(fds);
    return largest;
}

// Until the output has grown that far, for at most three minutes (a run
// gone wrong: the test then finds the output not written alongside).
void AwaitOutput()
{
    const char* folder = std::getenv("SAR_ODD_OUTPUT_DIR");
    const char* bytes = std::getenv("SAR_ODD_OUTPUT_BYTES");
    if (folder == nullptr || bytes == nullptr)
        return;
    const long long want = std::atoll(bytes);
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (OutputSize(folder) < want && std::chrono::steady_clock::now() < end) {
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
}

} // namespace

extern "C" PLUGIN_API void PLUGIN_CALL Execute(CZelBaseData* baseData)
{
    if (baseData == nullptr)
        return;
    try {
        CSystemFuncs funcs(baseData);
        static const std::string name = "Mid";
        static const std::string late = "Late";
        const int mode = static_cast<int>(Param(*baseData, 0));
        const auto at = static_cast<std::int32_t>(Param(*baseData, 1));
        const auto count = static_cast<std::int32_t>(Param(*baseData, 2));
        const std::int32_t bars = PrimaryBarCount(*baseData);
        const auto plotOn = [&](std::int32_t bar, const std::string& n, double value) {
            const std::int32_t here = baseData->m_curBar;
            baseData->m_curBar = bar;
            funcs.PlotNumeric(n, value, 0.0, 0, 0);
            baseData->m_curBar = here;
        };
        for (std::int32_t bar = baseData->m_curBar < 0 ? 0 : baseData->m_curBar; bar < bars; ++bar) {
            baseData->m_curBar = bar;
            switch (mode) {
            case 1:
                if (bar >= count)
                    plotOn(bar - count, name, bar - count);
                break;
            case 4:
                if (bar % 3 == 0)
                    plotOn(bar, name, bar);
                break;
            default:
                plotOn(bar, name, bar);
                break;
            }
            if (mode == 2 && bar >= at)
                plotOn(bar, late, -bar);
            if ((mode == 3 || mode == 5) && bar == at) {
                AwaitOutput();
                if (mode == 5)
                    if (const char* touched = std::getenv("SAR_ODD_TOUCH")) {
                        const int fd = ::open(touched, O_WRONLY | O_APPEND);
                        if (fd >= 0) {
                            (void)!::write(fd, "\n", 1);
                            ::close(fd);
                        }
                    }
                plotOn(bar - count, name, -1);
            }
            funcs.BarCheckout();
        }
        if (mode == 1)
            for (std::int32_t bar = bars - count < 0 ? 0 : bars - count; bar < bars; ++bar)
                plotOn(bar, name, bar);
    } catch (...) {
    }
}
static_assert(std::is_same_v<decltype(&Execute), PluginEntry>);
