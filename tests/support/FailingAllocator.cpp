/*
 * Replaces the global operator new and delete with versions over malloc and free, counting
 * allocations and making a chosen one throw std::bad_alloc.
 */
#include "tests/support/FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> g_countdown{0}; // 0: disarmed
std::atomic<long> g_count{0};

void* Allocate(std::size_t size)
{
    // Counted before the outcome is known, so a failed allocation counts too.
    g_count.fetch_add(1, std::memory_order_relaxed);
    // fetch_sub returns the old value: after FailAt(3) two calls see 3 and 2 and pass, the third
    // sees 1, throws and leaves 0, disarmed.
    if (g_countdown.load(std::memory_order_relaxed) > 0 && g_countdown.fetch_sub(1) == 1)
        throw std::bad_alloc();
    // malloc(0) may return null, which would pass for exhaustion here.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

} // namespace

namespace test_alloc {

void FailAt(long k)
{
    g_countdown.store(k);
}

void Disarm()
{
    g_countdown.store(0);
}

long Count()
{
    return g_count.load();
}

void ResetCount()
{
    g_count.store(0);
}

} // namespace test_alloc

void* operator new(std::size_t size)
{
    return Allocate(size);
}

void* operator new[](std::size_t size)
{
    return Allocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        // An exception leaving a noexcept function would end the program.
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void operator delete(void* p) noexcept
{
    // Pairs with the malloc in Allocate; null is ignored.
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
