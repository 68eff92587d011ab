// Runs before the game's main (emcc --pre-js): the options from the page's
// address, the data folder from IndexedDB, the console lines, the lifecycle.
(function () {
  var params = new URLSearchParams(location.search);
  var args = [];
  var headless = params.get("headless") === "1";
  if (headless) args.push("--headless", "--autoplay");
  else if (params.get("autoplay") === "1") args.push("--autoplay");
  // Only digits and a point: the address is outside input.
  var number = /^[0-9]+(\.[0-9]+)?$/;
  var seed = params.get("seed"), seconds = params.get("seconds");
  if (seed && /^[0-9]+$/.test(seed)) args.push("--seed", seed);
  if (headless && seconds && number.test(seconds)) args.push("--seconds", seconds);
  Module["arguments"] = args;

  // The headless summary is the desktop's line under the page's own name.
  Module["print"] = function (line) {
    if (line.indexOf("velimo headless: ") === 0) line = "velimo web: " + line.slice(17);
    console.log(line);
  };
  Module["printErr"] = function (line) { console.warn(line); };

  var syncing = false, again = false;
  // Copies the data folder to IndexedDB (only files that changed are written).
  Module["velimoSync"] = function () {
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      if (err) console.warn("velimo: the data folder could not be saved: " + err);
      else Module["velimoSyncs"] = (Module["velimoSyncs"] || 0) + 1;
      if (again) { again = false; Module["velimoSync"](); }
    });
  };

  Module["preRun"] = Module["preRun"] || [];
  Module["preRun"].push(function () {
    ENV["VELIMO_DATA_DIR"] = "/velimo";
    // The game server is the one that served the page (its /game/ path is
    // what the reverse proxy passes on; the server itself takes both).
    ENV["VELIMO_SERVER_BASE_URL"] = location.origin + "/game/";
    ENV["VELIMO_PRIVACY_PAGE_URL"] = location.origin + "/";
    var lang = (navigator.language || "en").replace("-", "_");
    ENV["LANG"] = lang + ".UTF-8";
    FS.mkdir("/velimo");
    FS.mount(IDBFS, {}, "/velimo");
    addRunDependency("velimo-data");
    FS.syncfs(true, function (err) {
      if (err) console.warn("velimo: the saved data folder could not be read: " + err);
      removeRunDependency("velimo-data");
    });
  });

  // A tab in the background gets no animation frames: the game hears of it
  // at once (it pauses and commits its settings), and the folder is saved.
  function visibility() {
    if (Module["_velimo_visibility"] && Module["calledRun"])
      Module["_velimo_visibility"](document.hidden ? 0 : 1);
  }
  document.addEventListener("visibilitychange", visibility);
  window.addEventListener("pagehide", function () {
    if (Module["_velimo_visibility"] && Module["calledRun"]) Module["_velimo_visibility"](0);
  });
})();
