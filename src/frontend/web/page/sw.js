// The page's offline worker. The build writes VERSION (a digest of every file below) and
// FILES (each file of the build with the SHA-256 of its content) into this copy, so a new
// build is a new worker.
//
// - Installing fetches every file of its build into a cache of its own version and checks each
//   against its digest: a file that changed on the server meanwhile (a deploy half done) fails
//   the install, which the browser tries again later, so a cache never holds two builds' files.
// - The build's files are served cache-first from the active worker's own cache: the page, its
//   script, its wasm and its data always come from one build.
// - A new build's worker waits until no page of the old one is open, then takes over: the
//   player gets it at the next launch, never in the middle of a game. Older caches go then.
// - The promotional files (promo/) are asked of the network first, kept for when it is not
//   there; without either the game goes on as it does offline.
"use strict";
const VERSION = "@VERSION@";
const FILES = new Map(Object.entries(@FILES@));
const PREFIX = "toybox-";
const CACHE = PREFIX + VERSION;
const PROMO_CACHE = PREFIX + "promo";
const scope = new URL(self.registration.scope);
const inScope = (url) => url.origin === scope.origin && url.pathname.startsWith(scope.pathname);
const nameOf = (url) => url.pathname.slice(scope.pathname.length);

async function digest(response) {
  const bytes = await response.clone().arrayBuffer();
  const hash = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
  return Array.from(hash, (b) => b.toString(16).padStart(2, "0")).join("");
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await Promise.all(Array.from(FILES, async ([name, want]) => {
      // Past any copy the browser's own cache holds: the server's file, checked.
      const response = await fetch(new URL(name, scope), {cache: "no-cache"});
      if (!response.ok) throw new Error(`${name}: ${response.status}`);
      const got = await digest(response);
      if (got !== want) throw new Error(`${name} is not this build's (${got})`);
      await cache.put(new URL(name, scope), response);
    }));
  })().catch(async (error) => {
    await caches.delete(CACHE);
    throw error;
  }));
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const key of await caches.keys()) {
      if (key.startsWith(PREFIX) && key !== CACHE && key !== PROMO_CACHE) await caches.delete(key);
    }
    // The first visit's page, opened before any worker, fetches its promotional files through
    // this one from now on, so they are there for the first launch offline.
    await self.clients.claim();
  })());
});

async function fromBuild(name) {
  const cache = await caches.open(CACHE);
  const kept = await cache.match(new URL(name, scope));
  if (kept) return kept;
  // A cache the browser cleared under us: the network, and keep it again.
  const response = await fetch(new URL(name, scope));
  if (response.ok && (await digest(response)) === FILES.get(name)) {
    await cache.put(new URL(name, scope), response.clone());
  }
  return response;
}

async function networkFirst(request) {
  const cache = await caches.open(PROMO_CACHE);
  try {
    const response = await fetch(request);
    if (response.ok) await cache.put(request, response.clone());
    return response;
  } catch (error) {
    const kept = await cache.match(request);
    if (kept) return kept;
    throw error;
  }
}

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET") return;
  const url = new URL(request.url);
  if (!inScope(url)) return;
  const name = nameOf(url);
  // The page under any address parameters, and the folder's own address.
  if (request.mode === "navigate" && (name === "" || name === "index.html")) {
    event.respondWith(fromBuild("index.html"));
  } else if (FILES.has(name)) {
    event.respondWith(fromBuild(name));
  } else if (name.startsWith("promo/")) {
    event.respondWith(networkFirst(request));
  }
});
