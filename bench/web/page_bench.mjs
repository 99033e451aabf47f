// The web build's start-up and frame figures in Debian's chromium, headless, as a mid-range
// phone: 390 x 844 at 3x with touch, the CPU slowed 4x as Lighthouse's mobile profile does,
// beside an empty WebGL 2 page (yardstick.html: a full-screen canvas cleared every frame) in
// the same browser. Each page opens in a context of its own (nothing cached, no worker).
//
// Prints, for each: the first frame (ms after the page started; the game opened as a player
// opens it, and straight into pop-it and the slimes), the long tasks (over 50 ms, each with
// when it began) after it, over 10 s for the normal start and 3 s for the others, and the
// longest before it, and the interval between frames: the game while popping (pop-it's demo
// level, bubbles from its colour step on) and while squishing (a finger circling on a slime),
// the yardstick over as long, and while opening each toy from mode selection (with the
// longest work inside a frame and the long tasks from the tap on; the trace without object
// lines, as a player's page has none). With --trace DIR it also writes
// the browser's performance trace of each (renderer, GPU process and compositor included).
//
// Usage: node page_bench.mjs OUT_WEB_DIR DRIVER_DIR [--trace DIR] [--throttle N]
// (scripts/web_bench.sh installs the driver and runs this and Lighthouse.)
import fs from "node:fs";
import path from "node:path";
import {fileURLToPath, pathToFileURL} from "node:url";
import {launch, serve} from "../../tests/web/chromium.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const [webDir, driverDir] = process.argv.slice(2);
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const traceDir = option("--trace", "");
const throttle = Number(option("--throttle", "4"));
const chromium = process.env.TOYBOX_CHROMIUM || "/usr/bin/chromium";
const driverEntry = path.join(driverDir || "", "node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js");
const {default: puppeteer} = await import(pathToFileURL(path.resolve(driverEntry)).href);
const VIEW = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const TRACE_CATEGORIES = ["devtools.timeline", "disabled-by-default-devtools.timeline",
                          "disabled-by-default-devtools.timeline.frame", "toplevel", "blink",
                          "gpu", "cc", "viz", "benchmark", "v8.execute", "loading"];

function percentile(values, p) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.ceil(p * sorted.length) - 1)] : NaN;
}

// Long tasks as the page sees them, from its very start.
function watchLongTasks() {
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__longTasks.push([e.startTime, e.duration]);
  }).observe({type: "longtask", buffered: true});
}

async function openPage(browser, name, address) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.on("pageerror", (e) => console.log(`bench: ${name}: page error: ${e.message}`));
  await page.setViewport(VIEW);
  const cdp = await page.target().createCDPSession();
  await cdp.send("Emulation.setCPUThrottlingRate", {rate: throttle});
  await page.evaluateOnNewDocument(watchLongTasks);
  if (traceDir) await page.tracing.start({path: path.join(traceDir, `${name}.json`), categories: TRACE_CATEGORIES});
  await page.goto(address);
  return {context, page};
}

async function finish({context, page}) {
  if (traceDir) await page.tracing.stop();
  await context.close();
}

// Frame intervals over `ms` from now, as the page's animation frames see them.
async function intervalsOver(page, ms) {
  return page.evaluate((ms) => new Promise((resolve) => {
    const at = [];
    const end = performance.now() + ms;
    const step = (t) => {
      at.push(t);
      if (t < end) requestAnimationFrame(step);
      else resolve(at.slice(1).map((v, i) => v - at[i]));
    };
    requestAnimationFrame(step);
  }), ms);
}

async function startUp(page, firstFrame, ms = 3000) {
  await sleep(ms);  // what follows the first frame: the rest fetched, the worker, the splash
  const tasks = await page.evaluate(() => window.__longTasks);
  const after = tasks.filter(([start]) => start >= firstFrame);
  const before = tasks.filter(([start]) => start < firstFrame);
  return {firstFrame, after, longestBefore: Math.max(0, ...before.map(([, d]) => d))};
}

