// Data the compiler's code and the standard library headers expect each
// module to define for itself.

#include <cstddef>

extern "C" {

// Referenced by every object that uses floating point.
int _fltused = 0x9875;

// The instruction set the library's code may use; SSE2 is what this build
// requires, nothing more is assumed.
int __isa_available = 1;

// The head of this module's list of type_info::name() strings, freed when
// the module is unloaded.
struct __type_info_node {
    void* _MemPtr;
    __type_info_node* _Next;
};
__type_info_node __type_info_root_node = {nullptr, nullptr};

// The virtual function table that every type descriptor the compiler emits
// points to. Nothing in this code base destroys or copies a type_info (they
// are static data), so its one slot, the deleting destructor, is never
// called; it is here because the run time's descriptors must point
// somewhere. The table is a symbol of the run time's own, defined here in
// assembly since the compiler will not emit this class's table itself.
void __cdecl sar_type_info_deleting_destructor_unused() {}
}

__asm__(".section .rdata,\"dr\"\n"
        ".p2align 2\n"
        ".globl \"??_7type_info@@6B@\"\n"
        "\"??_7type_info@@6B@\":\n"
        ".long _sar_type_info_deleting_destructor_unused\n"
        ".text\n");

namespace std {
struct nothrow_t {
    explicit nothrow_t() = default;
};
extern const nothrow_t nothrow;
const nothrow_t nothrow{};
} // namespace std
