#pragma once
// The one entry of the application library: the command-line arguments after the program name,
// as UTF-8; returns the exit status.
extern "C" {
using TolkaAppMain = int(int argumentCount, const char* const* arguments);
__attribute__((visibility("default"))) int tolka_app_main(int argumentCount, const char* const* arguments);
}

inline constexpr char tolkaAppMainName[] = "tolka_app_main";
