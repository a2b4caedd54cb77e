// The module's thread-local storage as the loader sets it up: the template
// of its variables between the .tls markers (the compiler's go in .tls$,
// which the linker sorts between them), the slot index the loader fills,
// and the directory the linker points the image's header at (_tls_used).
// No TLS callbacks.

#pragma section(".tls", read, write)
#pragma section(".tls$ZZZ", read, write)
#pragma section(".CRT$XLA", long, read)
#pragma section(".CRT$XLZ", long, read)

extern "C" {

__declspec(allocate(".tls")) char _tls_start = 0;
__declspec(allocate(".tls$ZZZ")) char _tls_end = 0;
unsigned long _tls_index = 0;

typedef void(__stdcall* SarTlsCallback)(void*, unsigned long, void*);
__declspec(allocate(".CRT$XLA")) SarTlsCallback __xl_a = nullptr;
__declspec(allocate(".CRT$XLZ")) SarTlsCallback __xl_z = nullptr;

// IMAGE_TLS_DIRECTORY32: every field 32 bits, the addresses as pointers.
struct SarTlsDirectory {
    char* startOfRawData;
    char* endOfRawData;
    unsigned long* addressOfIndex;
    SarTlsCallback* addressOfCallbacks;
    unsigned long sizeOfZeroFill;
    unsigned long characteristics;
};
extern const SarTlsDirectory _tls_used = {&_tls_start, &_tls_end, &_tls_index, &__xl_a + 1, 0, 0};
}

// Where 32-bit Windows keeps a thread's TLS array: offset 0x2C in the thread
// block that FS points to. Compiled code reads fs:[__tls_array].
__asm__(".globl __tls_array\n"
        "__tls_array = 44\n");