function describe(name, s) {
  const after = s.after.length
    ? s.after.map(([at, d]) => `${d.toFixed(0)} ms at ${(at / 1000).toFixed(2)} s`).join(", ")
    : "none";
  console.log(`bench: ${name}: first frame ${s.firstFrame.toFixed(0)} ms; longest task before it ` +
              `${s.longestBefore.toFixed(0)} ms; long tasks after it: ${after}`);
}

function describeFrames(name, intervals) {
  console.log(`bench: ${name}: frame interval p50 ${percentile(intervals, 0.5).toFixed(1)} ms, ` +
              `p99 ${percentile(intervals, 0.99).toFixed(1)} ms, max ${Math.max(...intervals).toFixed(1)} ms ` +
              `(${intervals.length} frames)`);
}

async function yardstick(browser, url, seconds) {
  const open = await openPage(browser, "yardstick", `${url}yardstick.html`);
  await open.page.waitForFunction(() => window.firstFrameAt !== undefined);
  const first = await open.page.evaluate(() => window.firstFrameAt);
  const s = await startUp(open.page, first);
  const intervals = await intervalsOver(open.page, seconds * 1000);
  await finish(open);
  return {s, intervals};
}

async function game(browser, url, scene, steps, seconds, name) {
  const open = await openPage(browser, name, `${url}index.html?scene=${scene}&seed=7&prefs=&trace=1&objects=1`);
  await open.page.waitForFunction(() => window.toybox && toybox.firstFrameAt() !== undefined, {timeout: 60000});
  const first = await open.page.evaluate(() => toybox.firstFrameAt());
  const s = await startUp(open.page, first);
  const ok = await open.page.evaluate((s) => toybox.queue(s), JSON.stringify(steps.steps));
  if (!ok) throw new Error(`${name}: the page refused the steps`);
  await sleep(steps.from * 1000);
  const intervals = await intervalsOver(open.page, seconds * 1000);
  await finish(open);
  return {s, intervals};
}

// The page as a player opens it (the splash first): its start-up only, for 10 s (the splash,
// the ad layer's start and the music, the main menu and its promo tiles arriving).
async function normalStart(browser, url) {
  const open = await openPage(browser, "start", `${url}index.html?seed=7&prefs=`);
  await open.page.waitForFunction(() => window.toybox && toybox.firstFrameAt() !== undefined, {timeout: 60000});
  const s = await startUp(open.page, await open.page.evaluate(() => toybox.firstFrameAt()), 10000);
  await finish(open);
  return s;
}

// Pop-it's demo level from its colour step on: the bubbles' pops are the busiest frames.
function popping() {
  const demo = JSON.parse(fs.readFileSync(path.join(here, "../../content/demo/popit.json"), "utf8"));
  const pops = demo.filter((s) => s.down || s.move || s.up);
  const start = demo.find((s) => s.drag && s.drag.from === "Piece1").at;
  return {steps: demo.filter((s) => !s.screenshot).map((s) => ({...s, at: s.at - start + 0.5})),
          from: pops[0].at - start + 0.5, seconds: pops[pops.length - 1].at - pops[0].at};
}

// A finger held on the lime slime, circling for four seconds.
function squishing() {
  const steps = [{at: 0.5, down: "SlimeLime"}];
  for (let i = 1; i <= 120; i++) {
    const a = i / 120 * 4 * Math.PI;
    steps.push({at: 0.5 + i / 30, move: [360 + 120 * Math.cos(a), 620 + 120 * Math.sin(a)]});
  }
  steps.push({at: 0.5 + 121 / 30, up: [360, 620]});
  return {steps, from: 0.6, seconds: 3.8};
}

// Opening a toy from mode selection (its loading screen, then the toy): the frames from the
// tap until the toy has been up a second, and the long tasks meanwhile.
const TOYS = [["pop-it", "PopItButton", "Gameplay"], ["slimes", "SlimeButton", "SlimeAsmr"],
              ["fruit", "FruitButton", "FruitCollecting"], ["bulbs", "BulbButton", "BulbScene"],
              ["balloons", "BalloonButton", "BaloonScene"], ["trading", "TradingButton", "game"]];
