#!/usr/bin/env bash
# Builds what the Windows program needs beyond MinGW-w64 and Boost's headers, from Debian's own
# source packages: OpenSSL 3 and libqrencode (static) and Qt (shared: Core, Gui, Widgets,
# Network, Test), cross-compiled for x86_64-w64-mingw32. The result lands in ROOT/<versions>/,
# named by the Debian versions that went in, and is reused while those versions stand.
# Prints that folder as its last line.
#   windows_deps.sh [ROOT]     (ROOT: build/windows-deps)
# JOBS sets the build's parallelism (default: every core).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(mkdir -p "${1:-$here/../build/windows-deps}" && cd "${1:-$here/../build/windows-deps}" && pwd)
jobs=${JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
# The same mirror the machine installs from; the archive's keyring checks the indices, and the
# indices the files.
mirror=${TOLKA_DEBIAN_MIRROR:-http://deb.debian.org}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

say() { echo "windows-deps: $*" >&2; }
fail() { say "$*"; exit 1; }

# Runs a build step with its output in LOG; on failure shows the log's end.
logged() {
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    tail -40 "$log" >&2
    fail "failed: $* (whole log: $log)"
  fi
}

# apt with a private sources list, state and cache: the machine's configuration stays as it is.
apt_dir=$root/apt
mkdir -p "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial"
cat >"$apt_dir/sources.list" <<EOF
deb-src [signed-by=$keyring] $mirror/debian bookworm main
deb-src [signed-by=$keyring] $mirror/debian bookworm-updates main
deb-src [signed-by=$keyring] $mirror/debian-security bookworm-security main
EOF
private_apt() {
  "$1" -o Dir::State="$apt_dir/state" -o Dir::Cache="$apt_dir/cache" \
    -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=- \
    -o Dir::State::status=/var/lib/dpkg/status "${@:2}"
}
command -v dpkg-source >/dev/null || fail "dpkg-dev is missing (apt-get source unpacks with it)"
[ -r "$keyring" ] || fail "Debian's archive keyring is missing ($keyring)"
for tool in $triple-gcc-posix $triple-g++-posix cmake ninja make perl; do
  command -v "$tool" >/dev/null || fail "$tool is missing (./dev installs it)"
done

# Qt's cross build runs the build machine's moc, rcc and uic: they must be of the same version.
qt_host_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools 2>/dev/null) ||
  fail "qt6-base-dev-tools is missing (Qt's cross build uses its moc, rcc and uic)"
packages=(openssl qrencode "qt6-base=$qt_host_version")

if ! private_apt apt-get update >"$root/apt-update.log" 2>&1; then
  tail -5 "$root/apt-update.log" >&2
  fail "Debian's source indices cannot be fetched (whole log: $root/apt-update.log)"
fi
# The version of each source package as the archive has it now: it names the folder.
declare -A version
for p in "${packages[@]}"; do
  name=${p%%=*}
  dsc=$(private_apt apt-get source --print-uris "$p" 2>/dev/null | grep -o "'[^']*\.dsc'" | head -1) ||
    fail "Debian's archive has no source package $p"
  dsc=${dsc//\'/}
  dsc=${dsc##*/}
  dsc=${dsc//%7e/\~}
  dsc=${dsc//%2b/+}
  v=${dsc#"${name}"_}
  version[$name]=${v%.dsc}
done
name="openssl-${version[openssl]}_qrencode-${version[qrencode]}_qt6-base-${version[qt6-base]}"
dest=$root/${name//\~/-}
if [ -e "$dest/.complete" ]; then
  echo "$dest"
  exit 0
fi

say "building into $dest (logs in $dest.work/*.log)"
rm -rf "$dest" "$dest.work"
work=$dest.work
mkdir -p "$work/src" "$dest"

# Fetches and unpacks a source package; prints the folder it unpacked into.
fetch() {
  local package=$1 name=${1%%=*} log=$work/fetch-${1%%=*}.log
  (cd "$work/src" && private_apt apt-get source --download-only "$package") >>"$log" 2>&1 || true
  local dsc
  dsc=$(ls "$work/src/${name}_"*.dsc 2>/dev/null | head -1)
  [ -n "$dsc" ] || { tail -20 "$log" >&2; fail "the source package $package cannot be fetched (whole log: $log)"; }
  if (cd "$work/src" && dpkg-source -x "${dsc##*/}" "$name") >>"$log" 2>&1; then
    echo "$work/src/$name"
    return
  fi
  # A mirror that lacks the Debian part of a package still holds its upstream source, whose
  # hash the signed index has just checked: that builds the same library.
  rm -rf "${work:?}/src/$name"
  local orig
  orig=$(ls "$work/src/${name}_"*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | head -1)
  [ -n "$orig" ] || { tail -20 "$log" >&2; fail "the source package $package cannot be unpacked (whole log: $log)"; }
  say "Debian's packaging of $name could not be fetched (see $log); building its upstream source as the archive holds it"
  mkdir -p "$work/src/$name"
  tar -xf "$orig" -C "$work/src/$name" --strip-components=1
  echo "$work/src/$name"
}

started=$SECONDS
src=$(fetch openssl)
(cd "$src" && logged "$work/openssl.log" ./Configure mingw64 --cross-compile-prefix=$triple- \
  no-shared no-tests --prefix="$dest" --libdir=lib &&
  logged "$work/openssl.log" make -j"$jobs" build_libs &&
  logged "$work/openssl.log" make install_dev)
say "OpenSSL ${version[openssl]}: $((SECONDS - started)) s"

started=$SECONDS
src=$(fetch qrencode)
logged "$work/qrencode.log" cmake -G Ninja -S "$src" -B "$work/qrencode-build" \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$dest" -DBUILD_SHARED_LIBS=OFF -DWITH_TOOLS=OFF -DWITHOUT_PNG=ON
logged "$work/qrencode.log" cmake --build "$work/qrencode-build" -j"$jobs" --target install
say "libqrencode ${version[qrencode]}: $((SECONDS - started)) s"

# Qt's own TLS is never used (ours is OpenSSL), so it gets Windows' Schannel and no OpenSSL.
# Debian's source leaves out the tablet (wintab) headers.
started=$SECONDS
src=$(fetch "qt6-base=$qt_host_version")
logged "$work/qt.log" cmake -G Ninja -S "$src" -B "$work/qt-build" \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$dest/qt" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
  -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF \
  -DFEATURE_concurrent=OFF -DFEATURE_tabletevent=OFF \
  -DFEATURE_openssl=OFF -DFEATURE_schannel=ON -DFEATURE_zstd=OFF
logged "$work/qt.log" cmake --build "$work/qt-build" -j"$jobs"
logged "$work/qt.log" cmake --install "$work/qt-build"
say "Qt ${version[qt6-base]}: $((SECONDS - started)) s"

printf 'openssl %s\nqrencode %s\nqt6-base %s\n' "${version[openssl]}" "${version[qrencode]}" \
  "${version[qt6-base]}" >"$dest/versions.txt"
mkdir -p "$dest/logs" && cp "$work"/*.log "$dest/logs/"
rm -rf "$work"
# Written last: a folder without it is half-built and is built again.
touch "$dest/.complete"
echo "$dest"
