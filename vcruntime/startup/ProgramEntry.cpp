// A console program's entry point: the C run time's arguments and
// environment, the module's statics, main, and exit with its result.

#include "StartupInternal.h"

extern "C" {
enum _crt_app_type { _crt_unknown_app, _crt_console_app, _crt_gui_app };
enum _crt_argv_mode { _crt_argv_no_arguments, _crt_argv_unexpanded_arguments, _crt_argv_expanded_arguments };
__declspec(dllimport) void __cdecl _set_app_type(_crt_app_type type);
__declspec(dllimport) int __cdecl _configure_narrow_argv(_crt_argv_mode mode);
__declspec(dllimport) int __cdecl _initialize_narrow_environment(void);
__declspec(dllimport) int* __cdecl __p___argc(void);
__declspec(dllimport) char*** __cdecl __p___argv(void);
__declspec(dllimport) char** __cdecl _get_initial_narrow_environment(void);
__declspec(dllimport) __declspec(noreturn) void __cdecl exit(int status);
}

// main is never mangled; a main of two parameters takes the third as cdecl ignores it.
int main(int argc, char** argv, char** envp);

extern "C" SAR_STARTUP_UNGUARDED int __cdecl mainCRTStartup(void)
{
    sar_startup::InitialiseSecurityCookie();
    sar_startup::SetModuleIsDll(false);
    _set_app_type(_crt_console_app);
    if (_configure_narrow_argv(_crt_argv_unexpanded_arguments) != 0 || _initialize_narrow_environment() != 0 ||
        !sar_startup::RunInitialisers())
        exit(255);
    exit(main(*__p___argc(), *__p___argv(), _get_initial_narrow_environment()));
}
