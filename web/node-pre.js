// The programs for node see node's environment (emscripten starts them with
// a made-up one): VELIMO_CONTENT_DIR and the like reach them. (Plain ES5:
// this emscripten's JavaScript optimiser breaks on destructuring.)
Module.preRun = (Module.preRun || []).concat([function () {
  Object.keys(process.env).forEach(function (k) { ENV[k] = process.env[k]; });
}]);
