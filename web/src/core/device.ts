// A first guess of this phone's name and platform from what the browser tells; the user may
// change the name before pairing.
export interface BrowserFacts {
  userAgent: string;
  maxTouchPoints: number;
  // The model from the browser's client hints, where it gives one (Chrome on Android).
  model?: string;
}

export interface DeviceGuess {
  name: string;
  platform: 'ios-browser' | 'android-browser' | 'browser';
}

// Pieces of the user agent's platform part that are not a model: the reduced "K", locales, flags.
const notAModel = /^(K|U|Mobile|Tablet|wv|Linux|rv:.*|[a-z]{2}([-_][A-Za-z]{2})?)$/;

function androidModel(userAgent: string): string | undefined {
  const platform = /\(([^)]*)\)/.exec(userAgent)?.[1] ?? '';
  const pieces = platform.split(';').map((p) => p.trim());
  const android = pieces.findIndex((p) => p.startsWith('Android'));
  for (const piece of pieces.slice(android + 1)) {
    const model = piece.replace(/\s+Build\/.*$/, '').trim();
    if (model && !notAModel.test(model)) return model;
  }
  return undefined;
}

function browserName(userAgent: string): string {
  if (/Edg(e|A|iOS)?\//.test(userAgent)) return 'Edge';
  if (/Firefox\/|FxiOS\//.test(userAgent)) return 'Firefox';
  if (/Chrome\/|CriOS\//.test(userAgent)) return 'Chrome';
  if (/Safari\//.test(userAgent)) return 'Safari';
  return 'Phone';
}

export function guessDevice(facts: BrowserFacts): DeviceGuess {
  const ua = facts.userAgent;
  if (/iPhone/.test(ua)) return { name: 'iPhone', platform: 'ios-browser' };
  // iPadOS asks for desktop pages and says Macintosh; only its touch screen gives it away.
  if (/iPad/.test(ua) || (/Macintosh/.test(ua) && facts.maxTouchPoints > 1)) return { name: 'iPad', platform: 'ios-browser' };
  if (/iPod/.test(ua)) return { name: 'iPod touch', platform: 'ios-browser' };
  if (/Android/.test(ua)) {
    const model = facts.model?.trim() || androidModel(ua);
    return { name: model || (/Mobile/.test(ua) ? 'Android phone' : 'Android tablet'), platform: 'android-browser' };
  }
  return { name: browserName(ua), platform: 'browser' };
}
