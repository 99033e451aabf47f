// Lighthouse (pinned in package.json) on the web build and on the empty WebGL 2 page, in the
// same run of Debian's chromium: the mobile profile (a 412 x 823 phone, the CPU slowed 4x, a
// slow 4G network, simulated). Prints each category's score, the start-up metrics and what
// failed, for both pages.
//
// Usage: node lighthouse.mjs OUT_WEB_DIR LIGHTHOUSE_DIR [--json DIR] [--throttling simulate|devtools]
import fs from "node:fs";
import path from "node:path";
import {fileURLToPath, pathToFileURL} from "node:url";
import {serve} from "../../tests/web/chromium.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const [webDir, lighthouseDir] = process.argv.slice(2);
const jsonAt = process.argv.indexOf("--json");
const jsonDir = jsonAt > 0 ? process.argv[jsonAt + 1] : "";
// "simulate" (Lighthouse's default: an unthrottled load, its timings projected) or "devtools"
// (the load itself throttled: CPU 4x and the network in the browser).
const throttlingAt = process.argv.indexOf("--throttling");
const throttlingMethod = throttlingAt > 0 ? process.argv[throttlingAt + 1] : "simulate";
const chromium = process.env.TOYBOX_CHROMIUM || "/usr/bin/chromium";
const modules = path.resolve(lighthouseDir, "node_modules");
const {default: lighthouse} = await import(pathToFileURL(path.join(modules, "lighthouse/core/index.js")).href);
const launcher = await import(pathToFileURL(path.join(modules, "chrome-launcher/dist/index.js")).href);

const CATEGORIES = ["performance", "accessibility", "best-practices", "seo"];
const METRICS = ["first-contentful-paint", "largest-contentful-paint", "total-blocking-time",
                 "speed-index", "interactive", "cumulative-layout-shift"];

async function audit(port, name, url) {
  const result = await lighthouse(url, {port, output: "json", logLevel: "error", onlyCategories: CATEGORIES, throttlingMethod});
  const lhr = result.lhr;
  if (jsonDir) fs.writeFileSync(path.join(jsonDir, `${name}.json`), JSON.stringify(lhr));
  const scores = CATEGORIES.map((c) => `${c} ${Math.round(100 * (lhr.categories[c].score || 0))}`);
  console.log(`lighthouse: ${name}: ${scores.join(", ")}`);
  console.log(`lighthouse: ${name}: ` + METRICS.map((m) => `${m} ${lhr.audits[m].displayValue}`).join(", "));
  const failed = [];
  for (const c of CATEGORIES) {
    for (const ref of lhr.categories[c].auditRefs) {
      const a = lhr.audits[ref.id];
      if (ref.weight > 0 && a.score !== null && a.score < 0.9) failed.push(`${ref.id} (${a.displayValue || a.score})`);
    }
  }
  if (failed.length) console.log(`lighthouse: ${name}: below 0.9: ${failed.join(", ")}`);
  const tasks = (lhr.audits["long-tasks"].details || {items: []}).items;
  console.log(`lighthouse: ${name}: long tasks ` +
              (tasks.map((t) => `${Math.round(t.duration)} ms at ${Math.round(t.startTime)}`).join(", ") || "none"));
  const bootup = lhr.audits["bootup-time"];
  if (bootup && bootup.displayValue) console.log(`lighthouse: ${name}: script boot-up ${bootup.displayValue}`);
  return lhr;
}

if (jsonDir) fs.mkdirSync(jsonDir, {recursive: true});
const site = await serve(webDir);
const stick = await serve(here);
const chrome = await launcher.launch({
  chromePath: chromium,
  chromeFlags: ["--headless=new", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run", "--enable-unsafe-swiftshader", "--use-angle=swiftshader",
                ...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [])],
});
try {
  console.log(`lighthouse: ${JSON.parse(fs.readFileSync(path.join(modules, "lighthouse/package.json"), "utf8")).version}, ` +
              `node ${process.version}`);
  await audit(chrome.port, "empty WebGL 2 page", `${stick.url}yardstick.html`);
  await audit(chrome.port, "game", `${site.url}index.html`);
} finally {
  await chrome.kill();
  site.server.kill();
  stick.server.kill();
}
