// What the browser checks and benchmarks share: the web build's own server
// (scripts/web_server.py) on a free loopback port, and Debian's chromium started headless
// through the pinned driver, with the flags a closed network and a root user need.
import {spawn} from "node:child_process";
import path from "node:path";
import {fileURLToPath} from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

// Resolves with the server process and the address it serves `folder` at; a server that
// exits first rejects with a `Fail` (the caller's own failure type, so it reads as one).
export function serve(folder, Fail = Error) {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", [path.join(here, "../../scripts/web_server.py"), folder, "--port", "0"],
                         {env: {...process.env, TOYBOX_WEB_QUIET: "1"}, stdio: ["ignore", "pipe", "inherit"]});
    server.stdout.on("data", (d) => {
      const m = /serving (http:\/\/\S+)/.exec(String(d));
      if (m) resolve({server, url: m[1]});
    });
    server.on("exit", (code) => reject(new Fail(`the page server exited (${code})`)));
  });
}

// Chromium headless, drawing WebGL in software; no background connections (the network is
// closed), and no sandbox only when run as root, where chromium will not start with one.
export function launch(puppeteer, executablePath) {
  return puppeteer.launch({
    executablePath,
    headless: true,
    args: ["--disable-background-networking", "--disable-component-update", "--disable-sync",
           "--no-first-run", "--enable-unsafe-swiftshader", "--use-angle=swiftshader",
           ...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [])],
  });
}
