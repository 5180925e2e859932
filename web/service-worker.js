// SPDX-License-Identifier: MIT
// Keeps the site for a visit without the network: every file is fetched from the server while
// it answers, so that a new build is seen at once, and kept; when it does not, the kept file
// serves. The site is these files and nothing else.
'use strict';

var CACHE = 'orbitrel';
var SITE = ['./', 'index.html', 'address.js', 'bridge.js', 'ui.js', 'orbitrel.js', 'orbitrel.wasm',
            'icon.svg', 'manifest.webmanifest'];

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(SITE);
  }).then(function () {
    return self.skipWaiting();
  }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request).then(function (response) {
    if (response.ok) {
      var kept = response.clone();
      caches.open(CACHE).then(function (cache) { return cache.put(request, kept); });
    }
    return response;
  }, function () {
    // The address's hash never reaches here; "./" and "index.html" are the same page.
    return caches.match(request, { ignoreSearch: true }).then(function (kept) {
      return kept || caches.match('index.html');
    });
  }));
});
