// The web build's own server (scripts/web_server.py) on a free loopback port, for the
// benchmarks: resolves with the process and the address it serves.
import {spawn} from "node:child_process";
import path from "node:path";
import {fileURLToPath} from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));

export function serve(folder) {
  return new Promise((resolve, reject) => {
    const server = spawn("python3", [path.join(here, "../../scripts/web_server.py"), folder, "--port", "0"],
                         {env: {...process.env, TOYBOX_WEB_QUIET: "1"}, stdio: ["ignore", "pipe", "inherit"]});
    server.stdout.on("data", (d) => {
      const m = /serving (http:\/\/\S+)/.exec(String(d));
      if (m) resolve({server, url: m[1]});
    });
    server.on("exit", (code) => reject(new Error(`the page server exited (${code})`)));
  });
}
