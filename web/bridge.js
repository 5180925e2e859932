// SPDX-License-Identifier: MIT
// The page's end of the viewer, which draws in a worker of its own on the canvas the page hands
// over, so that neither making its WebGL context nor any frame holds up the page. The page reads
// the address and sends it, passes on keys, sizes and its visibility, and shows what the viewer
// says: the frame's number, the figure, the link and the command that make the picture, notes.
// Where the canvas cannot be handed over, or the worker gets no WebGL from it, the same viewer
// runs on the page's own thread with the same messages.
// Everything taken from the address reaches the page as text, never as markup.
'use strict';

var orbitrelViewer = (function () {
  var KEYS_CAPACITY = 4096;  // the viewer's buffer for the address's keys, with their end
  var FREQ_INPUTS = ['freq-x', 'freq-y', 'freq-z'];
  // The build this script is of: the viewer's files are asked for as this build's, never as
  // whatever a cache holds under their names.
  var BUILD = '@ORBITREL_BUILD@';
  function ofBuild(file) {
    return file + '?v=' + BUILD;
  }

  // Starts the viewer on Module.canvas, and gives Module what the page calls: viewerKey(c),
  // viewerResize(w, h, ratio), viewerRunning(), viewerStartAgain(), viewerSave(callback). The
  // page hears of it through Module.onViewerReady, onViewerStopped(stopped), onRunningChanged,
  // onFrameShown, onNoWebGL, onLoadFailed(file) (a script of the viewer's missing) and
  // onAbort(what).
  function start(Module) {
    var address = null;   // the parsed hash the figure started from
    var generation = 0;   // counts the addresses sent, so that a figure of an older one is ignored
    var latest = null;    // the last address sent, in the viewer's terms
    var ready = false;
    var running = false;
    var stopped = false;
    var loaded = false;
    var keeping = [];     // what waits for the address of the frame on the canvas
    var saving = null;
    var shown = null;
    var worker = null;    // the viewer's worker, or its stand-in on the page's thread
    var inPage = false;
    var size = null;      // the last size sent, which a viewer started anew needs again
    var edited = {};      // the frequency inputs the visitor changed since a figure was asked for
    var computing = false;  // the viewer adds up the address's frames and takes no keys

    function post(message, transfer) {
      worker.postMessage(message, transfer || []);
    }

    // The address as the viewer reads it. A part the page cannot take gets a note and its
    // default; with no good seed a fresh one is chosen and written into the address, so that the
    // address makes the same picture again.
    function readAddress() {
      var parsed = orbitrelAddress.parse(window.location.hash);
      var v = parsed.values;
      if (v.seed === undefined) {
        v.seed = crypto.getRandomValues(new Uint32Array(1))[0];
        parsed.words.seed = String(v.seed);
        var words = {};
        orbitrelAddress.words.forEach(function (name) {
          if (parsed.words[name] !== undefined) words[name] = parsed.words[name];
        });
        history.replaceState(null, '', orbitrelAddress.format(words));
      }
      var typed = v.keys || '';
      if (new TextEncoder().encode(typed).length + 1 > KEYS_CAPACITY) {
        parsed.notes.push('Address part keys: more than ' + (KEYS_CAPACITY - 1) +
                          ' characters; the page uses no keys.');
        delete v.keys;
        typed = '';
      }
      address = parsed;
      generation++;
      computing = false;
      var notes = document.getElementById('address-notes');
      if (notes) notes.textContent = parsed.notes.join('\n');
      // A visitor who asks for less motion gets the figure paused at its first frame.
      var still = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
      latest = {freq: v.freq || null, seed: v.seed, keys: typed,
                frames: v.frames === undefined ? -1 : v.frames, still: !!still,
                generation: generation};
      return latest;
    }

    // all: the frequency inputs too that the visitor is in or has typed into.
    function showText(all) {
      if (!shown) return;
      var show = function (id, text) {
        var element = document.getElementById(id);
        if (element && element.textContent !== text) element.textContent = text;
      };
      show('frame-number', 'Frame ' + shown.frame);
      show('figure', 'Frequencies ' + shown.freq.join(', ') + ' \u00b7 seed ' + shown.words.seed);
      show('command', orbitrelAddress.command(shown.words));
      var link = document.getElementById('link');
      var href = location.href.replace(/#.*$/, '') + shown.hash;
      if (link && link.value !== href) link.value = href;
      FREQ_INPUTS.forEach(function (id, i) {
        var input = document.getElementById(id);
        var value = String(shown.freq[i]);
        var kept = !all && (edited[id] || input === document.activeElement);
        if (input && !kept && input.value !== value) input.value = value;
      });
    }

    // What the visitor typed stays until the visitor draws it, takes it back (Escape) or asks for
    // another figure; until then the figure's frequencies go only into the other inputs.
    function forgetTyped() {
      edited = {};
      showText(true);
    }

    // The picture on the canvas in the tool's words: the frequencies and seed the viewer gives
    // (the address's own frequencies where it gave good ones and the viewer none), with the keys
    // and frames that lead from them to this frame. keep: the address becomes the picture's too.
    function showFigure(figure, keep) {
      if (figure.generation !== generation) return;
      computing = false;
      var values = address.values;
      var words = {};
      if (figure.wordsFreq) words.freq = figure.wordsFreq.join(',');
      else if (values.freq) words.freq = values.freq.join(',');
      words.seed = String(figure.seed);
      if (figure.keys !== '') words.keys = figure.keys;
      words.frames = String(figure.frames);
      shown = {freq: figure.freq, words: words, frame: figure.frame,
               hash: orbitrelAddress.format(words)};
      if (keep && location.hash !== shown.hash) history.replaceState(null, '', shown.hash);
      showText();
    }

    // The frames before the one the address shows, while they are added up: the canvas and the
    // words beside it still show the figure before, and the note says so.
    function showProgress(progress) {
      var count = function (n) { return n.toLocaleString('en-US'); };
      var text = 'Computing the link\'s frames: ' + count(progress.done) + ' of ' +
                 count(progress.total) + '.';
      if (shown) text += ' Until they are done, the picture and the words below are the figure ' +
                         'before; a new address or Start again ends this at once.';
      document.getElementById('note').textContent = text;
      if (Module.onProgress) Module.onProgress(text);
    }

    // The address of the frame on the canvas, then then().
    function keepAddress(then) {
      keeping.push(then);
      post({keep: true});
    }

    function hear(event) {
      var m = event.data;
      if (m.refused && !inPage) {
        startInPage();
        return;
      }
      if (m.loaded) loaded = true;
      if (m.running !== undefined && m.running !== running) {
        running = m.running;
        if (Module.onRunningChanged) Module.onRunningChanged();
      }
      if (m.title !== undefined) document.title = m.title;
      if (m.note !== undefined) document.getElementById('note').textContent = m.note;
      if (m.progress && m.progress.generation === generation) {
        computing = true;
        showProgress(m.progress);
      }
      if (m.figure) {
        showFigure(m.figure, m.keep);
        if (m.keep) keeping.splice(0).forEach(function (then) { if (then) then(); });
      }
      if (m.stopped !== undefined) {
        stopped = m.stopped;
        if (Module.onViewerStopped) Module.onViewerStopped(m.stopped);
      }
      if (m.ready) {
        ready = true;
        if (Module.onViewerReady) Module.onViewerReady();
      }
      if (m.shown !== undefined && Module.onFrameShown) Module.onFrameShown();
      if (m.saved && saving) saving(m.saved);
      if (m.refused && Module.onNoWebGL) Module.onNoWebGL();
      if (m.abort !== undefined && Module.onAbort) Module.onAbort(m.abort);
    }

    // A key for the viewer. An a pauses or resumes, which the page shows at once.
    function key(code) {
      if (!ready || computing) return;
      post({key: code});
      if (code === 114 && !stopped) forgetTyped();  // r: new frequencies
      if (code === 97 && !stopped) {
        running = !running;
        if (Module.onRunningChanged) Module.onRunningChanged();
      }
    }
    Module.viewerKey = function (character) {
      key(character.charCodeAt(0));
    };
    Module.viewerResize = function (width, height, pixelRatio) {
      size = [width, height, pixelRatio];
      post({resize: size});
    };
    Module.viewerRunning = function () {
      return running;
    };
    Module.viewerSave = function (callback) {
      saving = callback;
      post({save: true});
    };

    // Start again: the address's own figure, its frequencies and seed, from frame 0.
    var ownFigure = function (freq) {
      var values = address.values;
      var words = {seed: String(values.seed)};
      if (freq) words.freq = freq;
      else if (values.freq) words.freq = values.freq.join(',');
      return orbitrelAddress.format(words);
    };
    Module.viewerStartAgain = function () {
      forgetTyped();
      history.replaceState(null, '', ownFigure());
      post({startAgain: true, address: readAddress()});
    };
    // The frequency inputs start the figure anew with their frequencies, through the address.
    var form = document.getElementById('frequencies');
    if (form) form.addEventListener('input', function (event) {
      if (FREQ_INPUTS.indexOf(event.target.id) >= 0) edited[event.target.id] = true;
    });
    if (form) form.addEventListener('keydown', function (event) {
      if (event.key === 'Escape') forgetTyped();
    });
    if (form) form.addEventListener('submit', function (event) {
      event.preventDefault();
      var freq = FREQ_INPUTS.map(function (id) {
        return document.getElementById(id).value.trim();
      }).join(',');
      var parsed = orbitrelAddress.parse('#freq=' + encodeURIComponent(freq));
      var notes = document.getElementById('address-notes');
      if (parsed.notes.length) {
        if (notes) notes.textContent = parsed.notes.join('\n').replace(/^Address part /, '');
        return;
      }
      edited = {};
      history.replaceState(null, '', ownFigure(freq));
      post({startAgain: true, address: readAddress()});
    });

    // Hands each typed character to the viewer. The key's text is what a native GLUT reports
    // (not the key code, which loses the case under Caps Lock and gives 2 for @); where that text
    // lies outside Latin-1 (the A key on a Cyrillic layout types ф), the physical key stands in:
    // the letter or digit printed on it on a US keyboard.
    window.addEventListener('keydown', function (event) {
      if (event.ctrlKey || event.altKey || event.metaKey || event.key.length != 1) return;
      var target = event.target;
      // Typing into the page's own text fields is no key of the viewer's; space presses a
      // focused button.
      if (target && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName)))
        return;
      if (target && target.tagName == 'BUTTON' && event.key == ' ') return;
      if (!ready) return;
      var code = event.key.charCodeAt(0);
      if (code > 255) {
        var physical = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(event.code || '');
        if (!physical) return;
        code = physical[1]
          ? (event.shiftKey ? physical[1] : physical[1].toLowerCase()).charCodeAt(0)
          : physical[2].charCodeAt(0);
      }
      event.preventDefault();
      key(code);
    }, true);
    window.addEventListener('hashchange', function () {
      edited = {};
      post({apply: true, address: readAddress()});
    });
    // Hidden, the viewer draws nothing and the address keeps the frame on the canvas.
    document.addEventListener('visibilitychange', function () {
      post({hidden: document.hidden});
    });
    window.addEventListener('pagehide', function () { post({keep: true}); });
    var copy = document.getElementById('copy-link');
    if (copy && navigator.share) copy.textContent = 'Share';
    if (copy) copy.addEventListener('click', function () {
      var done = document.getElementById('copy-state');
      var say = function (text) { if (done) done.textContent = text; };
      keepAddress(function () {
        var href = window.location.href;
        // A phone's share sheet where the browser has one; the clipboard otherwise.
        if (navigator.share) {
          navigator.share({title: document.title, url: href}).then(function () { say('Shared.'); },
                                                                 function () { say(''); });
          return;
        }
        var fallback = function () {
          var link = document.getElementById('link');
          if (!link) return say('Copy the address from the bar above.');
          link.value = href;
          link.select();
          say(document.execCommand('copy') ? 'Copied.' : 'Select the link and copy it.');
        };
        if (navigator.clipboard && navigator.clipboard.writeText)
          navigator.clipboard.writeText(href).then(function () { say('Copied.'); }, fallback);
        else
          fallback();
      });
    });

    function fetchWasm() {
      return fetch(ofBuild('orbitrel.wasm')).then(function (response) {
        if (!response.ok) throw new Error('orbitrel.wasm: HTTP ' + response.status);
        return response.arrayBuffer();
      }).catch(function (error) {
        if (Module.onAbort) Module.onAbort('wasm ' + error);
        throw error;
      });
    }

    // The canvas, the WebAssembly and the address go to the worker together; a missing or
    // broken orbitrel.wasm is the page's to report.
    function startWorker() {
      worker = new Worker(ofBuild('orbitrel.js'));
      worker.onmessage = hear;
      worker.onerror = function (event) {
        if (!loaded) {
          event.preventDefault();
          if (Module.onLoadFailed) Module.onLoadFailed('orbitrel.js');
        }
      };
      var canvas = Module.canvas.transferControlToOffscreen();
      fetchWasm().then(function (wasm) {
        post({start: {canvas: canvas, wasm: wasm, hidden: document.hidden}, address: latest},
             [canvas, wasm]);
      }, function () {});
    }

    // The viewer's own script on the page's thread, on the page's canvas: a canvas once handed
    // over draws only for its worker, so a fresh one takes its place. Messages cross in both
    // directions as a worker's would, after the sender's task, so that each side sees them in the
    // order a worker gives.
    function startInPage() {
      inPage = true;
      if (worker) {
        worker.terminate();
        var fresh = Module.canvas.cloneNode(false);
        Module.canvas.replaceWith(fresh);
        Module.canvas = fresh;
        if (Module.onCanvasReplaced) Module.onCanvasReplaced(fresh);
      }
      var scope = {location: location, onmessage: null};
      var page = {onmessage: hear};
      var send = function (to, message) {
        if (typeof structuredClone === 'function') message = structuredClone(message);
        queueMicrotask(function () { if (to.onmessage) to.onmessage({data: message}); });
      };
      page.postMessage = function (message) { send(scope, message); };
      worker = page;
      // The viewer's script as a function of the worker's names (inpage.js), in a script element:
      // a page under a strict Content-Security-Policy may not turn text into code.
      var element = document.createElement('script');
      element.src = ofBuild('inpage.js');
      element.onerror = function () {
        if (Module.onLoadFailed) Module.onLoadFailed('inpage.js');
      };
      element.onload = function () {
        loaded = true;
        try {
          window.orbitrelInPage(scope, function (message) { send(page, message); },
                                {canvas: Module.canvas});
        } catch (error) {
          if (Module.onAbort) Module.onAbort(String(error));
          return;
        }
        fetchWasm().then(function (wasm) {
          post({start: {canvas: null, wasm: wasm, hidden: document.hidden}, address: latest});
          if (size) post({resize: size});
        }, function () {});
      };
      document.head.appendChild(element);
    }

    readAddress();
    if (Module.canvas.transferControlToOffscreen && window.Worker) startWorker();
    else startInPage();
  }

  return {start: start};
})();
