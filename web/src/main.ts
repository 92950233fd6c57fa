const root = document.getElementById('app');
if (root) root.textContent = 'Tolka';
new Worker('__HASH_WORKER__', { type: 'module' });
