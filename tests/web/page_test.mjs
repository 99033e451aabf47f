// The web build in a real browser: Debian's chromium, headless, driven over its DevTools
// protocol (puppeteer-core from a local folder, always the system chromium), on the page
// served from loopback. It emulates a portrait phone with touch, answers the consent form,
// closes the app-open ad, taps Play, opens pop-it, drags a piece into its place with touch
// events, completes the level (the rest of the demo's level queued through the page), loads
// the page again and checks that the saved level is the new one. Then the page as a phone app:
// the browser finds it installable, its offline worker is running, held sideways it pauses
// under the "turn your phone" picture, and with the server gone a reload plays from the
// splash to the main menu, muted as the speaker was left before it. First, on a page of its
// own, a mixed audience: the age screen, a child's answer, the parental gate. Along the way
// it checks the trace, takes screenshots (blank or
// repeated pictures fail), and reports the page's figures: page start to first frame, the
// work inside a frame's callback while popping and the interval between frames.
//
// Usage: node page_test.mjs OUT_WEB_DIR DRIVER_DIR [--shots DIR]. Exit 77 (skipped) without
// chromium or the driver.
import {spawn} from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import {fileURLToPath, pathToFileURL} from "node:url";
import {launch, serve} from "./chromium.mjs";

// This file's folder (import.meta.dirname is Node 20.11's; Debian 12 has Node 18).
const here = path.dirname(fileURLToPath(import.meta.url));
const [webDir, driverDir] = process.argv.slice(2);
const shotsAt = process.argv.indexOf("--shots");
const shots = shotsAt > 0 ? process.argv[shotsAt + 1] : path.join(webDir, "..", "web-shots");
const chromium = process.env.TOYBOX_CHROMIUM || "/usr/bin/chromium";
// A built toybox-collector: the page uploads its analytics to it across origins.
const collectorAt = process.argv.indexOf("--collector");
const collectorProgram = collectorAt > 0 ? process.argv[collectorAt + 1] : "";
const driverEntry = path.join(driverDir || "", "node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js");
if (!fs.existsSync(chromium) || !fs.existsSync(driverEntry)) {
  console.log(`page: skipped (${fs.existsSync(chromium) ? "no driver in " + driverDir : "no " + chromium})`);
  process.exit(77);
}
const {default: puppeteer} = await import(pathToFileURL(path.resolve(driverEntry)).href);
const STEP_TIMEOUT = 30000;
const VIEW = {width: 390, height: 844};
const LOGICAL = {width: 720, height: 1280};
const AGREE = [360, 768];  // the sandbox's consent and close controls (ad_presenter.cpp)
const CLOSE = [648, 72];
// The age screen's and the parental gate's keys (services/audience/audience_screen.cpp).
const AGE_KEY_7 = [170, 913], AGE_OK = [550, 1067], GATE_CLOSE = [585, 205];

class Failure extends Error {}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The collector on a free loopback port, taking posts from the page's origin only.
// `more`: further options (an --app-key the page does not send); `port` 0: any.
function collect(origin, more = [], port = 0, dir = null) {
  return new Promise((resolve, reject) => {
    dir = dir || fs.mkdtempSync(path.join(os.tmpdir(), "toybox-page-collector-"));
    const child = spawn(collectorProgram, ["--db", path.join(dir, "collected.sqlite"), "--port", String(port),
                                           "--allow-origin", origin, ...more],
                        {stdio: ["ignore", "pipe", "inherit"]});
    child.stdout.on("data", (d) => {
      const m = /listening on (http:\/\/\S+)/.exec(String(d));
      if (m) resolve({child, url: m[1], dir, port: Number(new URL(m[1]).port)});
    });
    child.on("exit", (code) => reject(new Failure(`the collector exited (${code})`)));
  });
}

async function collectedEvents(collector) {
  const r = await fetch(`${collector.url}/v1/health`);
  return (await r.json()).events;
}

// Logical pixels to the page's CSS pixels: the picture is letterboxed in the viewport.
function toPage([x, y]) {
  const scale = Math.min(VIEW.width / LOGICAL.width, VIEW.height / LOGICAL.height);
  const ox = (VIEW.width - LOGICAL.width * scale) / 2, oy = (VIEW.height - LOGICAL.height * scale) / 2;
  return [ox + x * scale, oy + y * scale];
}

