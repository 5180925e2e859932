// SPDX-License-Identifier: MIT
// Keeps one build of the site for a visit without the network, and never mixes two. The build is
// kept only when every file fetched for it is that build's own (by its SHA-256), and the kept
// build serves its files; the page itself, its icon and its manifest come from the server,
// revalidated whatever the HTTP cache holds, while it answers. A new build has a new worker (this
// file changes with it), which takes over at once and drops the old build.
'use strict';

var BUILD = '@ORBITREL_BUILD@';
var CACHE = 'orbitrel-' + BUILD;
var FILES = {
  // @ORBITREL_FILES@
};
// Asked for under their own names, so that a kept page, an installed app and a bookmark still
// find them; the others as NAME?v=BUILD.
var PLAIN = ['index.html', 'icon.svg', 'manifest.webmanifest'];

function address(file) {
  return PLAIN.indexOf(file) >= 0 ? file : file + '?v=' + BUILD;
}

function hex(buffer) {
  return Array.prototype.map.call(new Uint8Array(buffer), function (byte) {
    return (byte < 16 ? '0' : '') + byte.toString(16);
  }).join('');
}

// Every file from the server itself (the HTTP cache may hold an older build's), checked; one
// that is not this build's (a deploy half done) fails the install, and the old build stays.
self.addEventListener('install', function (event) {
  event.waitUntil(Promise.all(Object.keys(FILES).map(function (file) {
    var url = new URL(address(file), self.registration.scope).href;
    return fetch(url, { cache: 'reload' }).then(function (response) {
      if (!response.ok) throw new Error(file + ': HTTP ' + response.status);
      return response.clone().arrayBuffer().then(function (bytes) {
        return crypto.subtle.digest('SHA-256', bytes);
      }).then(function (digest) {
        if (hex(digest) !== FILES[file]) throw new Error(file + ' is not of build ' + BUILD);
        return [url, response];
      });
    });
  })).then(function (fetched) {
    return caches.open(CACHE).then(function (cache) {
      return Promise.all(fetched.map(function (entry) { return cache.put(entry[0], entry[1]); }));
    });
  }).then(function () {
    return self.skipWaiting();
  }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name !== CACHE && /^orbitrel(-|$)/.test(name);
    }).map(function (name) { return caches.delete(name); }));
  }).then(function () {
    return self.clients.claim();
  }));
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  var url = new URL(request.url);
  var scope = new URL(self.registration.scope);
  if (request.method !== 'GET' || url.origin !== scope.origin ||
      url.pathname.indexOf(scope.pathname) !== 0) return;
  var name = url.pathname.slice(scope.pathname.length) || 'index.html';
  var page = request.mode === 'navigate' || name === 'index.html';
  if (!page && PLAIN.indexOf(name) < 0) {
    // A file of this build serves from the kept build; one of another build (a page newer than
    // this worker) comes from the server.
    event.respondWith(caches.open(CACHE).then(function (cache) {
      return cache.match(request.url);
    }).then(function (kept) {
      return kept || fetch(request, { cache: 'no-cache' });
    }));
    return;
  }
  // The page, its icon and manifest: the server's, revalidated; the kept build's without it. A
  // navigation's request cannot be fetched again with options, so its address is.
  var fresh = page ? fetch(request.url, { cache: 'no-cache', credentials: 'same-origin' })
                   : fetch(request, { cache: 'no-cache' });
  event.respondWith(fresh.catch(function (error) {
    return caches.open(CACHE).then(function (cache) {
      return cache.match(page ? 'index.html' : name);
    }).then(function (kept) {
      if (kept) return kept;
      throw error;
    });
  }));
});
