#!/usr/bin/env bash
# A system D-Bus daemon and avahi-daemon that see nothing but the loopback interface of a private
# network namespace, so no multicast DNS leaves it. Run by the tests as
#   unshare --net --mount --fork mdns_sandbox.sh FOLDER
# It writes the bus socket FOLDER/bus, then FOLDER/ready holding its own process id (for
# nsenter), and runs until its standard input is closed.
set -euo pipefail
dir=$1

ip link set lo up
ip link set lo multicast on
ip route add 224.0.0.0/4 dev lo
# The daemon's pid file and socket stay apart from any avahi-daemon of the host.
mkdir -p /run/avahi-daemon
mount -t tmpfs tmpfs /run/avahi-daemon

cat > "$dir/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$dir/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF

cat > "$dir/avahi.conf" <<EOF
[server]
host-name=tolka-sandbox
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
EOF

dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile &
bus=$!
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/bus"
for _ in $(seq 100); do [ -S "$dir/bus" ] && break; sleep 0.05; done
avahi-daemon -f "$dir/avahi.conf" --no-drop-root --no-chroot --no-rlimits &
avahi=$!
trap 'kill $avahi $bus 2>/dev/null; wait' EXIT

# Ready once the daemon reports the state "running" (2).
for _ in $(seq 300); do
  if dbus-send --system --print-reply --dest=org.freedesktop.Avahi / org.freedesktop.Avahi.Server.GetState 2>/dev/null |
    grep -q "int32 2"; then
    echo $$ > "$dir/ready"
    break
  fi
  sleep 0.05
done
[ -f "$dir/ready" ] || { echo "avahi-daemon did not come up" >&2; exit 1; }
cat > /dev/null