class Game {
  constructor(page) {
    this.page = page;
    this.lines = [];
    this.rects = new Map();
    this.shots = [];
  }
  async poll() {
    const more = await this.page.evaluate((from) => toybox.trace().slice(from), this.lines.length);
    for (const text of more) {
      const line = JSON.parse(text);
      this.lines.push(line);
      if (line.kind === "object") {
        if (line.active && line.rect) this.rects.set(line.object, line.rect);
        else if (!line.active) this.rects.delete(line.object);
      }
    }
  }
  async waitFor(what, test, from = 0, timeout = STEP_TIMEOUT) {
    const deadline = Date.now() + timeout;
    for (;;) {
      await this.poll();
      for (let i = from; i < this.lines.length; i++) if (test(this.lines[i])) return i + 1;
      if (Date.now() > deadline) {
        const tail = this.lines.slice(-5).map((l) => JSON.stringify(l)).join("\n");
        throw new Failure(`no ${what} within ${timeout / 1000} s; the trace ends:\n${tail}`);
      }
      await sleep(50);
    }
  }
  waitScene(name, from = 0) {
    return this.waitFor(`scene "${name}"`, (l) => l.kind === "scene" && l.name === name, from);
  }
  centre(name) {
    const r = this.rects.get(name);
    if (!r) throw new Failure(`no rect for ${name}`);
    return [r[0] + r[2] / 2, r[1] + r[3] / 2];
  }
  async tap(point) {
    const [x, y] = toPage(point);
    await this.page.touchscreen.tap(x, y);
  }
  async drag(from, to, steps = 20) {
    const [ax, ay] = toPage(from), [bx, by] = toPage(to);
    await this.page.touchscreen.touchStart(ax, ay);
    for (let i = 1; i <= steps; i++) {
      await this.page.touchscreen.touchMove(ax + (bx - ax) * i / steps, ay + (by - ay) * i / steps);
      await sleep(30);
    }
    await this.page.touchscreen.touchEnd();
  }
  async queue(steps) {
    const ok = await this.page.evaluate((s) => toybox.queue(s), JSON.stringify(steps));
    if (!ok) throw new Failure("the page refused the queued steps");
  }
  async screenshot(name) {
    const file = path.join(shots, `${name}.png`);
    await this.page.screenshot({path: file});
    this.shots.push(file);
    console.log(`page: ${name}: ${file}`);
  }
}

const adStep = (step, format) => (l) => l.kind === "ad" && l.step === step && (!format || l.format === format);

// Taps `at` until the trace shows `what`: an ad's control does nothing in its first half
// second on screen (the touch guard), nor before its countdown has run out.
// The RGBA bytes of the page's pixels in `clip` (CSS pixels), read back in the page from a
// screenshot of just that part.
async function pixelsIn(page, clip) {
  const png = await page.screenshot({clip, encoding: "base64"});
  return page.evaluate(async (png) => {
    const image = new Image();
    image.src = `data:image/png;base64,${png}`;
    await image.decode();
    const c = document.createElement("canvas");
    c.width = image.width;
    c.height = image.height;
    const g = c.getContext("2d");
    g.drawImage(image, 0, 0);
    return Array.from(g.getImageData(0, 0, c.width, c.height).data);
  }, png);
}

async function tapUntil(game, at, what, predicate, from) {
  const deadline = Date.now() + STEP_TIMEOUT;
  while (Date.now() < deadline) {
    await game.tap(at);
    try {
      return await game.waitFor(what, predicate, from, 500);
    } catch (e) {
      if (!(e instanceof Failure)) throw e;
    }
  }
  throw new Failure(`taps at ${at} did not bring ${what}`);
}

async function closeFullScreenAd(game, format, from) {
  return tapUntil(game, CLOSE, `the ${format} ad closed`, adStep("closed", format), from);
}

// From a fresh page to pop-it's board, as a player gets there.
async function toPopIt(game) {
  await game.waitScene("Splash");
  const form = await game.waitFor("the consent form", adStep("form_show"));
  await game.screenshot("consent-form");
  await tapUntil(game, AGREE, "the consent answer", adStep("answered"), form);
  const menu = await game.waitScene("MainMenu");
  const opened = await game.waitFor("the app-open ad", adStep("opened", "app_open"), menu);
  await game.screenshot("app-open-ad");
  await closeFullScreenAd(game, "app_open", opened);
  await game.screenshot("main-menu");
  await game.tap(game.centre("PlayButton"));
  const modes = await game.waitScene("ModeSelection", menu);
  await game.screenshot("mode-selection");
  await game.tap(game.centre("PopItButton"));
  return game.waitScene("Gameplay", modes);
}

