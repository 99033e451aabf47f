#!/usr/bin/env python3
"""Serves the web build's folder for a browser as a real host would: loopback by default, the
.wasm and the manifest with their types, the files served compressed when the browser accepts
gzip (and what the download size counts), and caching headers: files under digest names
(toybox.1a2b3c4d5e.wasm) are kept a year, as a new build is new names; everything else (the
page, the offline worker, the manifest, icons, the promo files) is revalidated on every use
against its ETag, so a rebuilt page is the one loaded (through the offline worker: at the
next launch).

Usage: web_server.py FOLDER [--port N] [--bind ADDRESS]. Port 0 picks a free one. Prints
"web: serving http://ADDRESS:PORT/" once it listens.
"""
import argparse
import functools
import gzip
import hashlib
import http.server
import io
import os
import re
import sys

DIGESTED = re.compile(r"\.[0-9a-f]{10}\.[a-z]+$")


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".data": "application/octet-stream", ".txt": "text/plain; charset=utf-8",
                      ".webmanifest": "application/manifest+json", ".svg": "image/svg+xml",
                      ".ico": "image/x-icon", ".html": "text/html; charset=utf-8"}
    # path -> (modification time, size, ETag, gzipped body)
    _files = {}

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not self.path.split("?", 1)[0].endswith("/"):
                return super().send_head()  # the redirect to the folder's address
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            return super().send_head()  # the 404
        st = os.stat(path)
        kept = self._files.get(path)
        if not kept or kept[:2] != (st.st_mtime, st.st_size):
            with open(path, "rb") as f:
                data = f.read()
            kept = (st.st_mtime, st.st_size, '"%s"' % hashlib.sha256(data).hexdigest()[:20],
                    data, gzip.compress(data, 6))
            self._files[path] = kept
        etag, data, zipped = kept[2:]
        if etag in [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]:
            self.send_response(304)
            self.send_caching(path, etag)
            self.end_headers()
            return None
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        body = zipped if accepts else data
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        if accepts:
            self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.send_caching(path, etag)
        self.end_headers()
        return io.BytesIO(body)

    def send_caching(self, path, etag):
        self.send_header("ETag", etag)
        self.send_header("Vary", "Accept-Encoding")
        if DIGESTED.search(os.path.basename(path)):
            self.send_header("Cache-Control", "public, max-age=31536000, immutable")
        else:
            self.send_header("Cache-Control", "no-cache")

    def log_message(self, fmt, *args):
        if os.environ.get("TOYBOX_WEB_QUIET"):
            return
        super().log_message(fmt, *args)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--bind", default="127.0.0.1")
    args = parser.parse_args()
    handler = functools.partial(Handler, directory=args.folder)
    server = http.server.ThreadingHTTPServer((args.bind, args.port), handler)
    print(f"web: serving http://{args.bind}:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
