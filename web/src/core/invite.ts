// The pairing code's web address carries the invitation after "#", form-encoded.
export interface Invite {
  receiverId: string;
  name: string;
  addresses: string[];
  port: number;
  fingerprint: string;
  secret: string;
}

export type InviteProblem = 'version' | 'incomplete' | 'encoding';
export type InviteResult = { ok: true; invite: Invite } | { ok: false; problem: InviteProblem };

// "+" is a space and %XX are UTF-8 bytes; malformed escapes or bytes throw a URIError.
export function formDecode(text: string): string {
  return decodeURIComponent(text.replace(/\+/g, ' '));
}

function parseQuery(query: string): Map<string, string> | null {
  const params = new Map<string, string>();
  for (const piece of query.split('&')) {
    if (piece === '') continue;
    const eq = piece.indexOf('=');
    try {
      const key = formDecode(eq < 0 ? piece : piece.slice(0, eq));
      const value = eq < 0 ? '' : formDecode(piece.slice(eq + 1));
      // The first of a repeated key counts, as the receiver writes each key once.
      if (!params.has(key)) params.set(key, value);
    } catch {
      return null;
    }
  }
  return params;
}

export function parseInvite(fragment: string): InviteResult {
  const params = parseQuery(fragment.startsWith('#') ? fragment.slice(1) : fragment);
  if (!params) return { ok: false, problem: 'encoding' };
  const version = params.get('v');
  if (version === undefined) return { ok: false, problem: 'incomplete' };
  if (version !== '1') return { ok: false, problem: 'version' };
  const receiverId = params.get('id') ?? '';
  const name = params.get('n') ?? '';
  const secret = params.get('s') ?? '';
  const portText = params.get('p') ?? '';
  const port = /^\d{1,5}$/.test(portText) ? Number(portText) : 0;
  if (!receiverId || !name || !secret || port < 1 || port > 65535) return { ok: false, problem: 'incomplete' };
  const addresses = (params.get('h') ?? '').split(',').filter((a) => a !== '');
  return { ok: true, invite: { receiverId, name, addresses, port, fingerprint: params.get('fp') ?? '', secret } };
}
