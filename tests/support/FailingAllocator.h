#pragma once

// Control of the replaced global operator new linked into a test binary
// (FailingAllocator.cpp): count allocations, or make the k-th one from now
// throw std::bad_alloc.
namespace test_alloc {

// The k-th allocation from now (k >= 1) throws; later ones succeed again.
void FailAt(long k);
void Disarm();
// Allocations made since the last ResetCount.
long Count();
void ResetCount();

// Fails the k-th allocation while it lives, and disarms however it ends.
class FailAtScope {
public:
    explicit FailAtScope(long k) { FailAt(k); }
    ~FailAtScope() { Disarm(); }
    FailAtScope(const FailAtScope&) = delete;
    FailAtScope& operator=(const FailAtScope&) = delete;
};

} // namespace test_alloc
