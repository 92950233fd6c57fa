# What app.dll needs at run time, laid out as the program is installed: Qt's libraries and the
# MinGW runtime beside tolka_desktop.exe (Windows looks for a library's dependencies in the
# program's folder), Qt's plug-ins in data\plugins, where the application points Qt.
set(TOLKA_QT_LIBRARIES Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network)
set(TOLKA_QT_PLUGINS
  platforms Qt6::QWindowsIntegrationPlugin
  styles Qt6::QWindowsVistaStylePlugin
  imageformats Qt6::QJpegPlugin
  imageformats Qt6::QGifPlugin
  imageformats Qt6::QICOPlugin)
# Qt's plug-ins are linked against the MinGW runtime's libraries.
set(TOLKA_MINGW_RUNTIME)
foreach(library libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${found}" OR NOT EXISTS "${found}")
    message(FATAL_ERROR "The MinGW runtime library ${library} is missing (g++-mingw-w64-x86-64 installs it)")
  endif()
  list(APPEND TOLKA_MINGW_RUNTIME ${found})
endforeach()

set(copies)
foreach(library ${TOLKA_QT_LIBRARIES})
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${library}> ${TOLKA_APP_DIR}/)
endforeach()
foreach(library ${TOLKA_MINGW_RUNTIME})
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_if_different ${library} ${TOLKA_APP_DIR}/)
endforeach()
list(LENGTH TOLKA_QT_PLUGINS count)
math(EXPR last "${count} - 1")
foreach(index RANGE 0 ${last} 2)
  math(EXPR next "${index} + 1")
  list(GET TOLKA_QT_PLUGINS ${index} folder)
  list(GET TOLKA_QT_PLUGINS ${next} plugin)
  list(APPEND copies
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TOLKA_APP_DIR}/data/plugins/${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${plugin}> ${TOLKA_APP_DIR}/data/plugins/${folder}/)
endforeach()
add_custom_command(TARGET app POST_BUILD ${copies} COMMENT "Laying out Qt and the MinGW runtime beside the program")
