// The records and failures of the receiver's protocol, as the page sees them.
export interface FileEntry {
  id: string;
  name: string;
  size: number;
}

export interface FileStatus {
  id: string;
  received: number;
  done: boolean;
}

export interface DeviceInfo {
  id: string;
  name: string;
  platform: string;
}

export interface ReceiverInfo {
  id: string;
  name: string;
}

export interface OfferedFile {
  id: string;
  name: string;
  size: number;
  done: boolean;
}

export interface Offer {
  id: string;
  files: OfferedFile[];
}

// An answer of the computer with its JSON error body.
export class ApiError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly extra: Record<string, unknown> = {},
  ) {
    super(message);
    this.name = 'ApiError';
  }

  get received(): number | undefined {
    const value = this.extra.received;
    return typeof value === 'number' && Number.isSafeInteger(value) && value >= 0 ? value : undefined;
  }
}

// No answer at all: the computer is away, asleep, or the connection broke.
export class NetworkError extends Error {
  constructor(reason: string) {
    super(reason);
    this.name = 'NetworkError';
  }
}

// An answer that does not have the shape the protocol gives it.
export class ProtocolError extends Error {
  constructor(reason: string) {
    super(reason);
    this.name = 'ProtocolError';
  }
}

export function isAbort(error: unknown): boolean {
  return error instanceof Error && error.name === 'AbortError';
}

type Json = Record<string, unknown>;

export function asObject(value: unknown, what: string): Json {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new ProtocolError(`${what} is not a JSON object`);
  }
  return value as Json;
}

export function member<T extends 'string' | 'number' | 'boolean'>(
  object: Json,
  key: string,
  type: T,
): T extends 'string' ? string : T extends 'number' ? number : boolean {
  const value = object[key];
  if (typeof value !== type) throw new ProtocolError(`"${key}" is missing or has the wrong type`);
  return value as T extends 'string' ? string : T extends 'number' ? number : boolean;
}

export function arrayMember(object: Json, key: string): unknown[] {
  const value = object[key];
  if (!Array.isArray(value)) throw new ProtocolError(`"${key}" is missing or has the wrong type`);
  return value;
}

// Turns an error answer into an ApiError; a body that is not the error body still keeps its status.
export function errorFromBody(status: number, body: string): ApiError {
  try {
    const object = asObject(JSON.parse(body), 'error');
    const { error, message, ...extra } = object;
    if (typeof error === 'string') {
      return new ApiError(status, error, typeof message === 'string' ? message : '', extra);
    }
  } catch {
    // not the protocol's error body: fall through to the status alone
  }
  return new ApiError(status, 'http', `HTTP ${status}`);
}

export function parseStatuses(answer: unknown): FileStatus[] {
  return arrayMember(asObject(answer, 'manifest answer'), 'files').map((item) => {
    const status = asObject(item, 'file status');
    return {
      id: member(status, 'id', 'string'),
      received: member(status, 'received', 'number'),
      done: status.done === true,
    };
  });
}

export function parseOffers(answer: unknown): Offer[] {
  return arrayMember(asObject(answer, 'outbox answer'), 'transfers').map((item) => {
    const offer = asObject(item, 'offer');
    return {
      id: member(offer, 'id', 'string'),
      files: arrayMember(offer, 'files').map((f) => {
        const file = asObject(f, 'offered file');
        return {
          id: member(file, 'id', 'string'),
          name: member(file, 'name', 'string'),
          size: member(file, 'size', 'number'),
          done: file.done === true,
        };
      }),
    };
  });
}
