// SPDX-License-Identifier: MIT
// The page's address, #freq=A,B,C&seed=S&keys=KEYS&frames=N, in the words and bounds of
// orbitrel-export's options: read into values with a note for every part the page cannot take,
// written back as the figure goes on, and turned into the export tool's command line.
var orbitrelAddress = (function() {
  var MAX_FRAMES = 100000000;
  var MAX_SEED = 4294967295;
  var MIN_FREQ = 1, MAX_FREQ = 99;
  var KNOWN_KEYS = ' 23zZar';
  var WORDS = ['freq', 'seed', 'keys', 'frames'];
  var ECHO = 40;  // characters of a refused value that a note repeats

  // A whole decimal number from lo to hi, digits only; compared as text first, so that no
  // length of digits wraps.
  function whole(text, lo, hi) {
    if (!/^[0-9]+$/.test(text)) return null;
    var digits = text.replace(/^0+(?=[0-9])/, '');
    if (digits.length > String(hi).length) return null;
    var value = Number(digits);
    return value >= lo && value <= hi ? value : null;
  }

  // A value as a note repeats it, as the tool's messages do: on one line, a control character as
  // \n, \t or \xHH and a backslash doubled; a mark that would reorder or hide the note's text as
  // its code point; whole up to ECHO characters, else its start and an ellipsis.
  function echo(text) {
    var chars = Array.from(text);
    var shown = chars.slice(0, ECHO).map(function(c) {
      var code = c.codePointAt(0);
      if (c === '\\') return '\\\\';
      if (c === '\n') return '\\n';
      if (c === '\t') return '\\t';
      if (code < 32 || code === 127) return '\\x' + ('0' + code.toString(16)).slice(-2);
      if (hidden(code)) return keyName(c);
      return c;
    }).join('');
    return chars.length > ECHO ? shown + '\u2026' : shown;
  }

  // Outside ASCII a key is named by its code point, which shows whatever the character does to
  // the text around it; the tool names it the same way.
  function keyName(key) {
    if (key === ' ') return 'space';
    var code = key.codePointAt(0);
    var hex = code.toString(16).toUpperCase();
    if (code >= 128) return 'U+' + ('000' + hex).slice(-Math.max(4, hex.length));
    if (code < 32 || code === 127) return '0x' + ('0' + hex.toLowerCase()).slice(-2);
    return "'" + key + "'";
  }

  // The keys as steps: a key, or a count of frames written (N), as many as N spaces draw.
  // Returns the steps, or the error in the tool's words.
  function keySteps(text) {
    var steps = [];
    for (var i = 0; i < text.length; i++) {
      var key = text.charAt(i);
      if (key === '(') {
        var close = text.indexOf(')', i);
        var count = close < 0 ? null : whole(text.slice(i + 1, close), 0, MAX_FRAMES);
        if (count === null)
          return {error: '--keys: a count of frames is (N), N a whole number from 0 to ' +
                  MAX_FRAMES + ", not '" + echo(text.slice(i, close < 0 ? text.length : close + 1)) +
                  "'"};
        steps.push(count);
        i = close;
        continue;
      }
      if (key === 'q') return {error: "--keys: 'q' would quit the viewer; it is refused"};
      if (KNOWN_KEYS.indexOf(key) < 0)
        return {error: '--keys: unknown key ' + keyName(String.fromCodePoint(text.codePointAt(i))) +
                ' (known: space 2 3 z Z a r, and (N) for N frames)'};
      steps.push(key);
    }
    return {value: steps};
  }

  // What is wrong with a part's value, in the tool's words, or null when it is good.
  var checks = {
    freq: function(text) {
      var parts = text.split(',');
      var values = parts.map(function(p) { return whole(p, MIN_FREQ, MAX_FREQ); });
      if (parts.length !== 3 || values.indexOf(null) >= 0)
        return {error: '--freq wants three whole numbers from ' + MIN_FREQ + ' to ' + MAX_FREQ +
                " separated by commas, such as 5,3,7, not '" + echo(text) + "'"};
      return {value: values};
    },
    seed: function(text) {
      var value = whole(text, 0, MAX_SEED);
      if (value === null)
        return {error: "--seed wants a whole number from 0 to " + MAX_SEED + ", not '" + echo(text) + "'"};
      return {value: value};
    },
    keys: function(text) {
      var steps = keySteps(text);
      return steps.error ? steps : {value: text, steps: steps.value};
    },
    frames: function(text) {
      var value = whole(text, 0, MAX_FRAMES);
      if (value === null)
        return {error: '--frames wants a whole number from 0 to ' + MAX_FRAMES + ", not '" +
                echo(text) + "'"};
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
        notes.push("Address part '" + echo(name === null ? part : name) +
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

  // Code points a terminal does not show as themselves: C0 and C1 controls, DEL, and the marks
  // that reorder or hide the text around them (bidi embeddings, overrides and isolates, the
  // direction marks, zero-width joiners, the byte order mark, line and paragraph separators).
  function hidden(code) {
    return code < 32 || (code >= 127 && code < 160) || code === 0x061c || code === 0xfeff ||
           (code >= 0x200b && code <= 0x200f) || (code >= 0x2028 && code <= 0x202e) ||
           (code >= 0x2060 && code <= 0x2069);
  }

  // Letters, digits and these characters stand for themselves in a POSIX shell, anywhere.
  function quote(word) {
    if (/^[A-Za-z0-9_,.\/:=+-]+$/.test(word)) return word;
    // Inside single quotes every character is itself, the newline too; a quote closes them, so it
    // is written as \' between two quoted runs. Other hidden characters are typed by printf, byte
    // by byte in UTF-8, so that none of them reaches a terminal or its line editor as itself.
    var out = '', run = '';
    for (var i = 0; i < word.length; i++) {
      var code = word.codePointAt(i), c = String.fromCodePoint(code);
      if (code > 0xffff) i++;
      if (c === "'" || (c !== '\n' && hidden(code))) {
        if (run !== '') out += "'" + run + "'";
        run = '';
        out += c === "'" ? "\\'" : '"$(printf \'' + octal(c) + '\')"';
      } else {
        run += c;
      }
    }
    if (run !== '' || out === '') out += "'" + run + "'";
    return out;
  }

  function octal(c) {
    var bytes = unescape(encodeURIComponent(c)), out = '';
    for (var i = 0; i < bytes.length; i++)
      out += '\\' + ('00' + bytes.charCodeAt(i).toString(8)).slice(-3);
    return out;
  }

  // orbitrel-export with the given words, in the tool's order, writing orbitrel.png.
  function command(words) {
    var line = ['orbitrel-export'];
    WORDS.forEach(function(name) {
      if (words[name] !== undefined) line.push('--' + name, quote(String(words[name])));
    });
    line.push('orbitrel.png');
    return line.join(' ');
  }

  // The hash of a state: the parts given, in the tool's order, each encoded (commas and the
  // brackets of a count read the same either way, and stay as they are).
  function format(words) {
    var parts = [];
    WORDS.forEach(function(name) {
      if (words[name] === undefined) return;
      parts.push(name + '=' + encodeURIComponent(String(words[name])).replace(/%2C/g, ','));
    });
    return '#' + parts.join('&');
  }

  return {parse: parse, quote: quote, command: command, format: format, words: WORDS,
          keySteps: keySteps, maxFrames: MAX_FRAMES};
})();
if (typeof module === 'object' && module.exports) module.exports = orbitrelAddress;
