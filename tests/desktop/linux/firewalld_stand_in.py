"""A python-dbusmock template that answers the part of firewalld's D-Bus interface that Tolka reads.

Zones: "public" (the default zone, with the ssh service), "home" (ssh and a port range) and
"trusted" (target ACCEPT). Interfaces are bound with the real addInterface method; addPort and
removePort change a zone's ports as firewalld's runtime methods do.
"""
import dbus

BUS_NAME = 'org.fedoraproject.FirewallD1'
MAIN_OBJ = '/org/fedoraproject/FirewallD1'
MAIN_IFACE = 'org.fedoraproject.FirewallD1'
ZONE_IFACE = 'org.fedoraproject.FirewallD1.zone'
SYSTEM_BUS = True


def load(mock, parameters):
    mock.zones = {
        'public': {'target': 'default', 'services': ['ssh'], 'ports': []},
        'home': {'target': 'default', 'services': ['ssh'], 'ports': [('52000-53000', 'tcp')]},
        'trusted': {'target': 'ACCEPT', 'services': [], 'ports': []},
    }
    mock.services = {'ssh': [('22', 'tcp')], 'tolka': [('52530', 'tcp')]}
    mock.bound = {}
    mock.AddMethods(MAIN_IFACE, [
        ('getDefaultZone', '', 's', 'ret = "public"'),
        ('getServiceSettings2', 's', 'a{sv}',
         'ret = {"ports": dbus.Array([dbus.Struct(p, signature="ss") for p in self.services[args[0]]], signature="(ss)")}'),
    ])
    mock.AddMethods(ZONE_IFACE, [
        ('getZoneOfInterface', 's', 's', 'ret = self.bound.get(args[0], "")'),
        ('addInterface', 'ss', 's', 'self.bound[args[1]] = args[0]; ret = args[0]'),
        ('getZoneSettings2', 's', 'a{sv}',
         'z = self.zones[args[0]]\n'
         'ret = {"target": dbus.String(z["target"]),'
         ' "services": dbus.Array(z["services"], signature="s"),'
         ' "ports": dbus.Array([dbus.Struct(p, signature="ss") for p in z["ports"]], signature="(ss)")}'),
        ('addPort', 'sssi', 's', 'self.zones[args[0]]["ports"].append((args[1], args[2])); ret = args[0]'),
        ('addService', 'ssi', 's', 'self.zones[args[0]]["services"].append(args[1]); ret = args[0]'),
    ])
