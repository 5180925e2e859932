// SPDX-License-Identifier: MIT
// The page's address, #freq=A,B,C&seed=S&keys=KEYS&frames=N, in the words and bounds of
// orbitrel-export's options: read into values with a note for every part the page cannot take,
// written back after the figure changes, and turned into the export tool's command line.
var orbitrelAddress = (function() {
  var MAX_FRAMES = 100000000;
  var MAX_SEED = 4294967295;
  var MIN_FREQ = 1, MAX_FREQ = 99;
  var KNOWN_KEYS = ' 23zZar';
  var WORDS = ['freq', 'seed', 'keys', 'frames'];

  // A whole decimal number from lo to hi, digits only; compared as text first, so that no
  // length of digits wraps.
  function whole(text, lo, hi) {
    if (!/^[0-9]+$/.test(text)) return null;
    var digits = text.replace(/^0+(?=[0-9])/, '');
    if (digits.length > String(hi).length) return null;
    var value = Number(digits);
    return value >= lo && value <= hi ? value : null;
  }

  function keyName(key) {
    if (key === ' ') return 'space';
    var code = key.charCodeAt(0);
    if (code < 32 || code === 127 || (code >= 128 && code < 160))
      return '0x' + (code < 16 ? '0' : '') + code.toString(16);
    return "'" + key + "'";
  }

  // What is wrong with a part's value, in the tool's words, or null when it is good.
  var checks = {
    freq: function(text) {
      var parts = text.split(',');
      var values = parts.map(function(p) { return whole(p, MIN_FREQ, MAX_FREQ); });
      if (parts.length !== 3 || values.indexOf(null) >= 0)
        return {error: '--freq wants three whole numbers from ' + MIN_FREQ + ' to ' + MAX_FREQ +
                " separated by commas, such as 5,3,7, not '" + text + "'"};
      return {value: values};
    },
    seed: function(text) {
      var value = whole(text, 0, MAX_SEED);
      if (value === null)
        return {error: "--seed wants a whole number from 0 to " + MAX_SEED + ", not '" + text + "'"};
      return {value: value};
    },
    keys: function(text) {
      for (var i = 0; i < text.length; i++) {
        var key = text.charAt(i);
        if (key === 'q') return {error: "--keys: 'q' would quit the viewer; it is refused"};
        if (KNOWN_KEYS.indexOf(key) < 0)
          return {error: '--keys: unknown key ' + keyName(key) + ' (known: space 2 3 z Z a r)'};
      }
      return {value: text};
    },
    frames: function(text) {
      var value = whole(text, 0, MAX_FRAMES);
      if (value === null)
        return {error: '--frames wants a whole number from 0 to ' + MAX_FRAMES + ", not '" +
                text + "'"};
      return {value: value};
    },
  };

  var defaults = {
    freq: 'the start-up frequencies 5, 3, 7',
    seed: 'a fresh seed',
    keys: 'no keys',
    frames: 'no pause: the figure runs on',
  };

  function decode(text) {
    try {
      return decodeURIComponent(text.replace(/\+/g, ' '));
    } catch (e) {
      return null;
    }
  }

  // The parts of a hash: raw words (decoded, in the tool's order; the last of a word wins, keys
  // add up as the tool's --keys do), good values, and a note for each part that is left out.
  function parse(hash) {
    var text = hash.charAt(0) === '#' ? hash.slice(1) : hash;
    var words = {}, values = {}, notes = [];
    text.split('&').forEach(function(part) {
      if (part === '') return;
      var equals = part.indexOf('=');
      var name = decode(equals < 0 ? part : part.slice(0, equals));
      var raw = equals < 0 ? null : decode(part.slice(equals + 1));
      if (name === null || WORDS.indexOf(name) < 0) {
        notes.push("Address part '" + (name === null ? part : name) +
                   "' is unknown: the address takes freq, seed, keys and frames; it is left out.");
        return;
      }
      if (raw === null) {
        notes.push("Address part '" + name + "' has no readable value (" + name +
                   '=...); the page uses ' + defaults[name] + '.');
        return;
      }
      words[name] = name === 'keys' && words.keys !== undefined ? words.keys + raw : raw;
    });
    WORDS.forEach(function(name) {
      if (words[name] === undefined) return;
      var checked = checks[name](words[name]);
      if (checked.error) {
        // The tool's message, its option named as the address's part.
        var said = checked.error.replace(/^--/, '').replace(new RegExp('^' + name + ': '), '');
        if (said.indexOf(name + ' ') !== 0) said = name + ': ' + said;
        notes.push('Address part ' + said + '; the page uses ' + defaults[name] + '.');
      } else {
        values[name] = checked.value;
      }
    });
    return {words: words, values: values, notes: notes};
  }

  // Letters, digits and these characters stand for themselves in a POSIX shell, anywhere.
  function quote(word) {
    if (/^[A-Za-z0-9_,.\/:=+-]+$/.test(word)) return word;
    // Inside single quotes every character is itself, the newline too; a quote closes them, so it
    // is written as \' between two quoted runs. Other control characters are typed by printf, so
    // that none of them reaches a terminal's line editor as a key.
    var out = '', run = '';
    for (var i = 0; i < word.length; i++) {
      var c = word.charAt(i), code = word.charCodeAt(i);
      var control = (code < 32 && c !== '\n') || code === 127;
      if (c === "'" || control) {
        if (run !== '') out += "'" + run + "'";
        run = '';
        out += c === "'" ? "\\'" : '"$(printf \'\\' + ('00' + code.toString(8)).slice(-3) + '\')"';
      } else {
        run += c;
      }
    }
    if (run !== '' || out === '') out += "'" + run + "'";
    return out;
  }

  // orbitrel-export with the address's words, in the tool's order, writing orbitrel.png.
  function command(words) {
    var line = ['orbitrel-export'];
    WORDS.forEach(function(name) {
      if (words[name] !== undefined) line.push('--' + name, quote(words[name]));
    });
    line.push('orbitrel.png');
    return line.join(' ');
  }

  // The hash of a state: the parts given, in the tool's order.
  function format(words) {
    var parts = [];
    WORDS.forEach(function(name) {
      if (words[name] === undefined) return;
      var value = name === 'freq' ? words[name] : encodeURIComponent(words[name]);
      parts.push(name + '=' + value);
    });
    return '#' + parts.join('&');
  }

  return {parse: parse, quote: quote, command: command, format: format, words: WORDS};
})();
