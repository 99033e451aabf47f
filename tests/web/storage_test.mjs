// The browser's storage under two tabs and when it is full, in Debian's chromium (headless,
// puppeteer-core, the page served from loopback): an older tab left open while a newer one
// wins two pop-it levels, then the older one wins one, and the stored "Level" never goes
// down; a tab opened after the older one closed plays on from it; a storage filled to its
// quota holds the won level, says so, and stores it once there is room again.
//
//   node tests/web/storage_test.mjs out/web build/web-driver [--shots DIR]
import fs from "node:fs";
import path from "node:path";
import {pathToFileURL} from "node:url";
import {launch, serve} from "./chromium.mjs";

const [webDir, driverDir] = process.argv.slice(2);
const shotsAt = process.argv.indexOf("--shots");
const shots = shotsAt > 0 ? process.argv[shotsAt + 1] : path.join(webDir, "..", "web-shots");
const chromium = process.env.TOYBOX_CHROMIUM || "/usr/bin/chromium";
const driverEntry = path.join(driverDir || "", "node_modules/puppeteer-core/lib/esm/puppeteer/puppeteer-core.js");
if (!fs.existsSync(chromium) || !fs.existsSync(driverEntry)) {
  console.log(`storage: skipped (${fs.existsSync(chromium) ? "no driver in " + driverDir : "no " + chromium})`);
  process.exit(77);
}
const {default: puppeteer} = await import(pathToFileURL(path.resolve(driverEntry)).href);
const TIMEOUT = 30000;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
class Failure extends Error {}

// One tab of the game, straight into pop-it, its trace read as it grows.
class Tab {
  static async open(browser, url, prefix, name) {
    const tab = new Tab(await browser.newPage(), name);
    await tab.page.setViewport({width: 390, height: 844, deviceScaleFactor: 1, isMobile: true, hasTouch: true});
    await tab.page.goto(`${url}index.html?trace=1&scene=Gameplay&seed=3&prefs=${prefix}`);
    await tab.page.waitForFunction(() => window.toybox && toybox.firstFrameAt() !== undefined, {timeout: TIMEOUT});
    await sleep(300);  // the browser's answer about the store's lock
    return tab;
  }
  constructor(page, name) {
    this.page = page;
    this.name = name;
    this.lines = [];
  }
  async poll() {
    const more = await this.page.evaluate((from) => toybox.trace().slice(from), this.lines.length);
    for (const text of more) this.lines.push(JSON.parse(text));
  }
  async waitFor(what, test, from = 0) {
    const deadline = Date.now() + TIMEOUT;
    for (;;) {
      await this.poll();
      for (let i = from; i < this.lines.length; i++) if (test(this.lines[i])) return this.lines[i];
      if (Date.now() > deadline) throw new Failure(`${this.name}: no ${what} within ${TIMEOUT / 1000} s`);
      await sleep(50);
    }
  }
  // The level-complete panel's next button, as a win does it; answers the level's prefs line.
  async winALevel() {
    await this.page.bringToFront();  // a hidden tab draws no frames
    await this.poll();
    const from = this.lines.length;
    const ok = await this.page.evaluate(
        () => toybox.queue(JSON.stringify([{at: 0, call: {component: "GameManager", command: "nextLevel"}}])));
    if (!ok) throw new Failure(`${this.name}: the page refused the step`);
    const line = await this.waitFor("level written", (l) => l.kind === "prefs" && l.key === "Level", from);
    await this.waitFor("pop-it again", (l) => l.kind === "scene" && l.name === "Gameplay", from);
    return line;
  }
  async shot(name) {
    const file = path.join(shots, `storage-${name}.png`);
    await this.page.screenshot({path: file});
    console.log(`storage: ${name}: ${file}`);
  }
}

async function stored(tab, prefix) {
  const text = await tab.page.evaluate((p) => localStorage.getItem(`${p}/Level`), prefix);
  return text === null ? null : Number(text.slice(2));
}

