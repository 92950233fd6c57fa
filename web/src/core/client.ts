// The protocol client: same-origin requests, the token as a bearer, typed failures.
import {
  DeviceInfo,
  FileEntry,
  FileStatus,
  NetworkError,
  Offer,
  ReceiverInfo,
  asObject,
  errorFromBody,
  isAbort,
  member,
  parseOffers,
  parseStatuses,
} from './protocol';

export type Fetch = (url: string, init: RequestInit) => Promise<Response>;

interface Call {
  method: string;
  path: string;
  body?: unknown;
  // Sent as it is, in place of a JSON body.
  bytes?: Blob;
  headers?: Record<string, string>;
  signal?: AbortSignal;
  timeoutMs?: number;
}

// Long enough for a computer that reads a big file back to hash it at completion.
const defaultTimeoutMs = 120_000;

export class Client {
  constructor(
    private readonly fetch: Fetch,
    private token = '',
  ) {}

  setToken(token: string): void {
    this.token = token;
  }

  // The raw response of a successful request; failures are thrown as ApiError or NetworkError.
  async send(call: Call): Promise<Response> {
    const headers: Record<string, string> = { ...call.headers };
    if (this.token) headers.Authorization = `Bearer ${this.token}`;
    if (call.body !== undefined) headers['Content-Type'] = 'application/json';
    if (call.bytes !== undefined) headers['Content-Type'] = 'application/octet-stream';
    const timeout = new AbortController();
    const timer = setTimeout(() => timeout.abort(), call.timeoutMs ?? defaultTimeoutMs);
    const stop = (): void => timeout.abort();
    call.signal?.addEventListener('abort', stop);
    let response: Response;
    try {
      response = await this.fetch(call.path, {
        method: call.method,
        headers,
        body: call.bytes ?? (call.body === undefined ? undefined : JSON.stringify(call.body)),
        signal: timeout.signal,
        cache: 'no-store',
        credentials: 'omit',
      });
    } catch (error) {
      if (call.signal?.aborted) throw error;
      throw new NetworkError(isAbort(error) ? `no answer to ${call.method} within the time limit` : String(error));
    } finally {
      clearTimeout(timer);
      call.signal?.removeEventListener('abort', stop);
    }
    if (!response.ok) throw errorFromBody(response.status, await textOf(response));
    return response;
  }

  async json(call: Call): Promise<unknown> {
    const response = await this.send(call);
    try {
      return await response.json();
    } catch (error) {
      throw new NetworkError(`the answer to ${call.method} ${call.path} broke off: ${String(error)}`);
    }
  }

  async info(): Promise<ReceiverInfo> {
    const answer = asObject(await this.json({ method: 'GET', path: '/v1/info', timeoutMs: 15_000 }), 'info');
    return { id: member(answer, 'id', 'string'), name: member(answer, 'name', 'string') };
  }

  // The computer holds this request until its user answers, up to a minute.
  async pair(secret: string, device: DeviceInfo): Promise<{ token: string; receiver: ReceiverInfo }> {
    const answer = asObject(
      await this.json({ method: 'POST', path: '/v1/pair', body: { secret, device }, timeoutMs: 90_000 }),
      'pairing answer',
    );
    const receiver = asObject(answer.receiver, 'receiver');
    return {
      token: member(answer, 'token', 'string'),
      receiver: { id: member(receiver, 'id', 'string'), name: member(receiver, 'name', 'string') },
    };
  }

  async announce(transferId: string, files: FileEntry[]): Promise<FileStatus[]> {
    return parseStatuses(await this.json({ method: 'PUT', path: transferPath(transferId), body: { files } }));
  }

  // One body without progress events, which cost more than a small file's whole upload.
  async upload(transferId: string, fileId: string, bytes: Blob, offset: number, signal?: AbortSignal): Promise<number> {
    const answer = await this.json({ method: 'PUT', path: `${filePath(transferId, fileId)}?offset=${offset}`, bytes, signal });
    return member(asObject(answer, 'upload answer'), 'received', 'number');
  }

  async complete(transferId: string, fileId: string, sha256: string, signal?: AbortSignal): Promise<string> {
    const answer = await this.json({ method: 'POST', path: `${filePath(transferId, fileId)}/complete`, body: { sha256 }, signal });
    return member(asObject(answer, 'completion'), 'savedAs', 'string');
  }

  async cancel(transferId: string): Promise<void> {
    await this.send({ method: 'DELETE', path: transferPath(transferId), timeoutMs: 15_000 });
  }

  async outbox(waitSeconds: number, signal?: AbortSignal): Promise<Offer[]> {
    const path = `/v1/outbox?wait=${waitSeconds}`;
    return parseOffers(await this.json({ method: 'GET', path, signal, timeoutMs: (waitSeconds + 15) * 1000 }));
  }

  // A download's headers; its body is read by the caller.
  async download(transferId: string, fileId: string, start: number, signal?: AbortSignal): Promise<Response> {
    const headers: Record<string, string> = start > 0 ? { Range: `bytes=${start}-` } : {};
    return this.send({ method: 'GET', path: outboxFilePath(transferId, fileId), headers, signal, timeoutMs: 30_000 });
  }

  async delivered(transferId: string, fileId: string): Promise<void> {
    await this.send({ method: 'POST', path: `${outboxFilePath(transferId, fileId)}/done`, timeoutMs: 15_000 });
  }

  async decline(transferId: string): Promise<void> {
    await this.send({ method: 'DELETE', path: `/v1/outbox/${encodeURIComponent(transferId)}`, timeoutMs: 15_000 });
  }
}

async function textOf(response: Response): Promise<string> {
  try {
    return await response.text();
  } catch {
    return '';
  }
}

const transferPath = (transferId: string): string => `/v1/transfers/${encodeURIComponent(transferId)}`;

export const filePath = (transferId: string, fileId: string): string =>
  `${transferPath(transferId)}/files/${encodeURIComponent(fileId)}`;

const outboxFilePath = (transferId: string, fileId: string): string =>
  `/v1/outbox/${encodeURIComponent(transferId)}/files/${encodeURIComponent(fileId)}`;
