// SPDX-License-Identifier: MIT
// The start of the viewer's worker (or of its stand-in on the page's thread, where self and
// postMessage stand in for a worker's). The page's first message brings the canvas, the viewer's
// WebAssembly (fetched by the page, which says so when it is missing) and the address; the
// messages after it wait until the viewer listens (page.js). Each message that carries an address
// makes it the one the viewer reads next.
Module['viewerWaiting'] = [];
var viewerStarted = new Promise(function(resolve) {
  self.onmessage = function(event) {
    var message = event.data;
    if (message.address) Module['viewerAddress'] = message.address;
    if (message.start) {
      // On the page's own thread the viewer has the page's canvas from the start.
      if (message.start.canvas) Module['canvas'] = message.start.canvas;
      Module['viewerHidden'] = message.start.hidden;
      resolve(message.start.wasm);
    } else if (Module['viewerMessage']) {
      Module['viewerMessage'](message);
    } else {
      Module['viewerWaiting'].push(message);
    }
  };
});

Module['instantiateWasm'] = function(imports, receive) {
  viewerStarted.then(function(wasm) {
    return WebAssembly.instantiate(wasm, imports);
  }).then(function(result) {
    receive(result.instance, result.module);
  }, function(error) {
    postMessage({abort: 'WebAssembly: ' + error});
  });
  return {};
};

Module['onAbort'] = function(what) {
  postMessage({abort: String(what)});
};

// The page learns that the script has loaded: a failure before this is a missing orbitrel.js.
postMessage({loaded: true});
