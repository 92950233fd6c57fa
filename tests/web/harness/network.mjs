// A network of the test's own: a fresh network namespace whose loopback also carries a private
// address, so the receiver's pairing code names a real, non-loopback address, and a host name of
// its own, which the receiver shows as the computer's name.
import { spawnSync } from 'node:child_process';

export const address = '10.203.0.1';
export const computerName = 'Test computer';

// Why this machine cannot make one; undefined when it can.
export function whyNoPrivateNetwork() {
  if (process.getuid?.() !== 0) return 'needs root for a network namespace of its own';
  const probe = spawnSync('unshare', ['--net', '--uts', 'true']);
  if (probe.error || probe.status !== 0) return 'unshare --net --uts does not work here';
  return undefined;
}

// argv run inside such a namespace.
export function inPrivateNetwork(argv) {
  return ['unshare', '--net', '--uts', 'sh', '-c',
    `ip link set lo up && ip addr add ${address}/24 dev lo && printf %s "${computerName}" > /proc/sys/kernel/hostname && exec "$@"`,
    'sh', ...argv];
}
