// The updater plugin's member of the global script interface. Its operations pass the
// framework's permission check like any other; this program grants none of them, so updates
// run only through the update_check and update_install commands.
(() => {
  const root = window.__VELMORA__;
  if (!root) return;
  const call = (operation) => root.core.invoke(`updater.${operation}`);
  Object.defineProperty(root, 'updater', {
    value: Object.freeze({
      check: () => call('check'),
      download: () => call('download'),
      install: () => call('install'),
      downloadAndInstall: () => call('download_and_install'),
    }),
    enumerable: true,
  });
  Object.freeze(root);
})();
