import { createSHA256 } from 'hash-wasm';

self.onmessage = async () => {
  const hasher = await createSHA256();
  (self as unknown as Worker).postMessage(hasher.init().digest('hex'));
};
