// One send through the phone page in headless Chromium to a fresh tolka-receiver on loopback,
// timed from picking the files to the last of them saved; the page's memory sampled meanwhile.
//   node bench/web_page.mjs FILE...   (TOLKA_RECEIVER_BINARY names the receiver)
// Prints: SECONDS PEAK-RENDERER-RSS-MIB PEAK-JS-HEAP-MIB IDLE-RENDERER-RSS-MIB
import { readdir, readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { Session } from '../tests/web/harness/session.mjs';

const files = process.argv.slice(2);
const sizes = new Map();
for (const file of files) sizes.set(path.basename(file), (await stat(file)).size);

// Every file is in the save folder at its full size.
async function allSaved(saveDir) {
  const names = await readdir(saveDir).catch(() => []);
  if (names.length - (names.includes('.tolka-partial') ? 1 : 0) < files.length) return false;
  for (const [name, size] of sizes) {
    if ((await stat(path.join(saveDir, name)).catch(() => ({ size: -1 }))).size !== size) return false;
  }
  return true;
}

// The resident memory of the page's renderer process, which runs its workers too.
async function rendererRssMiB(pid) {
  const status = await readFile(`/proc/${pid}/status`, 'utf8').catch(() => '');
  return Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0) / 1024;
}

const session = await Session.open({ engine: 'chromium', receiver: { loopback: true } });
try {
  await session.pairPhone();
  const browserCdp = await session.phone.browser.target().createCDPSession();
  const { processInfo } = await browserCdp.send('SystemInfo.getProcessInfo');
  const renderers = processInfo.filter((info) => info.type === 'renderer').map((info) => info.id);
  const pageCdp = await session.page.createCDPSession();
  await pageCdp.send('Performance.enable');
  const sample = async () => {
    const { metrics } = await pageCdp.send('Performance.getMetrics');
    const heap = metrics.find((metric) => metric.name === 'JSHeapUsedSize').value / 1024 / 1024;
    const rss = Math.max(0, ...(await Promise.all(renderers.map(rendererRssMiB))));
    return { heap, rss };
  };
  const idle = await sample();
  let peak = { ...idle };
  const start = performance.now();
  await session.phonePage.pick(files);
  while (!(await allSaved(session.receiver.saveDir))) {
    const now = await sample();
    peak = { heap: Math.max(peak.heap, now.heap), rss: Math.max(peak.rss, now.rss) };
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const seconds = (performance.now() - start) / 1000;
  console.log(`${seconds.toFixed(3)} ${peak.rss.toFixed(1)} ${peak.heap.toFixed(1)} ${idle.rss.toFixed(1)}`);
} finally {
  await session.close();
}