// The page as a phone app, once a first visit is over: installable, its offline worker
// running, and paused under the "turn your phone" picture while held sideways. Stops the
// server at the end, so that what follows plays offline.
async function asAnApp(page, game, server) {
  const cdp = await page.target().createCDPSession();
  const {installabilityErrors} = await cdp.send("Page.getInstallabilityErrors");
  if (installabilityErrors.length) {
    throw new Failure(`not installable: ${installabilityErrors.map((e) => e.errorId).join(", ")}`);
  }
  const worker = await page.evaluate(async () => {
    const registration = await navigator.serviceWorker.ready;
    return {state: registration.active && registration.active.state,
            controlled: !!navigator.serviceWorker.controller};
  });
  if (worker.state !== "activated" || !worker.controlled) {
    throw new Failure(`the offline worker is not running the page: ${JSON.stringify(worker)}`);
  }

  // Sideways: the picture over the game, and no frames of the game meanwhile.
  await page.setViewport({width: VIEW.height, height: VIEW.width, deviceScaleFactor: 2, isMobile: true, hasTouch: true});
  await page.waitForFunction(() => toybox.turned(), {timeout: STEP_TIMEOUT});
  await sleep(300);
  const framesTurned = await page.evaluate(() => toybox.frameMs().length);
  await sleep(500);
  if ((await page.evaluate(() => toybox.frameMs().length)) !== framesTurned) {
    throw new Failure("the game went on while the phone was sideways");
  }
  await game.screenshot("sideways");
  // The prompt's middle: the picture's bright colours, not the game.
  const d = await pixelsIn(page, {x: VIEW.height / 2 - 60, y: VIEW.width / 2 - 60, width: 120, height: 120});
  const picture = {yellow: 0, pink: 0};
  for (let i = 0; i < d.length; i += 4) {
    if (d[i] > 230 && d[i + 1] > 190 && d[i + 2] < 120) picture.yellow++;           // the arrow
    if (d[i] > 230 && d[i + 1] > 100 && d[i + 1] < 150 && d[i + 2] > 140) picture.pink++;  // the phone
  }
  if (picture.yellow < 50 || picture.pink < 50) {
    throw new Failure(`no "turn your phone" picture sideways: ${JSON.stringify(picture)}`);
  }
  await page.setViewport({...VIEW, deviceScaleFactor: 2, isMobile: true, hasTouch: true});
  await page.waitForFunction(() => !toybox.turned(), {timeout: STEP_TIMEOUT});
  await page.waitForFunction((n) => toybox.frameMs().length > n + 10, {timeout: STEP_TIMEOUT}, framesTurned);
  await cdp.detach();
  server.kill();
}

// A mixed audience in the page, as its address may ask: the neutral age screen first, a
// child's answer, then the families treatment: no consent form, no app-open ad, and the
// grown-ups' gate before the main menu's link (closed: nothing opens).
async function mixedAudience(browser, url) {
  const page = await browser.newPage();
  try {
    await page.setViewport({...VIEW, deviceScaleFactor: 2, isMobile: true, hasTouch: true});
    await page.goto(`${url}index.html?trace=1&objects=1&seed=3&prefs=&audience=mixed`);
    await page.waitForFunction(() => window.toybox && toybox.firstFrameAt() !== undefined, {timeout: STEP_TIMEOUT});
    const game = new Game(page);
    await game.waitFor("the audience awaited", (l) => l.kind === "audience" && l.families === null);
    await sleep(700);  // a screen's first moments take no press
    await game.screenshot("age-screen");
    await game.tap(AGE_KEY_7);
    await game.tap(AGE_OK);
    const answered = await game.waitFor("the families treatment", (l) => l.kind === "audience" && l.families === true);
    const menu = await game.waitScene("MainMenu", answered);
    await sleep(500);
    await game.poll();
    await game.tap(game.centre("RateButton"));
    const gate = await game.waitFor("the gate", (l) => l.kind === "gate" && l.step === "shown", menu);
    await sleep(700);
    await game.screenshot("parental-gate");
    await game.tap(GATE_CLOSE);
    await game.waitFor("the gate closed", (l) => l.kind === "gate" && l.step === "closed", gate);
    const wrong = game.lines.filter((l) => l.kind === "url" || (l.kind === "ad" && (l.step === "form_show" || l.format === "app_open")) ||
                                           (l.kind === "ad" && l.step === "load" && !(l.child_directed && l.under_age_of_consent)));
    if (wrong.length) throw new Failure(`a child's page did: ${JSON.stringify(wrong[0])}`);
  } finally {
    await page.close();
  }
}

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(p * sorted.length) - 1)];
}

