/*
 * The base of the standard exceptions, each holding its message as a pointer with a flag that says
 * whether the string is owned. Copying and destroying go through two run-time functions that act
 * on that flag, so the derived classes here just choose a message.
 */
#pragma once
#include <vcruntime.h>
#include <eh.h>

extern "C" {
_ACRTIMP terminate_handler __cdecl _get_terminate(void);
_ACRTIMP unexpected_handler __cdecl _get_unexpected(void);
}

#pragma pack(push, _CRT_PACKING)

extern "C" {
struct __std_exception_data {
    const char* _What;
    bool _DoFree;
};
_VCRTIMP void __cdecl __std_exception_copy(const __std_exception_data* _From, __std_exception_data* _To);
_VCRTIMP void __cdecl __std_exception_destroy(__std_exception_data* _Data);
}

namespace std {

class exception {
public:
    exception() noexcept : _Data() {}
    explicit exception(const char* const _Message) noexcept : _Data()
    {
        // The flag set here makes the copy duplicate the string, so the caller's buffer may go
        // away afterwards.
        const __std_exception_data _Init = {_Message, true};
        __std_exception_copy(&_Init, &_Data);
    }
    // Keeps the pointer itself, with _DoFree false: no allocation, which suits bad_alloc, but the
    // string must outlive the object and its copies.
    exception(const char* const _Message, int) noexcept : _Data() { _Data._What = _Message; }
    exception(const exception& _Other) noexcept : _Data() { __std_exception_copy(&_Other._Data, &_Data); }
    exception& operator=(const exception& _Other) noexcept
    {
        // Without this test, self-assignment would free an owned string and then copy from it.
        if (this != &_Other) {
            __std_exception_destroy(&_Data);
            __std_exception_copy(&_Other._Data, &_Data);
        }
        return *this;
    }
    virtual ~exception() noexcept { __std_exception_destroy(&_Data); }
    virtual const char* what() const { return _Data._What ? _Data._What : "Unknown exception"; }

private:
    __std_exception_data _Data;
};

class bad_exception : public exception {
public:
    bad_exception() noexcept : exception("bad exception", 1) {}
};

class bad_alloc : public exception {
public:
    bad_alloc() noexcept : exception("bad allocation", 1) {}

private:
    friend class bad_array_new_length;
    bad_alloc(const char* const _Message) noexcept : exception(_Message, 1) {}
};

class bad_array_new_length : public bad_alloc {
public:
    bad_array_new_length() noexcept : bad_alloc("bad array new length") {}
};

} // namespace std

#pragma pack(pop)
