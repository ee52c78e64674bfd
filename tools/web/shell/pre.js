// Runs inside gemwake.js before the game's main, in the page and under node alike.
//
// Content and the two fonts are preloaded into the virtual file system (/content and the Debian
// font paths, see tools/web/web.cmake). In a page, the saves' directory /saves is an IndexedDB file
// system: its files are read from the browser's storage before main starts, and written back after
// each save (Module.gemwakePersist, which the game calls through AppServices). IndexedDB stores
// the directory's files whole in one transaction, so it holds the previous save or the new one,
// never part of one; a page closed mid-write keeps the previous one.

Module['preRun'] = [].concat(Module['preRun'] || []);
Module['preRun'].push(function () {
  ENV['GEMWAKE_CONTENT_DIR'] = '/content';
  if (ENVIRONMENT_IS_NODE || typeof indexedDB === 'undefined') return;  // saves stay in memory

  var dir = '/saves';
  FS.mkdir(dir);
  FS.mount(IDBFS, {}, dir);
  ENV['GEMWAKE_DATA_DIR'] = dir;

  // One store at a time: a save made while one is being stored starts another afterwards, so the
  // last state of the directory is what the browser ends up with.
  var storing = false, again = false;
  Module['gemwakeSavesStored'] = 0;  // stores finished (the browser test waits on it)
  Module['gemwakePersist'] = function () {
    if (storing) {
      again = true;
      return;
    }
    storing = true;
    FS.syncfs(false, function (error) {
      storing = false;
      if (error) err('saves: cannot store them in the browser (' + error + '); they last until the page closes');
      if (again) {
        again = false;
        Module['gemwakePersist']();
      } else if (!error) {
        Module['gemwakeSavesStored']++;
      }
    });
  };

  addRunDependency('gemwake-saves');
  FS.syncfs(true, function (error) {
    // Without browser storage (a private window may refuse it) the game still plays.
    if (error) err('saves: cannot read them from the browser (' + error + '); starting without them');
    removeRunDependency('gemwake-saves');
  });
});
