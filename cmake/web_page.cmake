# The phone page, built by web/build.mjs and embedded as a generated source in a library of its
# own: a change to the page compiles that one file and relinks, nothing else of the core.
find_program(TOLKA_NODE node)
if(NOT TOLKA_NODE)
  message(FATAL_ERROR "Node.js is missing; it builds the phone page: run ./dev build (or install Debian's nodejs)")
endif()

set(TOLKA_WEB_DIR ${PROJECT_SOURCE_DIR}/web)
# Where the built page lands; the tests compare what is served with it.
set(TOLKA_WEB_OUT ${PROJECT_BINARY_DIR}/web)
set(TOLKA_WEB_SOURCE ${PROJECT_BINARY_DIR}/generated/web_files.cpp)
file(GLOB_RECURSE TOLKA_WEB_INPUTS CONFIGURE_DEPENDS ${TOLKA_WEB_DIR}/src/*)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated)

add_custom_command(
  OUTPUT ${TOLKA_WEB_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DNODE=${TOLKA_NODE} -DWEB_DIR=${TOLKA_WEB_DIR} -DOUT_DIR=${TOLKA_WEB_OUT}
          -DOUT_SOURCE=${TOLKA_WEB_SOURCE} -P ${PROJECT_SOURCE_DIR}/cmake/build_web_page.cmake
  DEPENDS ${TOLKA_WEB_INPUTS} ${TOLKA_WEB_DIR}/build.mjs ${TOLKA_WEB_DIR}/package-lock.json
          ${PROJECT_SOURCE_DIR}/cmake/build_web_page.cmake
  COMMENT "Building the phone page"
  VERBATIM)

add_library(tolka_web_files STATIC ${TOLKA_WEB_SOURCE})
target_include_directories(tolka_web_files PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(tolka_web_files PRIVATE ${TOLKA_WARNINGS})
