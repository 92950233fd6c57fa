#!/usr/bin/env bash
# Checks the built tolka-receiver and tolka .debs the way Debian, a server and a desktop see them:
# their contents and dependencies (the receiver's whole dependency closure without Qt), Debian's
# hardening in every binary, the user unit's sandbox, desktop-file-validate, appstreamcli,
# lintian (no errors), the receiver installed alone into a scratch root, both installed, the menu
# entry's Exec line started for real, and a removal that leaves nothing behind.
#   check_package.sh TOLKA-RECEIVER.deb TOLKA.deb
set -euo pipefail
receiver_deb=$(realpath "$1")
desktop_deb=$(realpath "$2")
work=$(mktemp -d /tmp/tolka-package.XXXXXX)
root=$work/root
desktop_pid=
cleanup() {
  if [ -n "$desktop_pid" ]; then
    kill $(ps -o pid= --ppid "$desktop_pid") 2>/dev/null || true
    wait "$desktop_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package check: $*" >&2; exit 1; }
app_id=app.tolka.Tolka

# Lists a package's files, one per line, as ./usr/... (links as "path -> target").
contents() {
  dpkg-deb --contents "$1" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }'
}
expect_files() {
  local list=$1 file
  shift
  for file in "$@"; do
    grep -q "^${file}\( -> .*\)\?$" "$list" || fail "$file is missing from ${list##*/}"
  done
}

echo "== contents of ${receiver_deb##*/}"
contents "$receiver_deb" | tee "$work/receiver.contents"
expect_files "$work/receiver.contents" \
  ./usr/bin/tolka-receiver ./usr/bin/tolka-send ./usr/lib/systemd/user/tolka-receiver.service \
  ./usr/share/man/man1/tolka-receiver.1.gz ./usr/share/man/man1/tolka-send.1.gz \
  ./usr/share/doc/tolka-receiver/copyright ./usr/share/doc/tolka-receiver/changelog.gz
grep -q '^\./usr/lib/tolka/' "$work/receiver.contents" && fail "the receiver package holds the desktop program"

echo "== contents of ${desktop_deb##*/}"
contents "$desktop_deb" | tee "$work/desktop.contents"
expected=(
  ./usr/bin/tolka ./usr/lib/tolka/tolka_desktop ./usr/lib/tolka/data/libapp.so
  ./usr/lib/tolka/data/assets/MaterialIcons-Regular.ttf
  ./usr/share/applications/$app_id.desktop ./usr/share/metainfo/$app_id.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/$app_id.svg ./usr/share/man/man1/tolka.1.gz
  ./usr/share/doc/tolka/copyright ./usr/share/doc/tolka/changelog.gz
)
for edge in 16 22 24 32 48 64 128 256 512; do expected+=("./usr/share/icons/hicolor/${edge}x${edge}/apps/$app_id.png"); done
expect_files "$work/desktop.contents" "${expected[@]}"
others=$(grep '/apps/[^/]\+$' "$work/desktop.contents" | grep -v "/apps/$app_id\.\(png\|svg\)$" || true)
[ -z "$others" ] || fail "icons under another name than $app_id: $others"
grep -qx './usr/bin/tolka -> ../lib/tolka/tolka_desktop' "$work/desktop.contents" || fail "the launcher does not lead to the program"
font=$(sed -n 's|^\./usr/lib/tolka/data/assets/MaterialIcons-Regular\.ttf -> ||p' "$work/desktop.contents")
[ -f "$(realpath -m "/usr/lib/tolka/data/assets/$font")" ] || fail "the icon font link leads nowhere: $font"
# Files, not the folders both have: each belongs to one package.
both=$(comm -12 <(grep -v '/$' "$work/receiver.contents" | sort) <(grep -v '/$' "$work/desktop.contents" | sort))
[ -z "$both" ] || fail "in both packages: $both"

