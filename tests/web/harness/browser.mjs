// Debian's Chromium and Firefox ESR, headless, dressed as phones: a phone's screen, user agent
// and touch, the receiver's own certificate accepted, downloads saved into a folder of the test's.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

// The page's own pinned copy.
const puppeteer = createRequire(new URL('../../../web/package.json', import.meta.url))('puppeteer-core');

const screen = { width: 390, height: 844 };

// One phone per engine: an Android phone in Chromium, an iPhone in Firefox, which is as near
// as a desktop engine comes to Safari.
const engines = {
  chromium: {
    executable: '/usr/bin/chromium',
    phone: 'Pixel 8',
    platform: 'android-browser',
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Mobile Safari/537.36',
  },
  firefox: {
    executable: '/usr/bin/firefox-esr',
    phone: 'iPhone',
    platform: 'ios-browser',
    userAgent: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1',
  },
};

export function engineOf(name) {
  const engine = engines[name];
  if (!engine) throw new Error(`unknown engine "${name}"; one of ${Object.keys(engines).join(', ')}`);
  return engine;
}

function chromiumOptions(engine, profileDir, downloadDir) {
  const flags = [
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--disable-quic', '--user-data-dir=' + profileDir,
  ];
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  return {
    browser: 'chrome',
    executablePath: engine.executable,
    args: flags,
    downloadBehavior: { policy: 'allow', downloadPath: downloadDir },
  };
}

function firefoxOptions(engine, profileDir, downloadDir) {
  return {
    browser: 'firefox',
    executablePath: engine.executable,
    userDataDir: profileDir,
    extraPrefsFirefox: {
      'general.useragent.override': engine.userAgent,
      'dom.w3c_touch_events.enabled': 1,
      'browser.download.dir': downloadDir,
      'browser.download.folderList': 2,
      'browser.download.useDownloadDir': true,
      'browser.download.always_ask_before_handling_new_types': false,
      'browser.download.start_downloads_in_tmp_dir': false,
    },
  };
}

// A phone's browser with one page open. `downloads`: the folder saved files go to.
export async function launchPhone(engineName, { downloads } = {}) {
  const engine = engineOf(engineName);
  const profileDir = await mkdtemp(path.join(tmpdir(), 'tolka-browser-'));
  const downloadDir = downloads ?? path.join(profileDir, 'downloads');
  const options = engineName === 'firefox' ? firefoxOptions(engine, profileDir, downloadDir) : chromiumOptions(engine, profileDir, downloadDir);
  const browser = await puppeteer.launch({ ...options, headless: true, acceptInsecureCerts: true, defaultViewport: null });
  const page = (await browser.pages())[0] ?? await browser.newPage();
  await dressAsPhone(page, engineName);
  return {
    engine,
    browser,
    page,
    downloadDir,
    async close() {
      await browser.close().catch((error) => console.error(`closing the browser: ${error.message}`));
      await rm(profileDir, { recursive: true, force: true });
    },
  };
}

async function dressAsPhone(page, engineName) {
  const engine = engineOf(engineName);
  if (engineName === 'chromium') {
    await page.setUserAgent(engine.userAgent);
    await page.setViewport({ ...screen, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
  } else {
    // Firefox takes its user agent from the profile; its viewport has no mobile mode.
    await page.setViewport({ ...screen, deviceScaleFactor: 1 });
  }
}
