#!/usr/bin/env bash
# Checks a built tolka .deb the way Debian and a desktop see it: its contents and dependencies,
# desktop-file-validate, appstreamcli, lintian (no errors), an install into a scratch root, the
# installed programs' --help, the menu entry's Exec line started for real, and a removal that
# leaves nothing behind.
#   check_package.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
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

echo "== contents of ${deb##*/}"
dpkg-deb --contents "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | tee "$work/contents"
expected=(
  ./usr/bin/tolka ./usr/bin/tolka-receiver ./usr/bin/tolka-send
  ./usr/lib/tolka/tolka_desktop ./usr/lib/tolka/data/libapp.so ./usr/lib/tolka/data/assets/MaterialIcons-Regular.ttf
  ./usr/share/applications/tolka.desktop ./usr/share/metainfo/app.tolka.Tolka.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/tolka.svg
  ./usr/lib/systemd/user/tolka-receiver.service
  ./usr/share/man/man1/tolka.1.gz ./usr/share/man/man1/tolka-receiver.1.gz ./usr/share/man/man1/tolka-send.1.gz
  ./usr/share/doc/tolka/copyright ./usr/share/doc/tolka/changelog.gz
)
for edge in 16 22 24 32 48 64 128 256 512; do expected+=("./usr/share/icons/hicolor/${edge}x${edge}/apps/tolka.png"); done
for file in "${expected[@]}"; do
  grep -q "^${file}\( -> .*\)\?$" "$work/contents" || fail "$file is missing"
done
grep -qx './usr/bin/tolka -> ../lib/tolka/tolka_desktop' "$work/contents" || fail "the launcher does not lead to the program"
font=$(sed -n 's|^\./usr/lib/tolka/data/assets/MaterialIcons-Regular\.ttf -> ||p' "$work/contents")
[ -f "$(realpath -m "/usr/lib/tolka/data/assets/$font")" ] || fail "the icon font link leads nowhere: $font"

depends=$(dpkg-deb --field "$deb" Depends)
echo "== Depends: $depends"
# Computed from the binaries: each of these libraries is linked by one of them.
for library in libqt6widgets6 libssl3 libavahi-client3 libdbus-1-3 libqrencode4 qt6-qpa-plugins; do
  [[ ", $depends," == *", $library "* || ", $depends," == *", $library,"* ]] || fail "Depends lacks $library"
done

echo "== desktop-file-validate, appstreamcli"
dpkg-deb -x "$deb" "$work/tree"
desktop-file-validate "$work/tree/usr/share/applications/tolka.desktop"
appstreamcli validate --no-net "$work/tree/usr/share/metainfo/app.tolka.Tolka.metainfo.xml"
for edge in 16 256; do
  file "$work/tree/usr/share/icons/hicolor/${edge}x${edge}/apps/tolka.png" | grep -q "PNG image data, $edge x $edge" ||
    fail "the ${edge}px icon is not a ${edge}px PNG"
done

echo "== lintian"
lintian --fail-on error "$deb" | tee "$work/lintian" || fail "lintian reports errors"
echo "lintian: $(grep -c '^E:' "$work/lintian" || true) errors, $(grep -c '^W:' "$work/lintian" || true) warnings"

echo "== install into a scratch root"
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing into a scratch root and a private network namespace need root"
  exit 0
fi
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The scratch root has none of the dependencies: the system's own libraries serve.
dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log" >&2; fail "dpkg could not install it"; }
"$root/usr/bin/tolka-receiver" --help | grep -q '^usage: tolka-receiver' || fail "tolka-receiver --help"
"$root/usr/bin/tolka-send" --help | grep -q '^    tolka-send - ' || fail "tolka-send --help"
echo "installed tolka-receiver --help and tolka-send --help answer"

echo "== the menu entry's Exec line"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/tolka.desktop" | head -1)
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
dpkg --root="$root" --log=/dev/null --force-script-chrootless --purge tolka >/dev/null
left=$(find "$root" -path "$root/var/lib/dpkg" -prune -o ! -type d -print)
[ -z "$left" ] || fail "removal left: $left"
[ -z "$(running)" ] || fail "still running after removal: $(running)"
# The user's entry stays in their home, where no package may reach; desktops skip it now that its
# program is gone.
[ ! -e "$tryexec" ] || fail "the sign-in entry still leads to $tryexec"
echo "removal left no file, no process, and a sign-in entry that desktops skip"
