import { App } from './app';

// The code's secret leaves the address bar and the history before anything else runs.
const fragment = location.hash;
if (fragment) history.replaceState(null, '', '/web/');

const root = document.getElementById('app');
if (root) {
  void new App({ root, fragment, hashWorkerUrl: '__HASH_WORKER__', sendWorkerUrl: '__SEND_WORKER__' }).start();
}
