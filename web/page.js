// SPDX-License-Identifier: MIT
// The page's side of the web entry: what it reads from the address and writes into the page.
// Everything taken from the address reaches the page as text, never as markup.
mergeInto(LibraryManager.library, {
  $pageState: {
    address: null,   // the parsed hash the figure started from
    hash: null,      // the hash that makes the picture on the canvas
    shown: null,     // the figure that the text beside the canvas is to show
    shownAt: -1e9,   // when the text last showed it
    timer: 0,
    channel: null,
  },

  pageSetTitle: function(text) {
    document.title = UTF8ToString(text);
  },

  pageShowNote: function(text) {
    document.getElementById('note').textContent = UTF8ToString(text);
  },

  // Reads the address into the viewer's start: fills freq[3], *seed and keys (up to capacity
  // bytes with its end) and *frames, and returns 1 when freq was given, plus 2 when frames was.
  // A part the page cannot take gets a note and its default; with no good seed a fresh one is
  // chosen and written into the address, so that the address makes the same picture again.
  pageReadAddress__deps: ['$pageState'],
  pageReadAddress: function(freq, seed, keys, capacity, frames) {
    var parsed = orbitrelAddress.parse(window.location.hash);
    var v = parsed.values;
    if (v.seed === undefined) {
      v.seed = crypto.getRandomValues(new Uint32Array(1))[0];
      parsed.words.seed = String(v.seed);
      var words = {};
      orbitrelAddress.words.forEach(function(name) {
        if (parsed.words[name] !== undefined) words[name] = parsed.words[name];
      });
      history.replaceState(null, '', orbitrelAddress.format(words));
    }
    var typed = v.keys || '';
    if (lengthBytesUTF8(typed) + 1 > capacity) {
      parsed.notes.push('Address part keys: more than ' + (capacity - 1) +
                        ' characters; the page uses no keys.');
      delete v.keys;
      typed = '';
    }
    pageState.address = parsed;
    pageState.hash = null;
    if (v.freq) for (var i = 0; i < 3; i++) setValue(freq + 8 * i, v.freq[i], 'double');
    setValue(seed, v.seed, 'double');
    stringToUTF8(typed, keys, capacity);
    setValue(frames, v.frames === undefined ? -1 : v.frames, 'double');
    var notes = document.getElementById('address-notes');
    if (notes) notes.textContent = parsed.notes.join('\n');
    // A visitor who asks for less motion gets the figure paused at its first frame.
    var still = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
    return (v.freq ? 1 : 0) | (v.frames !== undefined ? 2 : 0) | (still ? 4 : 0);
  },

  // The picture on the canvas in the tool's words: the frequencies (wx, wy, wz where the viewer
  // gives them, else the address's own where it gave good ones), the seed, and the keys and frames
  // that lead from them to this frame; fx, fy, fz are the frequencies drawn. Shown as the frame's
  // number, the frequencies, the link and the command. how: 1 writes the address too (the page
  // writes it while the figure moves only when it is copied or hidden); 2 says the figure moves,
  // and then the text follows four times a second, since laying it out every frame would keep a
  // phone busy for words that no one reads at 50 a second.
  pageShowFigure__deps: ['$pageState', '$pageKeepAddress', '$pageShowText'],
  pageShowFigure: function(fx, fy, fz, wx, wy, wz, seed, keys, frames, frame, how) {
    var values = pageState.address.values;
    var words = {};
    if (wx > 0) words.freq = [wx, wy, wz].join(',');
    else if (values.freq) words.freq = values.freq.join(',');
    words.seed = String(seed);
    var typed = UTF8ToString(keys);
    if (typed !== '') words.keys = typed;
    words.frames = String(frames);
    pageState.hash = orbitrelAddress.format(words);
    if (how & 1) pageKeepAddress();
    pageState.shown = {freq: [fx, fy, fz], words: words, frame: frame};
    var now = performance.now();
    if ((how & 2) && now - pageState.shownAt < 250) return;
    pageState.shownAt = now;
    pageShowText();
  },

  $pageShowText__deps: ['$pageState'],
  $pageShowText: function() {
    var shown = pageState.shown;
    if (!shown) return;
    var show = function(id, text) {
      var element = document.getElementById(id);
      if (element && element.textContent !== text) element.textContent = text;
    };
    show('frame-number', 'Frame ' + shown.frame);
    show('figure', 'Frequencies ' + shown.freq.join(', ') + ' \u00b7 seed ' + shown.words.seed);
    show('command', orbitrelAddress.command(shown.words));
    var link = document.getElementById('link');
    var href = location.href.replace(/#.*$/, '') + pageState.hash;
    if (link && link.value !== href) link.value = href;
    ['freq-x', 'freq-y', 'freq-z'].forEach(function(id, i) {
      var input = document.getElementById(id);
      var value = String(shown.freq[i]);
      if (input && input !== document.activeElement && input.value !== value) input.value = value;
    });
  },

  // The address, and the text beside the canvas, made the picture's now.
  $pageKeepAddress__deps: ['$pageState', '$pageShowText'],
  $pageKeepAddress: function() {
    if (pageState.hash && location.hash !== pageState.hash)
      history.replaceState(null, '', pageState.hash);
    pageShowText();
  },

  // After q the controls that need the viewer stop working, until it starts again.
  pageStopped: function(stopped) {
    if (Module['onViewerStopped']) Module['onViewerStopped'](stopped != 0);
  },

  // Hands each typed character to a GLUT keyboard callback (and offers the same to the page's
  // buttons as Module.viewerKey), calls apply when the address's hash is edited and resume when a
  // hidden page is shown again. GLUT's own listener derives the character from the key code,
  // which loses the case under Caps Lock and gives 2 for @; the key's text is what a native GLUT
  // reports. Where that text lies outside Latin-1 (the A key on a Cyrillic layout types ф), the
  // physical key stands in: the letter or digit printed on it on a US keyboard.
  pageListen__deps: ['$pageState', '$pageKeepAddress'],
  pageListen: function(callback, apply, resume, startAgain) {
    Module['viewerKey'] = function(character) {
      {{{ makeDynCall('viii', 'callback') }}}(character.charCodeAt(0), 0, 0);
    };
    // Start again: the address's own figure, its frequencies and seed, from frame 0.
    var ownFigure = function(freq) {
      var values = pageState.address.values;
      var words = {seed: String(values.seed)};
      if (freq) words.freq = freq;
      else if (values.freq) words.freq = values.freq.join(',');
      return orbitrelAddress.format(words);
    };
    Module['viewerStartAgain'] = function() {
      history.replaceState(null, '', ownFigure());
      {{{ makeDynCall('v', 'startAgain') }}}();
    };
    // The frequency inputs start the figure anew with their frequencies, through the address.
    var form = document.getElementById('frequencies');
    if (form) form.addEventListener('submit', function(event) {
      event.preventDefault();
      var freq = ['freq-x', 'freq-y', 'freq-z'].map(function(id) {
        return document.getElementById(id).value.trim();
      }).join(',');
      var parsed = orbitrelAddress.parse('#freq=' + encodeURIComponent(freq));
      var notes = document.getElementById('address-notes');
      if (parsed.notes.length) {
        if (notes) notes.textContent = parsed.notes.join('\n').replace(/^Address part /, '');
        return;
      }
      history.replaceState(null, '', ownFigure(freq));
      {{{ makeDynCall('v', 'startAgain') }}}();
    });
    window.addEventListener('keydown', function(event) {
      if (event.ctrlKey || event.altKey || event.metaKey || event.key.length != 1) return;
      var target = event.target;
      // Typing into the page's own text fields is no key of the viewer's; space presses a
      // focused button.
      if (target && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName)))
        return;
      if (target && target.tagName == 'BUTTON' && event.key == ' ') return;
      var code = event.key.charCodeAt(0);
      if (code > 255) {
        var physical = /^(?:Key([A-Z])|Digit([0-9]))$/.exec(event.code || '');
        if (!physical) return;
        code = physical[1]
          ? (event.shiftKey ? physical[1] : physical[1].toLowerCase()).charCodeAt(0)
          : physical[2].charCodeAt(0);
      }
      event.preventDefault();
      {{{ makeDynCall('viii', 'callback') }}}(code, 0, 0);
    }, true);
    window.addEventListener('hashchange', function() {
      {{{ makeDynCall('v', 'apply') }}}();
    });
    document.addEventListener('visibilitychange', function() {
      if (document.hidden)
        pageKeepAddress();
      else
        {{{ makeDynCall('v', 'resume') }}}();
    });
    window.addEventListener('pagehide', pageKeepAddress);
    var copy = document.getElementById('copy-link');
    if (copy && navigator.share) copy.textContent = 'Share';
    if (copy) copy.addEventListener('click', function() {
      var done = document.getElementById('copy-state');
      var say = function(text) { if (done) done.textContent = text; };
      pageKeepAddress();
      var href = window.location.href;
      // A phone's share sheet where the browser has one; the clipboard otherwise.
      if (navigator.share) {
        navigator.share({title: document.title, url: href}).then(function() { say('Shared.'); },
                                                               function() { say(''); });
        return;
      }
      var fallback = function() {
        var link = document.getElementById('link');
        if (!link) return say('Copy the address from the bar above.');
        link.value = href;
        link.select();
        say(document.execCommand('copy') ? 'Copied.' : 'Select the link and copy it.');
      };
      if (navigator.clipboard && navigator.clipboard.writeText)
        navigator.clipboard.writeText(href).then(function() { say('Copied.'); }, fallback);
      else
        fallback();
    });
  },

  // GLUT turns every touch on the canvas into mouse events and cancels the touch, from listeners
  // that the browser treats as passive; the viewer takes no mouse input, so they go.
  pageQuietPointer__deps: ['$GLUT'],
  pageQuietPointer: function() {
    for (var type of ['touchstart', 'touchmove', 'touchend'])
      window.removeEventListener(type, GLUT.touchHandler, true);
  },

  // The viewer is ready: the page sizes the canvas through resize(width, height, pixelRatio) and
  // asks running() whether the figure moves.
  pageReady: function(resize, running) {
    Module['viewerResize'] = function(width, height, pixelRatio) {
      {{{ makeDynCall('viid', 'resize') }}}(width, height, pixelRatio);
    };
    Module['viewerRunning'] = function() {
      return {{{ makeDynCall('i', 'running') }}}() != 0;
    };
    if (Module['onViewerReady']) Module['onViewerReady']();
  },

  // A frame is on the canvas, or a key has been handled.
  pageFrameShown: function() {
    if (Module['onFrameShown']) Module['onFrameShown']();
  },

  pageHidden: function() {
    return document.hidden ? 1 : 0;
  },

  // Calls callback after delay ms, in whole milliseconds, never sooner; with no delay, as soon as
  // the page has shown what was drawn (a message, which no timer's clamp holds back).
  pageSchedule__deps: ['$pageState'],
  pageSchedule: function(callback, delay) {
    var run = function() {
      pageState.timer = 0;
      {{{ makeDynCall('v', 'callback') }}}();
    };
    if (pageState.timer) clearTimeout(pageState.timer);
    pageState.timer = 0;
    pageState.channelCallback = null;
    if (delay > 0) {
      pageState.timer = setTimeout(run, Math.ceil(delay));
      return;
    }
    if (!pageState.channel) {
      pageState.channel = new MessageChannel();
      pageState.channel.port1.onmessage = function() {
        var next = pageState.channelCallback;
        pageState.channelCallback = null;
        if (next) next();
      };
    }
    pageState.channelCallback = run;
    pageState.channel.port2.postMessage(0);
  },
});
