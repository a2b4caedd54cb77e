// The global operator new and delete of a module, as /MD links them in: on
// the C run time's heap, calling the new handler when memory runs out and
// throwing std::bad_alloc when there is none.

#include <cstdlib>
#include <new>

extern "C" __declspec(dllimport) int __cdecl _callnewh(size_t size);
extern "C" __declspec(dllimport) void* __cdecl _aligned_malloc(size_t size, size_t alignment);
extern "C" __declspec(dllimport) void __cdecl _aligned_free(void* block);

namespace {

// Loops until malloc succeeds or the new handler gives up; a handler may also throw out of here
// itself. A request of 0 asks malloc for 1 byte, so an empty new still gets a block of its own and
// null means failure alone.
void* Allocate(size_t size)
{
    for (;;) {
        if (void* block = std::malloc(size == 0 ? 1 : size))
            return block;
        // Nonzero means a handler ran and wants another try; 0 means there is none or it gave up.
        if (_callnewh(size) == 0)
            throw std::bad_alloc{};
    }
}

// The same loop on the aligned heap functions. The alignment must be a power of two, and the block
// must go back through _aligned_free, since its address need not be the one the heap gave out.
void* AllocateAligned(size_t size, std::align_val_t alignment)
{
    for (;;) {
        if (void* block = _aligned_malloc(size == 0 ? 1 : size, static_cast<size_t>(alignment)))
            return block;
        if (_callnewh(size) == 0)
            throw std::bad_alloc{};
    }
}

} // namespace

void* __cdecl operator new(size_t size) { return Allocate(size); }
void* __cdecl operator new[](size_t size) { return Allocate(size); }
void* __cdecl operator new(size_t size, const std::nothrow_t&) noexcept
{
    // An exception leaving a noexcept function ends the process, so bad_alloc, and whatever a new
    // handler throws, becomes null here.
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* __cdecl operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// free ignores null, so deleting a null pointer needs no test.
void __cdecl operator delete(void* block) noexcept { std::free(block); }
void __cdecl operator delete[](void* block) noexcept { std::free(block); }
// The size is dropped: the heap keeps its own record of each block.
void __cdecl operator delete(void* block, size_t) noexcept { std::free(block); }
void __cdecl operator delete[](void* block, size_t) noexcept { std::free(block); }
void __cdecl operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void __cdecl operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

void* __cdecl operator new(size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* __cdecl operator new[](size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* __cdecl operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return AllocateAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* __cdecl operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t& tag) noexcept
{
    return operator new(size, alignment, tag);
}
// These pair with AllocateAligned; _aligned_free finds the start of the block without being told
// the alignment.
void __cdecl operator delete(void* block, std::align_val_t) noexcept { _aligned_free(block); }
void __cdecl operator delete[](void* block, std::align_val_t) noexcept { _aligned_free(block); }
void __cdecl operator delete(void* block, size_t, std::align_val_t) noexcept { _aligned_free(block); }
void __cdecl operator delete[](void* block, size_t, std::align_val_t) noexcept { _aligned_free(block); }
void __cdecl operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { _aligned_free(block); }
void __cdecl operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { _aligned_free(block); }
