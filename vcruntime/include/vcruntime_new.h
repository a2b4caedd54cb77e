/*
 * Declares the replaceable allocation operators and defines the placement forms. Plain new reports
 * failure by throwing, the nothrow forms by returning null. The align_val_t forms are a separate
 * family, since vcruntime/startup/NewDelete.cpp puts them on different heap functions: a block
 * must be released by a delete of the family that allocated it.
 */
#pragma once
#include <vcruntime.h>

#pragma pack(push, _CRT_PACKING)

namespace std {
// A distinct type rather than a plain size_t, so that an alignment can't be taken for the size in
// the sized delete overloads.
enum class align_val_t : size_t {};
struct nothrow_t {
    // Explicit, so that an empty {} argument doesn't convert to the tag.
    explicit nothrow_t() = default;
};
extern const nothrow_t nothrow;
} // namespace std

[[nodiscard]] void* __cdecl operator new(size_t _Size);
[[nodiscard]] void* __cdecl operator new(size_t _Size, const std::nothrow_t&) noexcept;
[[nodiscard]] void* __cdecl operator new[](size_t _Size);
[[nodiscard]] void* __cdecl operator new[](size_t _Size, const std::nothrow_t&) noexcept;
void __cdecl operator delete(void* _Block) noexcept;
void __cdecl operator delete(void* _Block, const std::nothrow_t&) noexcept;
void __cdecl operator delete[](void* _Block) noexcept;
void __cdecl operator delete[](void* _Block, const std::nothrow_t&) noexcept;
void __cdecl operator delete(void* _Block, size_t _Size) noexcept;
void __cdecl operator delete[](void* _Block, size_t _Size) noexcept;

[[nodiscard]] void* __cdecl operator new(size_t _Size, std::align_val_t _Al);
[[nodiscard]] void* __cdecl operator new(size_t _Size, std::align_val_t _Al, const std::nothrow_t&) noexcept;
[[nodiscard]] void* __cdecl operator new[](size_t _Size, std::align_val_t _Al);
[[nodiscard]] void* __cdecl operator new[](size_t _Size, std::align_val_t _Al, const std::nothrow_t&) noexcept;
void __cdecl operator delete(void* _Block, std::align_val_t _Al) noexcept;
void __cdecl operator delete(void* _Block, std::align_val_t _Al, const std::nothrow_t&) noexcept;
void __cdecl operator delete[](void* _Block, std::align_val_t _Al) noexcept;
void __cdecl operator delete[](void* _Block, std::align_val_t _Al, const std::nothrow_t&) noexcept;
void __cdecl operator delete(void* _Block, size_t _Size, std::align_val_t _Al) noexcept;
void __cdecl operator delete[](void* _Block, size_t _Size, std::align_val_t _Al) noexcept;

#define __PLACEMENT_NEW_INLINE
[[nodiscard]] inline void* __cdecl operator new(size_t, void* _Where) noexcept { return _Where; }
// Called when a constructor throws during placement new; the storage belongs to the caller, so
// there is nothing to free.
inline void __cdecl operator delete(void*, void*) noexcept {}
#define __PLACEMENT_VEC_NEW_INLINE
[[nodiscard]] inline void* __cdecl operator new[](size_t, void* _Where) noexcept { return _Where; }
inline void __cdecl operator delete[](void*, void*) noexcept {}

#pragma pack(pop)