async function twoTabs(browser, url) {
  const prefix = "tabs";
  const older = await Tab.open(browser, url, prefix, "older tab");
  const first = await older.winALevel();
  if (first.stored) throw new Failure(`the only tab did not store its level: ${JSON.stringify(first)}`);
  const start = await stored(older, prefix);
  if (start !== first.value) throw new Failure(`storage holds level ${start}, not ${first.value}`);

  const newer = await Tab.open(browser, url, prefix, "newer tab");
  await newer.waitFor("the other-tab line", (l) => l.kind === "log" && /open in another tab/.test(l.text));
  await newer.shot("second-tab");
  const levels = [start];
  for (let i = 0; i < 2; i++) {
    const line = await newer.winALevel();
    if (line.stored !== "run only") throw new Failure(`the newer tab wrote its level: ${JSON.stringify(line)}`);
    levels.push(await stored(newer, prefix));
  }
  const won = await older.winALevel();
  if (won.stored) throw new Failure(`the older tab did not store its level: ${JSON.stringify(won)}`);
  levels.push(await stored(older, prefix));
  for (let i = 1; i < levels.length; i++)
    if (levels[i] < levels[i - 1]) throw new Failure(`the stored level went down: ${levels.join(" -> ")}`);
  if (levels.at(-1) !== start + 1) throw new Failure(`stored levels ${levels.join(" -> ")}`);

  // The older tab closes; one opened now holds the store and plays on from its level.
  await older.page.close();
  const later = await Tab.open(browser, url, prefix, "later tab");
  const next = await later.winALevel();
  if (next.stored || next.value !== start + 2) throw new Failure(`the later tab wrote ${JSON.stringify(next)}`);
  if (await stored(later, prefix) !== start + 2) throw new Failure("the later tab's level is not stored");
  await newer.page.close();
  await later.page.close();
  console.log(`storage: two tabs: stored level ${levels.join(" -> ")} -> ${start + 2}`);
}

async function fullStorage(browser, url) {
  const prefix = "full";
  const tab = await Tab.open(browser, url, prefix, "tab");
  await tab.winALevel();
  // Fill the origin's storage to its quota, the level's entry taken out first (a value of the
  // same length would replace it in place, needing no room).
  await tab.page.evaluate((p) => {
    localStorage.removeItem(`${p}/Level`);
    const block = "x".repeat(256 * 1024);
    for (let i = 0; ; i++) {
      try {
        localStorage.setItem(`filler/${i}`, block);
      } catch (e) {
        break;
      }
    }
    for (let size = 128 * 1024; size >= 1; size = Math.floor(size / 2)) {
      try {
        localStorage.setItem(`filler/small${size}`, "y".repeat(size));
      } catch (e) {
      }
    }
  }, prefix);
  const held = await tab.winALevel();
  if (held.stored !== "later") throw new Failure(`a refused write was not held: ${JSON.stringify(held)}`);
  await tab.waitFor("the refused-write line", (l) => l.kind === "log" && /refused a write/.test(l.text));
  await tab.shot("storage-full");
  if (await stored(tab, prefix) !== null) throw new Failure("a level went into a full storage");
  // Room again: the held level goes in within a few seconds.
  await tab.page.evaluate(() => {
    for (const k of Object.keys(localStorage)) if (k.startsWith("filler/")) localStorage.removeItem(k);
  });
  await tab.waitFor("the held writes stored", (l) => l.kind === "log" && /took the held writes/.test(l.text));
  if (await stored(tab, prefix) !== held.value) throw new Failure("the held level was not stored");
  await tab.page.close();
  console.log(`storage: full: level ${held.value} held, stored once there was room`);
}

async function run() {
  fs.mkdirSync(shots, {recursive: true});
  const {server, url} = await serve(webDir, Failure);
  const browser = await launch(puppeteer, chromium);
  try {
    await twoTabs(browser, url);
    await fullStorage(browser, url);
  } finally {
    await browser.close();
    server.kill();
  }
}

run().then(() => console.log("storage: passed"), (e) => {
  console.log(`storage: FAILED: ${e instanceof Failure ? e.message : e.stack}`);
  process.exit(1);
});