async function opening(browser, url, [name, button, scene]) {
  const open = await openPage(browser, `opening-${name}`, `${url}index.html?scene=ModeSelection&seed=7&prefs=&trace=1`);
  await open.page.waitForFunction(() => window.toybox && toybox.firstFrameAt() !== undefined, {timeout: 60000});
  await sleep(2000);
  const from = await open.page.evaluate(() => toybox.frameAt().length);
  const tapped = await open.page.evaluate(() => performance.now());
  const ok = await open.page.evaluate((b) => toybox.queue([{at: 0.1, tap: b}]), button);
  if (!ok) throw new Error(`opening ${name}: the page refused the tap`);
  await open.page.waitForFunction((s) => toybox.trace().some((l) => l.includes('"scene"') && l.includes(`"${s}"`)),
                                  {timeout: 60000}, scene);
  await sleep(1000);
  const at = (await open.page.evaluate(() => toybox.frameAt())).slice(from);
  const work = (await open.page.evaluate(() => toybox.frameMs())).slice(from);
  const tasks = (await open.page.evaluate(() => window.__longTasks)).filter(([start]) => start >= tapped);
  await finish(open);
  return {name, intervals: at.slice(1).map((t, i) => t - at[i]), work, tasks};
}

async function run() {
  if (traceDir) fs.mkdirSync(traceDir, {recursive: true});
  const site = await serve(webDir);
  const stick = await serve(here);
  const browser = await launch(puppeteer, chromium);
  try {
    console.log(`bench: chromium ${await browser.version()}, CPU slowed ${throttle}x, ` +
                `${VIEW.width} x ${VIEW.height} at ${VIEW.deviceScaleFactor}x`);
    // The browser's own start (its GPU process, the software rasteriser) is paid by whichever
    // page comes first: an empty page opened and dropped beforehand pays it for both.
    const warm = await openPage(browser, "warm-up", `${stick.url}yardstick.html`);
    await warm.page.waitForFunction(() => window.firstFrameAt !== undefined);
    await finish(warm);
    const pop = popping(), squish = squishing();
    const empty = await yardstick(browser, stick.url, Math.max(pop.seconds, squish.seconds));
    const start = await normalStart(browser, site.url);
    const popit = await game(browser, site.url, "Gameplay", pop, pop.seconds, "popit");
    const slime = await game(browser, site.url, "SlimeAsmr", squish, squish.seconds, "slime");
    const toys = [];
    // A browser of its own for each: one browser through all nine pages has been seen to
    // give up (the session gone) on this machine's software GPU.
    for (const toy of TOYS) {
      const own = await launch(puppeteer, chromium);
      try {
        toys.push(await opening(own, site.url, toy));
      } finally {
        await own.close();
      }
    }
    describe("empty WebGL 2 page", empty.s);
    describe("game, as a player opens it (the splash)", start);
    describe("game, straight into pop-it", popit.s);
    describe("game, straight into the slimes", slime.s);
    console.log(`bench: first frame ${(start.firstFrame / empty.s.firstFrame).toFixed(2)}x the empty page's ` +
                `(straight into pop-it ${(popit.s.firstFrame / empty.s.firstFrame).toFixed(2)}x)`);
    describeFrames("empty WebGL 2 page", empty.intervals);
    describeFrames("popping", popit.intervals);
    describeFrames("squishing", slime.intervals);
    for (const toy of toys) {
      describeFrames(`opening ${toy.name} from mode selection`, toy.intervals);
      const tasks = toy.tasks.length ? toy.tasks.map(([, d]) => d.toFixed(0)).join(", ") + " ms" : "none";
      console.log(`bench: opening ${toy.name}: work inside a frame at most ` +
                  `${Math.max(...toy.work).toFixed(1)} ms; long tasks: ${tasks}`);
    }
    const p99 = percentile(empty.intervals, 0.99);
    console.log(`bench: frame interval p99 ${(percentile(popit.intervals, 0.99) / p99).toFixed(2)}x the empty ` +
                `page's popping, ${(percentile(slime.intervals, 0.99) / p99).toFixed(2)}x squishing`);
  } finally {
    await browser.close();
    site.server.kill();
    stick.server.kill();
  }
}

await run();
