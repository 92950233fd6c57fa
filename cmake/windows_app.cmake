# The Windows program whole: the screens in data\app.dll against the Qt that
# cmake/windows_deps.sh built, the host around them, the installer and the zip, and their checks.
set(QT_HOST_PATH /usr CACHE PATH "The build machine's Qt, whose moc, rcc and uic the cross build runs")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
list(APPEND CMAKE_FIND_ROOT_PATH ${TOLKA_WINDOWS_DEPS}/qt)
find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Network)
add_subdirectory(shared_ui)
add_subdirectory(desktop/ui)
add_subdirectory(runner/windows)
add_subdirectory(packaging/windows)
add_subdirectory(tests/windows/app)
