#!/usr/bin/env python3
"""Lays out the web build's folder from what emscripten linked and the page's own files:

- toybox.js, toybox.wasm and the two content packages under names holding a digest of their
  content (toybox.1a2b3c4d5e.wasm), which a host may keep for a year: a new build is new names;
- the content packages: toybox_start.data, what the game starts with (every content file the
  game reads, the fonts, and of the scenes only the first screens': --first-scenes), and
  toybox_rest.data, the other scenes (the toys'), which the page fetches after the game's first
  frame. Each is the files' bytes one after another; index.html lists where each file lies;
- index.html with those names and lists written in, the manifest, the icons (favicon.ico at
  the top), the "turn your phone" picture and the promo files;
- sw.js, the offline worker, with the version (a digest of every file it keeps) and each
  file's SHA-256 written in.

    make_page.py --stage DIR --page DIR --art DIR --promo DIR --content DIR --fonts FILE,...
                 --first-scenes NAME,... --out DIR

Files of earlier builds under digest names are removed from the output folder.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import sys

# What emscripten links (--stage): the script and the wasm.
BUILT = ["toybox.js", "toybox.wasm"]
# Where the game finds its content and fonts in the page's file system.
CONTENT_ROOT = "/content"
# Content the game never reads at run time: the content tools, the art's sources (their
# pictures are in textures/), the demo scripts (the page's tests queue their steps) and the
# promo files (the page's own folder serves them, as a promo server would).
NOT_PACKED = {"tools", "art", "demo", "promo"}
# Names of earlier builds' files, to clear away.
DIGESTED = re.compile(r"^[a-z_]+\.[0-9a-f]{10}\.(js|wasm|data)$")
# The page's own files copied as they are (--page), and the picture from the art (--art).
PAGE_FILES = ["manifest.webmanifest"]
ICONS = "icons"


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def digested_name(name, digest):
    stem, ext = os.path.splitext(name)
    return "%s.%s%s" % (stem, digest[:10], ext)


def write_if_changed(path, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def copy(src, dst):
    with open(src, "rb") as f:
        write_if_changed(dst, f.read())


def fill(template, values):
    """Replaces each @NAME@ of the template; a name left over is a fault of the template."""
    def one(m):
        if m.group(1) not in values:
            sys.exit("make_page: the template names @%s@, which nothing fills" % m.group(1))
        return values[m.group(1)]
    return re.sub(r"@([A-Z_]+)@", one, template)


def content_files(content, fonts, first_scenes):
    """(path in the page's file system, file) of each package: "start" and "rest"."""
    start, rest = [], []
    for root, dirs, files in os.walk(content):
        rel_root = os.path.relpath(root, content).replace(os.sep, "/")
        if rel_root == ".":
            dirs[:] = [d for d in dirs if d not in NOT_PACKED]
            rel_root = ""
        dirs.sort()
        for file in sorted(files):
            rel = (rel_root + "/" + file).lstrip("/")
            scene = rel.startswith("scenes/") and rel.endswith(".json")
            later = scene and os.path.splitext(file)[0] not in first_scenes
            (rest if later else start).append((CONTENT_ROOT + "/" + rel, os.path.join(root, file)))
    for font in fonts:
        start.append((font, font))
    names = {os.path.splitext(f)[0] for f in os.listdir(os.path.join(content, "scenes"))}
    missing = sorted(set(first_scenes) - names)
    if missing:
        sys.exit("make_page: --first-scenes names no scene %s" % ", ".join(missing))
    return {"start": start, "rest": rest}


def pack(files, path):
    """Writes the files' bytes one after another; answers [[name, start, end], ...]."""
    index, blob = [], bytearray()
    for name, src in files:
        with open(src, "rb") as f:
            data = f.read()
        index.append([name, len(blob), len(blob) + len(data)])
        blob += data
    write_if_changed(path, bytes(blob))
    return index


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("stage", "page", "art", "promo", "content", "fonts", "first-scenes", "out"):
        ap.add_argument("--" + name, required=True)
    args = ap.parse_args()
    out = args.out
    os.makedirs(os.path.join(out, ICONS), exist_ok=True)

    names = {}
    for name in BUILT:
        src = os.path.join(args.stage, name)
        if not os.path.isfile(src):
            sys.exit("make_page: %s was not built" % src)
        names[name] = digested_name(name, sha256(src))
        copy(src, os.path.join(out, names[name]))
    packages = {}
    groups = content_files(args.content, [f for f in args.fonts.split(",") if f],
                           [n for n in args.first_scenes.split(",") if n])
    for group, files in groups.items():
        staged = os.path.join(args.stage, "toybox_%s.data" % group)
        index = pack(files, staged)
        name = digested_name(os.path.basename(staged), sha256(staged))
        copy(staged, os.path.join(out, name))
        names[os.path.basename(staged)] = name
        packages[group] = {"file": name, "size": index[-1][2] if index else 0, "files": index}
    for old in os.listdir(out):
        if (DIGESTED.match(old) and old not in names.values()) or old in BUILT:
            os.remove(os.path.join(out, old))

    for name in PAGE_FILES:
        copy(os.path.join(args.page, name), os.path.join(out, name))
    icons = os.path.join(args.page, ICONS)
    for name in sorted(os.listdir(icons)):
        target = name if name == "favicon.ico" else os.path.join(ICONS, name)
        copy(os.path.join(icons, name), os.path.join(out, target))
    copy(os.path.join(args.art, "turn.svg"), os.path.join(out, "turn.svg"))
    promo = os.path.join(out, "promo")
    shutil.rmtree(promo, ignore_errors=True)
    shutil.copytree(args.promo, promo)

    with open(os.path.join(args.page, "index.html"), encoding="utf-8") as f:
        page = fill(f.read(), {"SCRIPT": names["toybox.js"],
                               "WASM": names["toybox.wasm"],
                               "WASM_SIZE": str(os.path.getsize(os.path.join(out, names["toybox.wasm"]))),
                               "PACKAGES": json.dumps(packages, separators=(",", ":"))})
    write_if_changed(os.path.join(out, "index.html"), page)

    # The worker keeps everything but the promo files (asked of the network first) and itself.
    kept = {}
    for root, _, files in os.walk(out):
        for file in files:
            rel = os.path.relpath(os.path.join(root, file), out).replace(os.sep, "/")
            if rel != "sw.js" and not rel.startswith("promo/"):
                kept[rel] = sha256(os.path.join(root, file))
    kept = dict(sorted(kept.items()))
    version = hashlib.sha256(json.dumps(kept).encode("utf-8")).hexdigest()[:16]
    with open(os.path.join(args.page, "sw.js"), encoding="utf-8") as f:
        worker = fill(f.read(), {"VERSION": version, "FILES": json.dumps(kept, indent=1)})
    write_if_changed(os.path.join(out, "sw.js"), worker)
    print("web: page version %s, %d files kept offline" % (version, len(kept)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
