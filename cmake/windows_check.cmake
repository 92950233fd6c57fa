# The Windows code that needs neither Qt nor OpenSSL: the platform layer of the controller, the
# Windows forms in core and the host program, with their tests, run under Wine.
enable_language(RC)
enable_testing()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# Lean Windows headers: each file includes the parts of the API it uses.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)

# Debian ships Boost's headers for the build machine only. Asio is header-only and works with
# MinGW, so the cross build sees Boost's own folder and nothing else of /usr/include.
set(TOLKA_BOOST_INCLUDE ${CMAKE_BINARY_DIR}/boost-include)
file(MAKE_DIRECTORY ${TOLKA_BOOST_INCLUDE})
file(CREATE_LINK /usr/include/boost ${TOLKA_BOOST_INCLUDE}/boost SYMBOLIC)
add_library(tolka_boost_headers INTERFACE)
target_include_directories(tolka_boost_headers SYSTEM INTERFACE ${TOLKA_BOOST_INCLUDE})
target_compile_definitions(tolka_boost_headers INTERFACE BOOST_ASIO_NO_DEPRECATED)
target_link_libraries(tolka_boost_headers INTERFACE ws2_32 mswsock)

# GoogleTest from Debian's source package, built with the cross compiler.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_library(tolka_windows_platform STATIC
  core/platform/windows/volume.cpp
  core/text.cpp
  desktop/advertiser.cpp
  desktop/network_check.cpp)
file(GLOB TOLKA_WINDOWS_PLATFORM_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/desktop/platform/windows/*.cpp)
# The product names log through spdlog, which this build has not: the windows preset builds them
# and its desktop check runs them.
list(FILTER TOLKA_WINDOWS_PLATFORM_SOURCES EXCLUDE REGEX "/product_names\\.cpp$")
target_sources(tolka_windows_platform PRIVATE ${TOLKA_WINDOWS_PLATFORM_SOURCES})
target_include_directories(tolka_windows_platform PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tolka_windows_platform PUBLIC tolka_boost_headers
  dnsapi iphlpapi shell32 ole32 oleaut32 uuid advapi32 gdi32 user32)
target_compile_options(tolka_windows_platform PRIVATE ${TOLKA_WARNINGS})

add_subdirectory(runner/windows)
add_subdirectory(tests/windows)