// A first visit whose network goes before the toys' package arrives: the toy's loading
// screen, once its bar is full and it has waited a few seconds, shows the waiting picture
// (a cloud with a red badge: its red read back below the badge's cross, at
// frontend/render/arrival_notice.cpp's place for it), and the toy opens as soon as the
// browser says the network is back.
async function toysLate(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  try {
    await page.setViewport({...VIEW, deviceScaleFactor: 1, isMobile: true, hasTouch: true});
    await page.setBypassServiceWorker(true);  // the worker would fetch the package itself
    let cut = true;
    await page.setRequestInterception(true);
    page.on("request", (r) => (cut && /toybox_rest\./.test(r.url()) ? r.abort() : r.continue()));
    await page.goto(`${url}index.html?scene=ModeSelection&seed=7&prefs=&trace=1`);
    const game = new Game(page);
    const from = await game.waitScene("ModeSelection");
    await game.queue([{at: 0.1, tap: "TradingButton"}]);
    const [x, y] = toPage([446, 690]);
    const badgeRed = async () => {
      const d = await pixelsIn(page, {x: x - 2, y: y - 2, width: 4, height: 4});
      for (let i = 0; i < d.length; i += 4) if (!(d[i] > 200 && d[i + 1] < 90 && d[i + 2] < 90)) return false;
      return true;
    };
    const deadline = Date.now() + STEP_TIMEOUT;
    while (!(await badgeRed())) {
      if (Date.now() > deadline) throw new Failure("no waiting picture while the toys' package is missing");
      await sleep(250);
    }
    await game.screenshot("waiting-for-the-toys");
    if (game.lines.slice(from).some((l) => l.kind === "scene" && l.name === "game")) {
      throw new Failure("the toy opened without its package");
    }
    cut = false;
    await page.evaluate(() => window.dispatchEvent(new Event("online")));
    await game.waitScene("game", from);
    await page.waitForFunction((n) => toybox.frameMs().length > n + 5, {timeout: STEP_TIMEOUT},
                               await page.evaluate(() => toybox.frameMs().length));
    if (await badgeRed()) throw new Failure("the waiting picture stayed over the toy");
    return game;
  } finally {
    await context.close();
  }
}

