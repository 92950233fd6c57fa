# Cross-compiling for 64-bit Windows with Debian's MinGW-w64. The posix thread model is the one
# whose libstdc++ has std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOLKA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLKA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLKA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLKA_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TOLKA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No MinGW runtime DLLs to ship beside the programs, and none for Wine to find.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
