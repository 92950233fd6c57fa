# The Windows program's libraries: OpenSSL (and, for the screens, Qt and libqrencode) from the
# folder cmake/windows_deps.sh builds, passed in as TOLKA_WINDOWS_DEPS; Boost, Boost.JSON,
# spdlog, fmt and CLI11 as Debian's headers, compiled header-only with the cross compiler.
set(TOLKA_WINDOWS_DEPS "" CACHE PATH "The folder cmake/windows_deps.sh printed")
if(NOT EXISTS "${TOLKA_WINDOWS_DEPS}/.complete")
  message(FATAL_ERROR "TOLKA_WINDOWS_DEPS (\"${TOLKA_WINDOWS_DEPS}\") is no finished build of cmake/windows_deps.sh; ./dev test builds one")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${TOLKA_WINDOWS_DEPS})
set(OPENSSL_USE_STATIC_LIBS TRUE)
find_package(OpenSSL 3 REQUIRED)
# pkg-config sees the folder's libraries only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${TOLKA_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
find_package(PkgConfig REQUIRED)

# Lean Windows headers: each file includes the parts of the API it uses.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
# Debian ships these headers for the build machine only; the cross build sees their own folders
# and nothing else of /usr/include.
set(TOLKA_DEBIAN_INCLUDE ${CMAKE_BINARY_DIR}/debian-include)
file(MAKE_DIRECTORY ${TOLKA_DEBIAN_INCLUDE})
foreach(folder boost spdlog fmt CLI)
  file(CREATE_LINK /usr/include/${folder} ${TOLKA_DEBIAN_INCLUDE}/${folder} SYMBOLIC)
endforeach()

add_library(tolka_windows_headers INTERFACE)
target_include_directories(tolka_windows_headers SYSTEM INTERFACE ${TOLKA_DEBIAN_INCLUDE})
target_link_libraries(tolka_windows_headers INTERFACE ws2_32 mswsock)

# Boost.JSON's sources are compiled once, in a library of their own.
set(TOLKA_BOOST_JSON_SOURCE ${CMAKE_BINARY_DIR}/generated/boost_json.cpp)
file(WRITE ${TOLKA_BOOST_JSON_SOURCE} "#include <boost/json/src.hpp>\n")
add_library(tolka_boost_json STATIC ${TOLKA_BOOST_JSON_SOURCE})
target_link_libraries(tolka_boost_json PUBLIC tolka_windows_headers)
add_library(Boost::json ALIAS tolka_boost_json)

# CLI11, tolka-send's command line, is header-only everywhere.
add_library(tolka_cli11 INTERFACE)
target_link_libraries(tolka_cli11 INTERFACE tolka_windows_headers)
add_library(CLI11::CLI11 ALIAS tolka_cli11)

# Debian's spdlog is set to use fmt from outside; both header-only here.
add_library(tolka_spdlog INTERFACE)
target_link_libraries(tolka_spdlog INTERFACE tolka_windows_headers)
target_compile_definitions(tolka_spdlog INTERFACE SPDLOG_HEADER_ONLY FMT_HEADER_ONLY)
add_library(spdlog::spdlog ALIAS tolka_spdlog)

# GoogleTest from Debian's source package, built with the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Test programs run (and are listed) under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/windows/run_under_wine.sh)