async function run() {
  fs.rmSync(shots, {recursive: true, force: true});
  fs.mkdirSync(shots, {recursive: true});
  const {server, url} = await serve(webDir, Failure);
  // At first the collector wants a key the page does not have: its batches are refused (401)
  // and must wait in the outbox, none dropped, until a collector takes them.
  let collector = collectorProgram ? await collect(new URL(url).origin, ["--app-key", "not-the-pages-key"]) : null;
  const browser = await launch(puppeteer, chromium);
  try {
    await mixedAudience(browser, url);
    const late = await toysLate(browser, url);
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", (e) => { errors.push(e.message); console.log(`page: error: ${e.message} ${e.stack}`); });
    // The browser reports a GL call it refused (a texture too large, a bad upload) only as a
    // console warning; the picture then lacks what that call made, so it fails the test too.
    const refusedByGl = (m) => m.type() === "warn" && /WebGL|GL_INVALID/.test(m.text());
    page.on("console", (m) => { if (process.env.TOYBOX_PAGE_CONSOLE) console.log(`console: ${m.text()}`); if ((m.type() === "error" && !/favicon|\/v1\/events/.test(m.location().url || "")) || refusedByGl(m)) errors.push(m.text()); });
    await page.setViewport({...VIEW, deviceScaleFactor: 2, isMobile: true, hasTouch: true});
    const address = `${url}index.html?trace=1&objects=1&seed=7` +
                    (collector ? `&collector=${encodeURIComponent(collector.url)}` : "");
    await page.goto(address);
    await page.waitForFunction(() => window.toybox && toybox.firstFrameAt() !== undefined, {timeout: STEP_TIMEOUT});
    const firstFrame = await page.evaluate(() => toybox.firstFrameAt());
    const game = new Game(page);
    const gameplay = await toPopIt(game);
    await game.screenshot("popit");

    // A puzzle piece into its place by touch: the game says so with a vibration.
    await game.poll();
    if (!game.rects.get("Piece1") || !game.rects.get("Place1")) throw new Failure("pop-it shows no Piece1 and Place1");
    const before = game.lines.length;
    await game.drag(game.centre("Piece1"), game.centre("Place1"));
    await game.waitFor("Piece1 placed (a vibration)", (l) => l.kind === "vibrate", before);
    await game.screenshot("piece-placed");

    // The rest of the level as the demo plays it (content/demo/popit.json), from its second
    // piece on, counted from now; the frames while its bubbles pop are the busiest.
    const demo = JSON.parse(fs.readFileSync(path.join(here, "../../content/demo/popit.json"), "utf8"));
    const rest = demo.filter((s) => s.at > 1.9);
    const start = rest[0].at;
    const level = game.lines.filter((l) => l.kind === "prefs" && l.key === "Level").pop();
    const popStart = rest.find((s) => s.down).at - start;
    const popEnd = rest.find((s) => s.up).at - start;
    const queued = Date.now();
    const mark = game.lines.length;
    await game.queue(rest.map((s) => ({...s, at: s.at - start})));
    await sleep(popStart * 1000);
    await game.waitFor("bubbles popping", (l) => l.kind === "sound", mark);
    const framesBefore = await page.evaluate(() => toybox.frameMs().length);
    await sleep(Math.max(0, popEnd * 1000 - (Date.now() - queued)));
    const popping = (await page.evaluate(() => toybox.frameMs())).slice(framesBefore);
    const shownAt = (await page.evaluate(() => toybox.frameAt())).slice(framesBefore);
    const intervals = shownAt.slice(1).map((t, i) => t - shownAt[i]);
    if (popping.length < 10) throw new Failure(`only ${popping.length} frames while popping`);
    await game.screenshot("popped");
    const saved = await game.waitFor("the next level saved",
                                     (l) => l.kind === "prefs" && l.key === "Level" && l.op === "set", gameplay);
    const newLevel = game.lines[saved - 1].value;
    if (level && newLevel !== level.value + 1) throw new Failure(`the level went from ${level.value} to ${newLevel}`);
    const stored = await page.evaluate(() => localStorage.getItem("toybox/Level"));
    if (stored !== `i:${newLevel}`) throw new Failure(`localStorage holds ${stored} for the level, not ${newLevel}`);

    // The page loaded again (straight into pop-it, to keep the test short) keeps it: the next
    // level after the saved one is one more.
    await page.goto(`${address}&scene=Gameplay`);
    await page.waitForFunction(() => window.toybox && toybox.firstFrameAt() !== undefined, {timeout: STEP_TIMEOUT});
    const again = new Game(page);
    await again.waitScene("Gameplay");
    await sleep(500);
    await again.screenshot("popit-after-reload");
    const from = again.lines.length;
    await again.queue([{at: 0, call: {component: "GameManager", command: "nextLevel"}}]);
    const next = await again.waitFor("the level after the saved one",
                                     (l) => l.kind === "prefs" && l.key === "Level" && l.op === "set", from);
    if (again.lines[next - 1].value !== newLevel + 1) {
      throw new Failure(`after the reload the next level is ${again.lines[next - 1].value}, not ${newLevel + 1}`);
    }
    // The speaker: a tap turns the sound off, kept in localStorage under our own key; the
    // page loaded next starts muted (checked offline below).
    const muteFrom = again.lines.length;
    await again.tap(again.centre("MuteSwitch"));
    await again.waitFor("the sound muted", (l) => l.kind === "mute" && l.muted === true, muteFrom);
    const muted = await page.evaluate(() => localStorage.getItem("toybox/ToyboxMuted"));
    if (muted !== "i:1") throw new Failure(`localStorage holds ${muted} for the mute switch, not i:1`);
    await again.screenshot("popit-muted");

    const events = await page.evaluate(() => toybox.analytics());
    if (!Array.isArray(events) || !events.length) throw new Failure("no analytics events in the page's storage");
    let uploaded = null;
    if (collector) {
      const held = await page.evaluate(() => toybox.upload());
      if ((await collectedEvents(collector)) !== 0) throw new Failure("a collector refusing the page's key stored events");
      if (!held || !held.outbox.length || held.dropped !== 0) {
        throw new Failure(`refused batches were not kept for later: ${JSON.stringify(held && {waiting: held.outbox.length, dropped: held.dropped})}`);
      }
      // The same address now takes them; the page, back online, tries again at once. Every
      // event the page kept, from both loads, reaches the collector once.
      const exited = new Promise((r) => collector.child.once("exit", r));
      collector.child.kill();
      await exited;
      collector = await collect(new URL(url).origin, [], collector.port, collector.dir);
      await page.setOfflineMode(true);
      await sleep(100);
      await page.setOfflineMode(false);
      const until = Date.now() + STEP_TIMEOUT;
      while ((uploaded = await collectedEvents(collector)) < events.length && Date.now() < until) await sleep(200);
      if (uploaded !== events.length) {
        throw new Failure(`the collector holds ${uploaded} events, the page kept ${events.length}`);
      }
      const outbox = await page.evaluate(() => toybox.upload());
      if (!outbox || !/^[0-9a-f]{32}$/.test(outbox.install)) throw new Failure("no install id in the page's outbox");
    }

    await asAnApp(page, again, server);
    await page.goto(address);  // the server is gone: only the offline worker answers
    const offline = new Game(page);
    await offline.waitScene("Splash");
    const startMute = offline.lines.find((l) => l.kind === "mute");
    if (!startMute || startMute.muted !== true) throw new Failure("the page loaded again did not start muted");
    await offline.waitScene("MainMenu");
    await offline.screenshot("offline-main-menu");
    // The toys' scenes come after the first frame, offline too: every one lands in the game's
    // files, and a toy opens from them.
    await page.waitForFunction(() => toybox.arriving().length === 0, {timeout: STEP_TIMEOUT});
    const toys = await page.evaluate(() => build.packages.rest.files.map(([name, start, end]) => {
      try { return [name, Module.FS.stat(name).size === end - start]; } catch (e) { return [name, false]; }
    }));
    if (!toys.length || toys.some(([, here]) => !here)) {
      throw new Failure(`the toys' files offline: ${JSON.stringify(toys)}`);
    }
    await page.goto(`${address}&scene=BulbScene`);
    await new Game(page).waitScene("BulbScene");

    const digests = new Map();
    for (const file of [...game.shots, ...again.shots, ...late.shots]) {
      const data = fs.readFileSync(file);
      if (data.length < 4000) throw new Failure(`${file} looks blank`);
      const digest = crypto.createHash("sha256").update(data).digest("hex");
      if (digests.has(digest)) throw new Failure(`${file} shows the same picture as ${digests.get(digest)}`);
      digests.set(digest, file);
    }
    if (errors.length) throw new Failure(`the page reported errors: ${errors.join(" | ")}`);
    console.log(`page: first frame ${firstFrame.toFixed(0)} ms after the page started`);
    console.log(`page: popping, ${popping.length} frames: work per frame p50 ${percentile(popping, 0.5).toFixed(2)} ms, ` +
                `p99 ${percentile(popping, 0.99).toFixed(2)} ms, max ${Math.max(...popping).toFixed(2)} ms`);
    console.log(`page: popping, frame interval p50 ${percentile(intervals, 0.5).toFixed(1)} ms, ` +
                `p99 ${percentile(intervals, 0.99).toFixed(1)} ms (${intervals.length} frames)`);
    console.log(`page: ${events.length} analytics events kept; level ${newLevel} survived the reload`);
    if (collector) console.log(`page: ${uploaded} events uploaded to the collector across origins, kept through its 401s`);
  } finally {
    await browser.close();
    server.kill();
    if (collector) {
      collector.child.kill();
      fs.rmSync(collector.dir, {recursive: true, force: true});
    }
  }
}

try {
  await run();
  console.log("page: passed");
} catch (e) {
  console.error(`page: FAILED: ${e.message}`);
  process.exit(1);
}
