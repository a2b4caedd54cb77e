/*
 * Counts the processors in the process's affinity mask on Windows and Linux, and falls back to the
 * hardware's count where the mask gives none or the system is another.
 */
#include "runner/system/Cores.h"

#include <thread>

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#  include <bitset>
#elif defined(__linux__)
#  include <sched.h>
#endif

unsigned UsableCores()
{
#if defined(_WIN32)
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0 && process != 0)
        return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
#elif defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    const unsigned all = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown.
    return all == 0 ? 1 : all;
}