echo "== dependencies"
version=$(dpkg-deb --field "$desktop_deb" Version)
receiver_depends=$(dpkg-deb --field "$receiver_deb" Depends)
desktop_depends=$(dpkg-deb --field "$desktop_deb" Depends)
echo "tolka-receiver Depends: $receiver_depends"
echo "tolka Depends: $desktop_depends"
has() { [[ ", $1," == *", $2 "* || ", $1," == *", $2,"* ]]; }
# Computed from the binaries: each of these libraries is linked by one of them.
for library in libssl3 libavahi-client3 libdbus-1-3 libqrencode4; do
  has "$receiver_depends" "$library" || fail "tolka-receiver's Depends lacks $library"
done
for library in libqt6widgets6 qt6-qpa-plugins; do
  has "$desktop_depends" "$library" || fail "tolka's Depends lacks $library"
done
[[ ", $desktop_depends," == *", tolka-receiver (= $version),"* ]] || fail "tolka does not depend on its own tolka-receiver"
# Everything installing tolka-receiver alone would bring, whatever this machine has already.
names=$(echo "$receiver_depends" | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/ //g' | grep -v '^$')
# shellcheck disable=SC2086
apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
  --no-enhances $names 2>/dev/null | grep -v '^ ' | grep -v '^<' | sort -u > "$work/closure"
[ -s "$work/closure" ] || fail "apt-cache found no dependency closure for tolka-receiver"
qt=$(grep -Ei '^(lib)?qt|x11|libgl|wayland|gtk' "$work/closure" || true)
[ -z "$qt" ] || fail "installing tolka-receiver pulls desktop libraries: $(echo $qt)"
# shellcheck disable=SC2046
kib=$(apt-cache show --no-all-versions $(cat "$work/closure") 2>/dev/null | sed -n 's/^Installed-Size: //p' | awk '{ s += $1 } END { print s + 0 }')
echo "tolka-receiver alone pulls $(wc -l < "$work/closure") packages ($((kib / 1024)) MiB installed), none of Qt, X11, Wayland or GTK"

echo "== hardening"
# What dpkg-buildflags gives with hardening=+all: PIE, stack protector, FORTIFY, RELRO, BIND_NOW.
# Control-flow protection is not among bookworm's flags, so it is not asked for.
dpkg-deb -x "$receiver_deb" "$work/tree"
dpkg-deb -x "$desktop_deb" "$work/tree"
for binary in usr/bin/tolka-receiver usr/bin/tolka-send usr/lib/tolka/tolka_desktop usr/lib/tolka/data/libapp.so; do
  hardening-check --nocfprotection "$work/tree/$binary" > "$work/hardening" || { cat "$work/hardening" >&2; fail "$binary is not hardened"; }
  echo "$binary: $(grep -c ': yes' "$work/hardening") checks passed"
done

echo "== the user unit"
unit=$work/tree/usr/lib/systemd/user/tolka-receiver.service
# The user manager has no network-online.target, multi-user.target and the like: ordering on
# them does nothing there but hide the mistake.
if grep -E '^(After|Before|Wants|Requires|BindsTo|WantedBy)=.*\b(network|network-online|multi-user|graphical|nss-lookup|remote-fs)\.target' "$unit"; then
  fail "the user unit names a target the user manager does not have"
fi
mkdir -m 700 "$work/runtime"
exposure=$(XDG_RUNTIME_DIR=$work/runtime systemd-analyze security --offline=yes --user "$unit" 2>&1 |
  sed -n 's/^→ Overall exposure level for tolka-receiver.service: \([0-9.]*\).*/\1/p')
[ -n "$exposure" ] || fail "systemd-analyze security gave no score"
echo "systemd-analyze security: exposure $exposure"
awk -v score="$exposure" 'BEGIN { exit !(score < 3) }' || fail "the unit's exposure $exposure is not below 3"

echo "== desktop-file-validate, appstreamcli"
desktop-file-validate "$work/tree/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$work/tree/usr/share/metainfo/$app_id.metainfo.xml"
grep -qx "Icon=$app_id" "$work/tree/usr/share/applications/$app_id.desktop" || fail "the menu entry names another icon"
for edge in 16 256; do
  file "$work/tree/usr/share/icons/hicolor/${edge}x${edge}/apps/$app_id.png" | grep -q "PNG image data, $edge x $edge" ||
    fail "the ${edge}px icon is not a ${edge}px PNG"
done

echo "== lintian"
for deb in "$receiver_deb" "$desktop_deb"; do
  lintian --fail-on error "$deb" | tee "$work/lintian" || fail "lintian reports errors in ${deb##*/}"
  echo "lintian ${deb##*/}: $(grep -c '^E:' "$work/lintian" || true) errors, $(grep -c '^W:' "$work/lintian" || true) warnings"
done

echo "== the receiver alone in a scratch root"
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing into a scratch root and a private network namespace need root"
  exit 0
fi
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The scratch root has none of the dependencies: the system's own libraries serve.
install_into_root() {
  dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless -i "$@" >"$work/dpkg.log" 2>&1 ||
    { cat "$work/dpkg.log" >&2; fail "dpkg could not install ${*##*/}"; }
}
install_into_root "$receiver_deb"
"$root/usr/bin/tolka-receiver" --help | grep -q '^usage: tolka-receiver' || fail "tolka-receiver --help"
"$root/usr/bin/tolka-send" --help | grep -q '^    tolka-send - ' || fail "tolka-send --help"
"$root/usr/bin/tolka-send" --version | grep -qx "tolka-send $version" || fail "tolka-send --version"
[ ! -e "$root/usr/lib/tolka" ] || fail "the receiver alone brought the desktop program"
echo "installed alone: tolka-receiver --help, tolka-send --help and --version answer"

echo "== the desktop program beside it, and its menu entry's Exec line"
install_into_root "$desktop_deb"
"$root/usr/bin/tolka" --version | grep -qx "tolka $version" || fail "tolka --version"
# No display and no window: --help only prints.
env -i PATH=/usr/bin:/bin "$root/usr/bin/tolka" --help | grep -q '^usage: tolka' || fail "tolka --help"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$app_id.desktop" | head -1)
home=$work/home
mkdir -p "$home/.config/autostart" "$work/run"
chmod 700 "$work/run"
# An entry left by a build folder that is gone: the program rewrites it for itself at start.
printf '[Desktop Entry]\nType=Application\nName=Tolka\nExec="/gone/tolka_desktop" --hidden\n' > "$home/.config/autostart/tolka.desktop"
# A private network namespace keeps the listening service and any announcement to itself, and no
# bus of the machine is reachable.
env -i PATH="$root/usr/bin:/usr/bin:/bin" HOME="$home" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen \
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/no-bus" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
  unshare --net --fork --kill-child=TERM sh -c "exec $exec_line" > "$work/desktop.log" 2>&1 &
desktop_pid=$!
entry=$home/.config/autostart/tolka.desktop
for _ in $(seq 200); do grep -q '^TryExec=' "$entry" && break; sleep 0.1; done
kill -0 "$desktop_pid" 2>/dev/null || { cat "$work/desktop.log" >&2; fail "the program ended at start"; }
grep -qx "Exec=\"$root/usr/bin/tolka\" --hidden" "$entry" || { cat "$entry" >&2; fail "the sign-in entry does not start the installed launcher hidden"; }
tryexec=$(sed -n 's/^TryExec=//p' "$entry")
echo "the program runs; its sign-in entry starts $tryexec --hidden"
# unshare ignores SIGTERM while it waits, so the program itself is told to end.
kill $(ps -o pid= --ppid "$desktop_pid") 2>/dev/null || true
wait "$desktop_pid" 2>/dev/null || true
desktop_pid=
# The program itself ends on the signal its parent passes on when it goes.
running() { for exe in /proc/[0-9]*/exe; do readlink "$exe" 2>/dev/null || true; done | grep -F "$root/" || true; }
for _ in $(seq 100); do [ -z "$(running)" ] && break; sleep 0.1; done

echo "== removal"
dpkg --root="$root" --log=/dev/null --force-script-chrootless --purge tolka tolka-receiver >/dev/null
left=$(find "$root" -path "$root/var/lib/dpkg" -prune -o ! -type d -print)
[ -z "$left" ] || fail "removal left: $left"
[ -z "$(running)" ] || fail "still running after removal: $(running)"
# The user's entry stays in their home, where no package may reach; desktops skip it now that its
# program is gone.
[ ! -e "$tryexec" ] || fail "the sign-in entry still leads to $tryexec"
echo "removal left no file, no process, and a sign-in entry that desktops skip"
