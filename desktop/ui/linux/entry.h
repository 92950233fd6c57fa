#pragma once
// The one entry of the application library: the command-line arguments after the program name,
// as UTF-8; returns the exit status.
extern "C" {
using TolkaAppMain = int(int argumentCount, const char* const* arguments);
__attribute__((visibility("default"))) int tolka_app_main(int argumentCount, const char* const* arguments);
// Shows why the program does not start (UTF-8) where there is a display, and returns once the
// user has read it.
using TolkaAppRefused = void(const char* reason);
__attribute__((visibility("default"))) void tolka_app_refused(const char* reason);
}

inline constexpr char tolkaAppMainName[] = "tolka_app_main";
inline constexpr char tolkaAppRefusedName[] = "tolka_app_refused";
