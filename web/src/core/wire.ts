// Failures as they cross between the page and its workers: structured cloning keeps only plain
// data, so each kind of error travels as a record and is made again on the other side.
import { ApiError, NetworkError, ProtocolError } from './protocol';

export type WireError =
  | { kind: 'api'; status: number; code: string; message: string; extra: Record<string, unknown> }
  | { kind: 'network' | 'protocol'; message: string }
  | { kind: 'other'; name: string; message: string };

export function errorToWire(error: unknown): WireError {
  if (error instanceof ApiError) return { kind: 'api', status: error.status, code: error.code, message: error.message, extra: error.extra };
  if (error instanceof NetworkError) return { kind: 'network', message: error.message };
  if (error instanceof ProtocolError) return { kind: 'protocol', message: error.message };
  const e = error instanceof Error ? error : new Error(String(error));
  return { kind: 'other', name: e.name, message: e.message };
}

export function errorFromWire(wire: WireError): Error {
  switch (wire.kind) {
    case 'api':
      return new ApiError(wire.status, wire.code, wire.message, wire.extra);
    case 'network':
      return new NetworkError(wire.message);
    case 'protocol':
      return new ProtocolError(wire.message);
    default: {
      const error = new Error(wire.message);
      error.name = wire.name;
      return error;
    }
  }
}
