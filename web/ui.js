// SPDX-License-Identifier: MIT
// The page around the viewer: the canvas's size on any screen, the buttons and gestures that
// stand for keys, saving the frame, and what the page says while the viewer cannot draw.
'use strict';

(function () {
  var stage = document.getElementById('stage');
  var canvas = document.getElementById('canvas');
  var state = document.getElementById('state');
  var controls = document.getElementById('controls');
  var note = document.getElementById('note');
  var pause = document.getElementById('pause');
  var save = document.getElementById('save');
  var fullScreen = document.getElementById('full-screen');
  var startAgain = document.getElementById('start-again');
  var buttons = controls.querySelectorAll('button[data-key]');
  // What works once the viewer has started, whether or not it runs.
  var viewerParts = document.querySelectorAll('#copy-link, #start-again, #frequencies input, ' +
                                              '#frequencies button');
  var serve = 'python3 -m http.server --bind 127.0.0.1 -d build-web 8000';

  // A state in which the viewer cannot draw: the message takes the canvas's place.
  function refuse(html) {
    stage.className = 'refused';
    document.documentElement.classList.add('refused');
    state.innerHTML = html;
    var all = controls.querySelectorAll('button');
    for (var i = 0; i < all.length; i++) all[i].disabled = true;
  }

  if (location.protocol === 'file:') {
    refuse('This page was opened as a file, and browsers load its WebAssembly only from a web ' +
           'server. Serve its folder instead, for example with <code>' + serve + '</code> in ' +
           'the folder above it, and open <a href="http://127.0.0.1:8000/">' +
           'http://127.0.0.1:8000/</a>.');
    return;
  }

  var noWebGL = 'This page draws the figure with WebGL, which this browser has switched off or ' +
                'lacks. Switch WebGL on (in Firefox, <code>webgl.disabled</code> in ' +
                '<code>about:config</code>; in Chromium, hardware acceleration in the settings) ' +
                'or open the page in another browser.';

  // The space the canvas may fill, in CSS pixels: the width of the page, and the height of the
  // window less what stays in view with it (the buttons and the note under it, or nothing where
  // the buttons stand beside it). The stage's --room-width and --room-height, where set, bound it.
  var beside = window.matchMedia('(orientation: landscape) and (max-height: 540px), ' +
                                 '(min-width: 1100px) and (min-aspect-ratio: 3/2)');
  function space() {
    if (document.fullscreenElement === stage)
      return { width: window.innerWidth, height: window.innerHeight };
    var style = getComputedStyle(stage);
    var width = stage.parentElement.clientWidth;
    if (beside.matches) width -= parseFloat(style.getPropertyValue('--side')) + 12;
    var top = stage.getBoundingClientRect().top + window.scrollY;
    var height = window.innerHeight - top - 8;
    if (!beside.matches) height -= controls.offsetHeight + note.offsetHeight + 16;
    var maxWidth = parseFloat(style.getPropertyValue('--room-width'));
    var maxHeight = parseFloat(style.getPropertyValue('--room-height'));
    if (maxWidth > 0) width = Math.min(width, maxWidth);
    if (maxHeight > 0) height = Math.min(height, maxHeight);
    return { width: Math.max(width, 160), height: Math.max(height, 120) };
  }

  // The canvas stays at the window's 4 : 3, so that the viewer's picture is the same at any size,
  // and its store has 4k by 3k device pixels, which gives the viewer the window's aspect ratio
  // exactly.
  var shown = { width: 0, height: 0, ratio: 0 };
  function fit() {
    if (!Module.viewerResize) return;
    var ratio = window.devicePixelRatio || 1;
    var room = space();
    var cssWidth = Math.min(room.width, (room.height * 4) / 3);
    var k = Math.max(1, Math.floor((cssWidth * ratio) / 4));
    var width = 4 * k, height = 3 * k;
    stage.style.setProperty('--canvas-width', width / ratio + 'px');
    stage.style.setProperty('--canvas-height', height / ratio + 'px');
    if (width === shown.width && height === shown.height && ratio === shown.ratio) return;
    shown = { width: width, height: height, ratio: ratio };
    Module.viewerResize(width, height, ratio);
  }

  var refit = 0;
  function scheduleFit() {
    if (!refit) refit = requestAnimationFrame(function () { refit = 0; fit(); });
  }
  window.addEventListener('resize', scheduleFit);
  window.addEventListener('orientationchange', scheduleFit);
  beside.addEventListener('change', scheduleFit);
  // A new devicePixelRatio (page zoom, a window moved to another screen) fires no resize.
  (function watchRatio() {
    var query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    query.addEventListener('change', function once() {
      query.removeEventListener('change', once);
      scheduleFit();
      watchRatio();
    });
  })();
  if (window.ResizeObserver) new ResizeObserver(scheduleFit).observe(stage.parentElement);

  function showRunning() {
    if (pause.disabled) return;
    var running = Module.viewerRunning();
    var label = running ? 'Pause' : 'Resume';
    var text = pause.firstElementChild;
    if (text.textContent !== label) text.textContent = label;
  }

  for (var i = 0; i < buttons.length; i++) {
    buttons[i].addEventListener('click', function (event) {
      if (Module.viewerKey) Module.viewerKey(event.currentTarget.getAttribute('data-key'));
    });
  }

  // The frame as it is on the canvas, as a PNG file.
  save.addEventListener('click', function () {
    Module.viewerSave(function (blob) {
      var link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = 'orbitrel.png';
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
    });
  });

  // Full screen, where the browser offers it: the canvas alone, as large as the screen allows. The
  // button stands in the toolbar from the start, so that the page under it stays in its place
  // where the browser has full screen, as most do.
  if (!stage.requestFullscreen || !document.fullscreenEnabled) {
    fullScreen.hidden = true;
  } else {
    fullScreen.disabled = false;
    fullScreen.addEventListener('click', function () {
      if (document.fullscreenElement) document.exitFullscreen();
      else stage.requestFullscreen().catch(function () {});
    });
    document.addEventListener('fullscreenchange', function () {
      fullScreen.textContent = document.fullscreenElement ? 'Leave full screen' : 'Full screen';
      scheduleFit();
    });
  }

  startAgain.addEventListener('click', function () {
    if (Module.viewerStartAgain) Module.viewerStartAgain();
  });

  // The wheel over the canvas zooms as z and Z do: a key for each notch of a mouse's wheel (an
  // event of 50 device pixels or more, or of lines or pages) and for each 100 device pixels that
  // a touchpad's small steps add up to. Chromium gives a notch as 100 device pixels in CSS pixels.
  var wheel = 0;
  var pinch = 0;
  function spread(touches) {
    return Math.hypot(touches[0].clientX - touches[1].clientX,
                      touches[0].clientY - touches[1].clientY);
  }
  // On the canvas, and on the one that takes its place where the viewer moves to the page's thread.
  function listen(element) {
    // A tap (or a click) pauses and resumes, as a does; a drag or a pinch is no tap.
    element.addEventListener('click', function () {
      if (!pause.disabled) Module.viewerKey('a');
    });
    element.addEventListener('wheel', function (event) {
      event.preventDefault();
      var pixels = event.deltaY * (event.deltaMode === 1 ? 33 : event.deltaMode === 2 ? 400
                                                              : window.devicePixelRatio || 1);
      var notches;
      if (Math.abs(pixels) >= 50) {
        notches = Math.sign(pixels) * Math.max(1, Math.round(Math.abs(pixels) / 100));
        wheel = 0;
      } else {
        wheel += pixels;
        notches = Math.trunc(wheel / 100);
        wheel -= notches * 100;
      }
      for (var n = 0; n < Math.abs(notches); n++) Module.viewerKey(notches < 0 ? 'z' : 'Z');
    }, { passive: false });

    element.addEventListener('touchstart', function (event) {
      if (event.touches.length === 2) pinch = spread(event.touches);
    }, { passive: true });
    element.addEventListener('touchmove', function (event) {
      if (event.touches.length !== 2 || !pinch) return;
      event.preventDefault();
      var now = spread(event.touches);
      while (now > pinch * 1.25) { Module.viewerKey('z'); pinch *= 1.25; }
      while (now < pinch * 0.8) { Module.viewerKey('Z'); pinch *= 0.8; }
    }, { passive: false });
    element.addEventListener('touchend', function (event) {
      if (event.touches.length < 2) pinch = 0;
    }, { passive: true });
  }
  listen(canvas);

  // The page's entry to the viewer (bridge.js fills in what the page calls), as the buttons use it.
  var Module = window.Module = {
    canvas: canvas,
    // The viewer is ready to draw: the canvas takes its place, and the frame loop starts.
    onViewerReady: function () {
      for (var i = 0; i < buttons.length; i++) buttons[i].disabled = false;
      for (var j = 0; j < viewerParts.length; j++) viewerParts[j].disabled = false;
      fit();
    },
    // After q the viewer takes no keys until it starts again: the buttons say so.
    onViewerStopped: function (stopped) {
      for (var i = 0; i < buttons.length; i++) buttons[i].disabled = stopped;
      if (stopped) pause.firstElementChild.textContent = 'Stopped';
      else showRunning();
    },
    onRunningChanged: function () {
      showRunning();
    },
    onFrameShown: function () {
      if (stage.className !== 'running') {
        stage.className = 'running';
        save.disabled = false;
      }
      showRunning();
    },
    // Before the first frame, what the page waits for takes the place of "Loading".
    onProgress: function (text) {
      if (stage.className === 'loading') state.textContent = text;
    },
    onCanvasReplaced: listen,
    onNoWebGL: function () {
      refuse(noWebGL);
    },
    onLoadFailed: function (file) {
      refuse('The viewer\'s script ' + file + ' could not be loaded. The page is served as a ' +
             'folder with index.html, ' + file + ' and orbitrel.wasm side by side; for example ' +
             '<code>' + serve + '</code>.');
    },
    // The viewer failed before its first frame: say so, in the page's words, rather than leave
    // an empty box. A refusal by the site's Content-Security-Policy names the policy (its text
    // names wasm-unsafe-eval, which is no missing file).
    onAbort: function (what) {
      var text = String(what);
      if (/Content.Security.Policy|\bCSP\b|unsafe-eval/i.test(text))
        refuse('The site\'s Content-Security-Policy does not let this page run its WebAssembly. ' +
               'The page needs <code>script-src \'self\' \'wasm-unsafe-eval\'</code>; the ' +
               'browser said: ' + text.replace(/[<&>]/g, '') + '.');
      else if (/wasm|WebAssembly/i.test(text))
        refuse('The viewer\'s WebAssembly orbitrel.wasm could not be loaded. The page is served ' +
               'as a folder with index.html, orbitrel.js and orbitrel.wasm side by side; for ' +
               'example <code>' + serve + '</code>. Reloading the page may help.');
      else
        refuse('The viewer could not start: ' +
               text.replace(/^Aborted\((.*)\)[^]*$/, '$1').replace(/[<&>]/g, '') +
               '. Reloading the page may help.');
    },
  };

  // Installable, and kept for a visit without the network, where the browser keeps sites (a
  // page opened as a file may fetch neither).
  var manifest = document.createElement('link');
  manifest.rel = 'manifest';
  manifest.href = 'manifest.webmanifest';
  document.head.appendChild(manifest);
  if (navigator.serviceWorker) navigator.serviceWorker.register('service-worker.js').catch(function () {});

  if (typeof orbitrelViewer === 'undefined' || typeof orbitrelAddress === 'undefined') {
    refuse('The page\'s scripts address.js and bridge.js could not be loaded. The page is served ' +
           'as a folder with index.html and its scripts side by side; for example <code>' + serve +
           '</code>.');
    return;
  }
  orbitrelViewer.start(Module);
  fit();
})();
