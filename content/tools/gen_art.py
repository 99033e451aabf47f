#!/usr/bin/env python3
"""Rasterises the game's art: every content/art/NAME.svg becomes content/textures/NAME.png, and
content/assets/art.json names each picture twice, as the image texture "NAME" (for materials
and raw images) and as the sprite "NAME" (for images, sprite renderers and particles).

    python3 content/tools/gen_art.py [--out CONTENT_DIR] [--icons DIR]

An SVG's viewBox is the sprite's native size in screen pixels of the 720 x 1280 layout; its
width and height are the size of the picture made from it (a full-screen background is drawn
at half size and stretched, which keeps the download small). Needs rsvg-convert (Debian's
librsvg2-bin). The output is committed; a test runs this tool into a temporary folder and
compares, so edit the SVG and run the tool again rather than touching a PNG.

The web page's icons come from content/art/app/: icon.svg (a tile with its own rounded corners)
and icon_maskable.svg (bleeding to the edges, its picture inside the central circle a launcher's
mask always keeps) become the sizes phones and browsers ask for in the page's icons folder
(--icons, default src/frontend/web/page/icons), with a favicon.ico of the small sizes.
"""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.normpath(os.path.join(HERE, os.pardir))
NAME = re.compile(r"^[a-z0-9_]+$")
ICONS = os.path.join(CONTENT, os.pardir, "src", "frontend", "web", "page", "icons")
# (source, size, file): what a manifest offers (192 and 512, both purposes), the home-screen
# icon of phones that read only apple-touch-icon (square; they round it themselves, and fill
# transparency with black, hence the full-bleed picture), and the favicon's sizes.
ICON_FILES = [("icon", 192, "icon-192.png"), ("icon", 512, "icon-512.png"),
              ("icon_maskable", 192, "icon-maskable-192.png"),
              ("icon_maskable", 512, "icon-maskable-512.png"),
              ("icon_maskable", 180, "apple-touch-icon.png")]
FAVICON_SIZES = [16, 32, 48]


def svg_sizes(path):
    with open(path, encoding="utf-8") as f:
        head = f.read(2000)
    root = re.search(r"<svg\b[^>]*>", head, re.S)
    if not root:
        sys.exit("%s: no <svg> element" % path)
    tag = root.group(0)

    def attr(name):
        m = re.search(r'\b%s="([^"]*)"' % name, tag)
        if not m:
            sys.exit("%s: the <svg> element needs %s" % (path, name))
        return m.group(1)

    box = [float(v) for v in attr("viewBox").split()]
    return (int(float(attr("width"))), int(float(attr("height")))), (box[2], box[3])


def rasterise(tool, svg, width, height, png):
    subprocess.run([tool, "--width", str(width), "--height", str(height), "--format", "png",
                    "--output", png, svg], check=True)


def write_icons(tool, folder):
    """The page's icons, and favicon.ico: an icon directory of PNG pictures (every browser
    since 2011 reads PNG entries), smallest first."""
    app = os.path.join(CONTENT, "art", "app")
    os.makedirs(folder, exist_ok=True)
    for source, size, file in ICON_FILES:
        rasterise(tool, os.path.join(app, source + ".svg"), size, size, os.path.join(folder, file))
    pictures = []
    for size in FAVICON_SIZES:
        png = os.path.join(folder, "favicon-%d.png" % size)
        rasterise(tool, os.path.join(app, "icon.svg"), size, size, png)
        with open(png, "rb") as f:
            pictures.append((size, f.read()))
        os.remove(png)
    offset = 6 + 16 * len(pictures)
    head = struct.pack("<HHH", 0, 1, len(pictures))
    for size, data in pictures:
        head += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(os.path.join(folder, "favicon.ico"), "wb") as f:
        f.write(head + b"".join(data for _, data in pictures))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=CONTENT)
    ap.add_argument("--icons", default=os.path.normpath(ICONS))
    args = ap.parse_args()
    tool = shutil.which("rsvg-convert")
    if not tool:
        sys.exit("gen_art: rsvg-convert is missing (apt-get install librsvg2-bin)")
    art = os.path.join(CONTENT, "art")
    textures_dir = os.path.join(args.out, "textures")
    os.makedirs(textures_dir, exist_ok=True)
    os.makedirs(os.path.join(args.out, "assets"), exist_ok=True)
    textures, sprites = {}, {}
    for file in sorted(os.listdir(art)):
        if not file.endswith(".svg"):
            continue
        name = file[:-4]
        if not NAME.match(name):
            sys.exit("%s: art names are lower case letters, digits and '_'" % file)
        (w, h), (vw, vh) = svg_sizes(os.path.join(art, file))
        png = os.path.join(textures_dir, name + ".png")
        rasterise(tool, os.path.join(art, file), w, h, png)
        textures[name] = {"kind": "image", "file": name + ".png"}
        size = [int(v) if v == int(v) else v for v in (vw, vh)]
        sprites[name] = {"shape": "texture", "texture": name, "size": size}
    with open(os.path.join(args.out, "assets", "art.json"), "w", encoding="utf-8") as f:
        f.write("{\n \"textures\": {\n")
        f.write(",\n".join("  %s: %s" % (json.dumps(k), json.dumps(v)) for k, v in textures.items()))
        f.write("\n },\n \"sprites\": {\n")
        f.write(",\n".join("  %s: %s" % (json.dumps(k), json.dumps(v)) for k, v in sprites.items()))
        f.write("\n }\n}\n")
    write_icons(tool, args.icons)


if __name__ == "__main__":
    main()
