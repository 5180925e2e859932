// SPDX-License-Identifier: MIT
// The page's side of the web entry: what it reads from the address and writes into the page.
mergeInto(LibraryManager.library, {
  // N from the address's #frames=N, or -1.
  pageFrameLimit: function() {
    var match = /^#(?:.*&)?frames=(\d+)(?:&|$)/.exec(window.location.hash);
    return match ? parseInt(match[1], 10) : -1;
  },

  pageSetTitle: function(text) {
    document.title = UTF8ToString(text);
  },

  pageShowNote: function(text) {
    document.getElementById('note').textContent = UTF8ToString(text);
  },

  // Hands each typed character to a GLUT keyboard callback. GLUT's own listener here derives
  // the character from the key code, which loses the case under Caps Lock and gives 2 for @;
  // the key's text is what a native GLUT reports.
  pageListenForKeys: function(callback) {
    window.addEventListener('keydown', function(event) {
      if (event.ctrlKey || event.altKey || event.metaKey || event.key.length != 1) return;
      var code = event.key.charCodeAt(0);
      if (code > 255) return;
      event.preventDefault();
      {{{ makeDynCall('viii', 'callback') }}}(code, 0, 0);
    }, true);
  },
});
