# Builds the phone page with web/build.mjs into OUT_DIR and writes OUT_SOURCE, a C++ source
# holding every built file, so the receiver serves the page without reading anything from disk.
# Run by the build: cmake -DNODE=… -DWEB_DIR=… -DOUT_DIR=… -DOUT_SOURCE=… -P build_web_page.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT IS_DIRECTORY "${WEB_DIR}/node_modules")
  message(FATAL_ERROR "The phone page's packages are missing: run ./dev build (or npm ci in ${WEB_DIR})")
endif()

execute_process(COMMAND "${NODE}" "${WEB_DIR}/build.mjs" "${OUT_DIR}"
  RESULT_VARIABLE built OUTPUT_QUIET)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "The phone page did not build (node web/build.mjs: ${built})")
endif()

# Each extension the page may use, with the type browsers are told; a new kind must be added here.
set(type_html "text/html; charset=utf-8")
set(type_js "text/javascript; charset=utf-8")
set(type_css "text/css; charset=utf-8")
set(type_svg "image/svg+xml")
set(type_png "image/png")
set(type_webmanifest "application/manifest+json")

file(GLOB names RELATIVE "${OUT_DIR}" "${OUT_DIR}/*")
list(SORT names)
if(NOT "index.html" IN_LIST names)
  message(FATAL_ERROR "The phone page's build wrote no index.html into ${OUT_DIR}")
endif()

set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS names)
  if(IS_DIRECTORY "${OUT_DIR}/${name}" OR NOT name MATCHES "^[A-Za-z0-9_.-]+$")
    message(FATAL_ERROR "The phone page's build wrote ${name}, which is not a plain file name")
  endif()
  string(REGEX MATCH "[^.]+$" extension "${name}")
  if(NOT DEFINED type_${extension})
    message(FATAL_ERROR "The phone page has ${name}, and .${extension} has no content type in cmake/build_web_page.cmake")
  endif()
  file(SHA256 "${OUT_DIR}/${name}" hash)
  file(READ "${OUT_DIR}/${name}" hex HEX)
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  if(name STREQUAL "index.html")
    set(path "/web/")
    set(immutable false)
  else()
    set(path "/web/${name}")
    set(immutable true)
  endif()
  # A zero-length array is not C++; an empty file still needs one element, left out of its size.
  string(APPEND arrays "const unsigned char file${index}[] = {\n${bytes}0};\n")
  string(APPEND entries "    {\"${path}\", \"${type_${extension}}\", \"\\\"${hash}\\\"\", ${immutable}, "
    "{reinterpret_cast<const char*>(file${index}), sizeof file${index} - 1}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(text "// Made by cmake/build_web_page.cmake from the output of web/build.mjs; not to be edited.
#include \"core/web_files.h\"

namespace tolka::core {

namespace {

${arrays}
const WebFile files[] = {
${entries}};

}  // namespace

std::span<const WebFile> webFiles() { return files; }

}  // namespace tolka::core
")
# Written only when it changed, so that a page built again the same compiles nothing.
file(WRITE "${OUT_SOURCE}.new" "${text}")
file(COPY_FILE "${OUT_SOURCE}.new" "${OUT_SOURCE}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT_SOURCE}.new")
