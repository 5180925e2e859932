// SPDX-License-Identifier: MIT
// The viewer's end of the page, in its worker (or on the page's thread where a worker cannot draw,
// with the same messages): the page hands over the canvas and the viewer's
// WebAssembly, and then sends the address, keys, sizes and its visibility as messages; the viewer
// answers with what the page shows beside the canvas. Nothing here touches the page, whose
// document belongs to another thread, and the page never waits for the viewer.
mergeInto(LibraryManager.library, {
  // Every message says too whether the figure moves, so that the page's Pause button says what
  // it will do whatever the page waits for.
  $viewerPost: function(message) {
    if (Module['viewerRunning']) message.running = Module['viewerRunning']();
    postMessage(message);
  },

  $viewerState: {
    handlers: null,  // what each message of the page calls, once the viewer listens
    figure: null,    // the picture on the canvas, in the words the page turns into its link
    postedAt: -1e9,  // when the page was last sent the figure while it moved
    progressAt: -1e9,  // when the page was last told how far the address's frames are
    running: null,   // what the page was last told about it
    timer: 0,
    channel: null,
    channelCallback: null,
  },

  // The WebGL context on the canvas the page gave, with the attributes a kept frame needs: Save
  // and the browser's own "Save image as" read the drawing buffer after the frame.
  pageCreateContext__deps: ['$viewerPost', '$GL'],
  pageCreateContext: function() {
    var canvas = Module['canvas'];
    var handle = canvas && GL.createContext(canvas, {
      alpha: false, depth: true, stencil: false, antialias: false, preserveDrawingBuffer: true,
      majorVersion: 1, minorVersion: 0,
    });
    if (!handle) {
      viewerPost({refused: 'webgl'});
      return 0;
    }
    GL.makeContextCurrent(handle);
    return 1;
  },

  pageSetCanvasSize: function(width, height) {
    var canvas = Module['canvas'];
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
  },

  pageSetTitle__deps: ['$viewerPost'],
  pageSetTitle: function(text) {
    viewerPost({title: UTF8ToString(text)});
  },

  pageShowNote__deps: ['$viewerPost'],
  pageShowNote: function(text) {
    viewerPost({note: UTF8ToString(text)});
  },

  // The address as the page read it: fills freq[3], *seed, keys (up to capacity bytes with its
  // end) and *frames, and returns 1 when freq was given, plus 2 when frames was, plus 4 when the
  // visitor asks for less motion, which opens the figure paused at its first frame.
  pageReadAddress: function(freq, seed, keys, capacity, frames) {
    var address = Module['viewerAddress'];
    if (address.freq) for (var i = 0; i < 3; i++) setValue(freq + 8 * i, address.freq[i], 'double');
    setValue(seed, address.seed, 'double');
    stringToUTF8(address.keys, keys, capacity);
    setValue(frames, address.frames, 'double');
    return (address.freq ? 1 : 0) | (address.frames >= 0 ? 2 : 0) | (address.still ? 4 : 0);
  },

  // The picture on the canvas in the tool's words: the frequencies (wx, wy, wz where the viewer
  // gives them, else the address's own where it gave good ones), the seed, and the keys and frames
  // that lead from them to this frame; fx, fy, fz are the frequencies drawn, frame the frame's
  // number. how: 1 has the page write its address too; 2 says the figure moves, and then the page
  // hears of it four times a second, since laying out text every frame would keep a phone busy
  // for words that no one reads at 50 a second (the page asks for the last frame's when it needs
  // it exactly).
  pageShowFigure__deps: ['$viewerState', '$viewerPostFigure'],
  pageShowFigure: function(fx, fy, fz, wx, wy, wz, seed, keys, frames, frame, how) {
    viewerState.figure = {freq: [fx, fy, fz], wordsFreq: wx > 0 ? [wx, wy, wz] : null,
                          seed: seed, keys: UTF8ToString(keys), frames: frames, frame: frame,
                          generation: Module['viewerAddress'].generation};
    var now = performance.now();
    if ((how & 2) && now - viewerState.postedAt < 250) return;
    viewerState.postedAt = (how & 2) ? now : -1e9;
    viewerPostFigure(how & 1 ? true : false);
  },

  $viewerPostFigure__deps: ['$viewerState', '$viewerPost'],
  $viewerPostFigure: function(keep) {
    if (viewerState.figure) viewerPost({figure: viewerState.figure, keep: keep});
  },

  // How far the address's frames before the one shown are added up, of how many: at most ten
  // times a second, for the page's note.
  pageShowProgress__deps: ['$viewerState', '$viewerPost'],
  pageShowProgress: function(done, total) {
    var now = performance.now();
    if (now - viewerState.progressAt < 100) return;
    viewerState.progressAt = now;
    viewerPost({progress: {done: done, total: total,
                           generation: Module['viewerAddress'].generation}});
  },

  // After q the page's controls that need the viewer stop working, until it starts again.
  pageStopped__deps: ['$viewerPost'],
  pageStopped: function(stopped) {
    viewerPost({stopped: stopped != 0});
  },

  // What the page's messages call: key(character) for a typed key or a button, apply() for an
  // edited address, resume() when the hidden page is shown again, startAgain() for Start again
  // and the frequency inputs (which send the address to start from).
  pageListen__deps: ['$viewerState', '$viewerPostFigure', '$viewerPost'],
  pageListen: function(key, apply, resume, startAgain) {
    viewerState.handlers = {
      key: function(code) { {{{ makeDynCall('viii', 'key') }}}(code, 0, 0); },
      apply: function() { {{{ makeDynCall('v', 'apply') }}}(); },
      startAgain: function() { {{{ makeDynCall('v', 'startAgain') }}}(); },
      // Hidden, the page keeps its address: the figure of the last frame drawn, as no other
      // follows until it is shown again.
      hidden: function(hidden) {
        Module['viewerHidden'] = hidden;
        if (hidden) viewerPostFigure(true);
        else {{{ makeDynCall('v', 'resume') }}}();
      },
      // The link is copied or shared: the address of the frame on the canvas.
      keep: function() { viewerPostFigure(true); },
      // Save: the frame as a PNG file, from a worker's canvas or from the page's own.
      save: function() {
        var canvas = Module['canvas'];
        var saved = function(blob) { viewerPost({saved: blob}); };
        if (canvas.convertToBlob) canvas.convertToBlob({type: 'image/png'}).then(saved);
        else canvas.toBlob(saved, 'image/png');
      },
    };
  },

  // The viewer is ready: the page's sizes reach resize(width, height, pixelRatio), and the page
  // hears whether the figure moves from running(). The messages that came before are handled now.
  pageReady__deps: ['$viewerState', '$viewerPost'],
  pageReady: function(resize, running) {
    viewerState.handlers.resize = function(size) {
      {{{ makeDynCall('viid', 'resize') }}}(size[0], size[1], size[2]);
    };
    Module['viewerRunning'] = function() {
      return {{{ makeDynCall('i', 'running') }}}() != 0;
    };
    Module['viewerMessage'] = function(message) {
      for (var name in viewerState.handlers)
        if (name in message) viewerState.handlers[name](message[name]);
    };
    viewerPost({ready: true});
    var waiting = Module['viewerWaiting'];
    Module['viewerWaiting'] = [];
    waiting.forEach(Module['viewerMessage']);
  },

  // A frame is on the canvas, or a key has been handled: the page hears of it when it changes
  // what the page shows (the first frame, or the figure stopping or moving), not at every frame.
  pageFrameShown__deps: ['$viewerPost', '$viewerState'],
  pageFrameShown: function() {
    var running = Module['viewerRunning']();
    if (viewerState.running === running) return;
    viewerState.running = running;
    viewerPost({shown: running});
  },

  pageHidden: function() {
    return Module['viewerHidden'] ? 1 : 0;
  },

  // Calls callback after delay ms, in whole milliseconds, never sooner; with no delay, as soon as
  // the worker's canvas has taken what was drawn (a message, which no timer's clamp holds back).
  pageSchedule__deps: ['$viewerState'],
  pageSchedule: function(callback, delay) {
    var run = function() {
      viewerState.timer = 0;
      {{{ makeDynCall('v', 'callback') }}}();
    };
    if (viewerState.timer) clearTimeout(viewerState.timer);
    viewerState.timer = 0;
    viewerState.channelCallback = null;
    if (delay > 0) {
      viewerState.timer = setTimeout(run, Math.ceil(delay));
      return;
    }
    if (!viewerState.channel) {
      viewerState.channel = new MessageChannel();
      viewerState.channel.port1.onmessage = function() {
        var next = viewerState.channelCallback;
        viewerState.channelCallback = null;
        if (next) next();
      };
    }
    viewerState.channelCallback = run;
    viewerState.channel.port2.postMessage(0);
  },
});
