#!/usr/bin/python3
"""NetworkManager and firewalld stand-ins (python3-dbusmock) on a private bus, for the network check.

usage: network_stand_ins.py FOLDER networkmanager,firewalld

The bus listens on FOLDER/bus. NetworkManager has "Cafe Wi-Fi" on wlan0 and "Wired" on eth0
activated and "Old VPN" on tun0 deactivated; firewalld is firewalld_stand_in.py beside this file.
FOLDER/ready appears once all answer; everything ends when standard input closes.
"""
import os
import subprocess
import sys
import time

import dbus
import dbusmock

folder, services = sys.argv[1], sys.argv[2].split(',')
socket = os.path.join(folder, 'bus')
for stale in (socket, os.path.join(folder, 'ready')):
    if os.path.exists(stale):
        os.remove(stale)
address = 'unix:path=' + socket
bus_daemon = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--nopidfile', '--address=' + address],
                              stdout=subprocess.DEVNULL)
for _ in range(200):
    if os.path.exists(socket):
        break
    time.sleep(0.05)
os.environ['DBUS_SYSTEM_BUS_ADDRESS'] = address
mocks = []
try:
    if 'networkmanager' in services:
        process, manager = dbusmock.DBusTestCase.spawn_server_template('networkmanager', {}, subprocess.DEVNULL)
        mocks.append(process)
        mock = dbus.Interface(manager, dbusmock.MOCK_IFACE)
        bus = dbus.bus.BusConnection(address)
        settings = dbus.Interface(bus.get_object('org.freedesktop.NetworkManager',
                                                 '/org/freedesktop/NetworkManager/Settings'),
                                  'org.freedesktop.NetworkManager.Settings')
        for name, kind, device, interface, state in (
                ('Cafe Wi-Fi', '802-11-wireless', 'wifi', 'wlan0', 2),
                ('Wired', '802-3-ethernet', 'ethernet', 'eth0', 2),
                ('Old VPN', 'vpn', 'ethernet', 'tun0', 4)):
            add = mock.AddWiFiDevice if device == 'wifi' else mock.AddEthernetDevice
            device_path = add(interface + 'dev', interface, 100)
            connection = settings.AddConnection({'connection': {'id': name, 'type': kind}})
            mock.AddActiveConnection([device_path], connection, '/', interface + 'conn', dbus.UInt32(state))
    if 'firewalld' in services:
        process, _ = dbusmock.DBusTestCase.spawn_server_template(
            os.path.join(os.path.dirname(os.path.abspath(__file__)), 'firewalld_stand_in.py'), {}, subprocess.DEVNULL)
        mocks.append(process)
    with open(os.path.join(folder, 'ready'), 'w') as ready:
        ready.write('ready\n')
    sys.stdin.read()
finally:
    for process in mocks:
        process.terminate()
        process.wait()
    bus_daemon.terminate()
    bus_daemon.wait()
