#!/usr/bin/env python3
"""Writes the pop-it content: the "Gameplay" scene with its boards, the confetti template and
the demo script that plays board 0.

    python3 content/tools/gen_popit.py [--out CONTENT_DIR]

Without --out it rewrites the files under content/ next to this tool. The output is
committed; a test runs this tool into a temporary folder and compares, so edit the tool and
run it again rather than touching its output.

A board is a silhouette on a grid of cells. In the puzzle view the silhouette is cut into
2 to 7 pieces (connected groups of cells) that lie in the tray under the board; each piece
has a place on the board (a trigger tagged "One" to "Seven" with a highlight and the spot
the piece locks to). In the pop-it view every cell carries a bubble. Rows of neighbouring
cells are drawn as one stretched tile, so a board costs a few objects per row plus one per
bubble.

Standard library only; the output depends on nothing but this file.
"""

import argparse
import json
import math
import os
import random
import sys

# --------------------------------------------------------------------------- world layout
# The camera is orthographic, 16 units tall (80 pixels per unit on the 720 x 1280 screen),
# at z = -10 looking along +z. Everything of a board lies around z = 0.
SCREEN_W, SCREEN_H = 720, 1280
ORTHO_SIZE = 8.0
PX_PER_UNIT = SCREEN_H / (2 * ORTHO_SIZE)
CAMERA_Z = -10.0

BOARD_CENTRE = (0.0, 2.4)   # world position of every board
BOARD_MAX = 6.0             # largest side of a board, units
TRAY = (-4.3, -7.7, 4.3, -1.5)  # x0, y0, x1, y1: where the pieces start
TRAY_GAP = 0.25             # space between pieces in the tray

PIECE_Z = -0.5              # pieces lie in front of their places...
PIECE_Z_STEP = -0.03        # ...each a little in front of the previous one
PIECE_DEPTH = 1.0           # thickness of a piece's collider...
PIECE_BACK = 0.4            # ...which reaches back (+z) from the piece through its place,
PLACE_DEPTH = 1.0           # while a place's trigger (z -0.5 to 0.5) stays behind the
                            # pieces' front faces, so a press always finds the piece
PLACE_SIZE = 0.5            # side of a place's trigger: how close a piece must come
TILE_DEPTH = 0.3            # the tile mesh's own depth (PopitTile is 1 x 1 x 0.3)
BUBBLE_SHARE = 0.8          # bubble diameter over the cell size

PLACE_TAGS = ["One", "Two", "Three", "Four", "Five", "Six", "Seven"]

# Asset names (content/assets.json holds them).
MESH_TILE = "PopitTile"        # roundedBox 1 x 1 x 0.3
MESH_BUBBLE = "PopitBubble"    # bubble (half sphere), radius 0.5
MESH_QUAD = "PopitQuad"        # plane 1 x 1
MESH_COIN = "PopitCoin"        # cylinder, the spinning coin of the level-complete screen
MAT_BOARD = "PopitBoard"       # the board's material: the chosen colour's texture goes here
MAT_SLOT = "PopitSlot"         # the outline the pieces fill
MAT_PARTICLE = "PopParticle"   # pop confetti: its tint is the chosen colour
MAT_CELEBRATE = "PopitCelebrate"  # level-complete confetti
MAT_BACKGROUND = "PopitBackground"  # scrolling background
MAT_COIN = "PopitCoinGold"
PIECE_MATERIALS = ["PopitPiece1", "PopitPiece2", "PopitPiece3", "PopitPiece4",
                   "PopitPiece5", "PopitPiece6", "PopitPiece7"]
SPRITE_GLOW = "PopitPlaceGlow"     # a place's highlight
SPRITE_PANEL = "PopitPanel"
SPRITE_BUTTON = "PopitButton"
SPRITE_SWATCH = "pic_swatch"   # a glossy drop of paint, tinted by its colour
SPRITE_STAR = "PopitStar"
SPRITE_HEART = "PopitHeart"
SPRITE_SMILE = "PopitSmile"
TEMPLATE_CONFETTI = "Confetti"

# The colour panel: one texture and one particle tint per colour ID, in button order.
COLOURS = [
    ("Pink", "PopitTexPink", [1.0, 0.45, 0.72, 1.0]),
    ("Sky", "PopitTexSky", [0.35, 0.72, 1.0, 1.0]),
    ("Mint", "PopitTexMint", [0.35, 0.9, 0.62, 1.0]),
    ("Sun", "PopitTexSun", [1.0, 0.85, 0.25, 1.0]),
    ("Grape", "PopitTexGrape", [0.66, 0.45, 1.0, 1.0]),
    ("Tangerine", "PopitTexTangerine", [1.0, 0.6, 0.25, 1.0]),
    ("Cherry", "PopitTexCherry", [1.0, 0.3, 0.35, 1.0]),
    ("Candy", "PopitTexCandy", [1.0, 0.75, 0.9, 1.0]),
]

# --------------------------------------------------------------------------- silhouettes
# Each answers whether a point of the unit square [-1, 1] x [-1, 1] is inside.


def _polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (x0, y0), (x1, y1) = points[i], points[(i + 1) % n]
            if (y0 > y) != (y1 > y):
                cross = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                if x < cross:
                    hit = not hit
        return hit
    return inside


def _regular(n, inner=None, turn=0.0):
    count = 2 * n if inner else n
    pts = []
    for i in range(count):
        a = math.pi / 2 + turn + 2 * math.pi * i / count
        r = inner if (inner and i % 2) else 1.0
        pts.append((r * math.cos(a), r * math.sin(a)))
    return _polygon(pts)


def _heart(x, y):
    x, y = x * 1.25, y * 1.25 + 0.2
    return (x * x + y * y - 1) ** 3 - x * x * y ** 3 <= 0


def _flower(x, y):
    r = math.hypot(x, y)
    return r <= 0.72 + 0.28 * math.cos(5 * math.atan2(y, x) - math.pi / 2)


def _cloud(x, y):
    blobs = [(-0.5, -0.1, 0.48), (0.0, 0.2, 0.6), (0.5, -0.1, 0.48), (0.0, -0.35, 0.5)]
    return any((x - bx) ** 2 + (y - by) ** 2 <= r * r for bx, by, r in blobs)


def _cat(x, y):
    face = x * x + (y + 0.15) ** 2 <= 0.72
    ear_l = _polygon([(-0.85, 0.2), (-0.75, 1.0), (-0.2, 0.55)])(x, y)
    ear_r = _polygon([(0.85, 0.2), (0.75, 1.0), (0.2, 0.55)])(x, y)
    return face or ear_l or ear_r


def _house(x, y):
    return _polygon([(-0.8, -1), (0.8, -1), (0.8, 0.2), (0, 1), (-0.8, 0.2)])(x, y)


def _moon(x, y):
    return x * x + y * y <= 1 and (x - 0.45) ** 2 + (y - 0.2) ** 2 > 0.55


def _donut(x, y):
    return 0.12 <= x * x + y * y <= 1


SHAPES = {
    "Circle": lambda x, y: x * x + y * y <= 1.0,
    "Square": lambda x, y: True,
    "Heart": _heart,
    "Star": _regular(5, inner=0.5),
    "Diamond": lambda x, y: abs(x) * 0.9 + abs(y) <= 1.0,
    "Hexagon": _regular(6, turn=math.pi / 6),
    "Triangle": _polygon([(-1, -0.85), (1, -0.85), (0, 1)]),
    "Cross": lambda x, y: abs(x) <= 0.36 or abs(y) <= 0.36,
    "Octagon": _regular(8, turn=math.pi / 8),
    "Flower": _flower,
    "Egg": lambda x, y: x * x / 0.72 + (y * (1.1 if y > 0 else 0.95)) ** 2 <= 1.0,
    "Cloud": _cloud,
    "Cat": _cat,
    "House": _house,
    "Moon": _moon,
    "Donut": _donut,
}

# The boards, in the order of the saved "Fidget": (shape, cells across, pieces). Board 0
# is the first level a player meets: small and in three pieces. The last board is the
# classic ten-by-ten square.
BOARDS = [
    ("Circle", 6, 3), ("Heart", 7, 3), ("Square", 5, 2), ("Star", 8, 4), ("Diamond", 7, 3),
    ("Hexagon", 7, 4), ("Triangle", 7, 3), ("Cross", 7, 5), ("Octagon", 7, 4),
    ("Flower", 8, 5), ("Egg", 7, 4), ("Cloud", 8, 4), ("Cat", 8, 5), ("House", 7, 4),
    ("Moon", 8, 3), ("Donut", 8, 6), ("Heart", 8, 5), ("Circle", 8, 6), ("Star", 9, 6),
    ("Square", 7, 6), ("Diamond", 8, 5), ("Hexagon", 8, 6), ("Triangle", 8, 5),
    ("Cross", 8, 7), ("Octagon", 8, 7), ("Flower", 9, 7), ("Egg", 8, 6), ("Cloud", 9, 7),
    ("Cat", 9, 6), ("House", 8, 7), ("Moon", 9, 5), ("Donut", 9, 7), ("Heart", 9, 7),
    ("Circle", 9, 7), ("Square", 6, 4), ("Star", 7, 2), ("Diamond", 6, 2), ("Hexagon", 6, 2),
    ("Octagon", 6, 3), ("Egg", 6, 2), ("Cloud", 7, 3), ("Cat", 7, 3), ("House", 6, 2),
    ("Flower", 7, 3), ("Circle", 10, 7), ("Square", 10, 5),
]


# --------------------------------------------------------------------------- geometry

def cells_of(shape, n):
    """The grid cells (column, row) inside the silhouette; row 0 is the top row."""
    inside = SHAPES[shape]
    out = []
    for row in range(n):
        for col in range(n):
            x = (col + 0.5) / n * 2 - 1
            y = 1 - (row + 0.5) / n * 2
            if inside(x, y):
                out.append((col, row))
    return out


def component_of(cells, start):
    """The cells reachable from `start` through edge neighbours."""
    seen, todo = {start}, [start]
    while todo:
        c, r = todo.pop()
        for nb in ((c + 1, r), (c - 1, r), (c, r + 1), (c, r - 1)):
            if nb in cells and nb not in seen:
                seen.add(nb)
                todo.append(nb)
    return seen


def connected(cells):
    cells = set(cells)
    return bool(cells) and len(component_of(cells, next(iter(cells)))) == len(cells)


def largest_part(cells):
    """Thin tips can come loose from a coarse grid: keep the largest connected part."""
    left, parts = set(cells), []
    while left:
        part = component_of(left, min(left))
        parts.append(part)
        left -= part
    best = max(parts, key=lambda p: (len(p), sorted(p)))
    return sorted(best)


def cut(cells, pieces, rng):
    """Splits the cells into `pieces` connected groups of similar size, grown together from
    seeds spread over the silhouette (farthest-point seeds, balanced breadth-first growth)."""
    cells = sorted(cells)
    cell_set = set(cells)
    seeds = [rng.choice(cells)]
    while len(seeds) < pieces:
        best = max(cells, key=lambda c: (min((c[0] - s[0]) ** 2 + (c[1] - s[1]) ** 2
                                             for s in seeds), c))
        seeds.append(best)
    owner = {s: i for i, s in enumerate(seeds)}
    fronts = [[s] for s in seeds]
    sizes = [1] * pieces
    while len(owner) < len(cells):
        grown = False
        # The smallest group that can still grow takes one neighbouring cell.
        for i in sorted(range(pieces), key=lambda k: (sizes[k], k)):
            options = []
            for c, r in fronts[i]:
                for nb in ((c + 1, r), (c - 1, r), (c, r + 1), (c, r - 1)):
                    if nb in cell_set and nb not in owner:
                        options.append(nb)
            if not options:
                continue
            sx, sy = seeds[i]
            pick = min(sorted(set(options)),
                       key=lambda c: (c[0] - sx) ** 2 + (c[1] - sy) ** 2)
            owner[pick] = i
            fronts[i].append(pick)
            sizes[i] += 1
            grown = True
            break
        if not grown:
            raise ValueError("silhouette is not connected")
    groups = [[c for c in cells if owner[c] == i] for i in range(pieces)]
    return groups


def runs(cells):
    """Horizontal runs of neighbouring cells: (row, first column, length)."""
    out = []
    for row in sorted({r for _, r in cells}):
        cols = sorted(c for c, r in cells if r == row)
        start = prev = cols[0]
        for c in cols[1:]:
            if c != prev + 1:
                out.append((row, start, prev - start + 1))
                start = c
            prev = c
        out.append((row, start, prev - start + 1))
    return out


def pack(sizes, cell):
    """Shelf-packs piece boxes (w, h) into the tray; answers their centres or None."""
    x0, y0, x1, y1 = TRAY
    width = x1 - x0
    order = sorted(range(len(sizes)), key=lambda i: (-sizes[i][1], i))
    shelves = []  # [height, [(index, w)]]
    for i in order:
        w, h = sizes[i]
        for shelf in shelves:
            used = sum(sw for _, sw in shelf[1]) + TRAY_GAP * len(shelf[1])
            if used + w <= width:
                shelf[1].append((i, w))
                break
        else:
            shelves.append([h, [(i, w)]])
    total_h = sum(s[0] for s in shelves) + TRAY_GAP * (len(shelves) - 1)
    if total_h > y1 - y0 or any(w > width for w, _ in sizes):
        return None
    centres = [None] * len(sizes)
    top = y1 - ((y1 - y0) - total_h) / 2
    for height, items in shelves:
        row_w = sum(w for _, w in items) + TRAY_GAP * (len(items) - 1)
        x = (x0 + x1) / 2 - row_w / 2
        for i, w in items:
            centres[i] = (x + w / 2, top - height / 2)
            x += w + TRAY_GAP
        top -= height + TRAY_GAP
    return centres


def r4(v):
    """Rounds for the file: stable text, no float noise."""
    v = round(v, 3)
    return 0.0 if v == 0 else v


def vec(*vs):
    return [r4(v) for v in vs]


# --------------------------------------------------------------------------- objects

def obj(name, components=(), children=(), oid=None, tag=None, active=True, position=None,
        rotation=None, scale=None, layer=None):
    o = {"name": name}
    if oid:
        o["id"] = oid
    if tag:
        o["tag"] = tag
    if layer is not None:
        o["layer"] = layer
    if not active:
        o["active"] = False
    if position is not None:
        o["position"] = vec(*position)
    if rotation is not None:
        o["rotation"] = vec(*rotation)
    if scale is not None:
        o["scale"] = vec(*scale)
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def comp(kind, enabled=True, **fields):
    c = {"type": kind}
    if not enabled:
        c["enabled"] = False
    if fields:
        c["fields"] = fields
    return c


def mesh(mesh_name, material):
    return [comp("MeshFilter", mesh=mesh_name), comp("MeshRenderer", materials=[material])]


def tile_row(name, cells_x, y, length, cell, z, material):
    """One stretched tile covering `length` cells, its left edge at cells_x."""
    cx = cells_x + length * cell / 2
    return obj(name, mesh(MESH_TILE, material), position=(cx, y, z),
               scale=(length * cell - cell * 0.06, cell * 0.94, 1.0))


# --------------------------------------------------------------------------- a board

class Board:
    def __init__(self, index, shape, n, pieces):
        self.index = index
        self.shape = shape
        self.n = n
        rng = random.Random(1000 + index)
        self.cells = largest_part(cells_of(shape, n))
        self.groups = cut(self.cells, pieces, rng)
        assert all(connected(g) for g in self.groups), (index, shape)
        # The largest cell size at which the pieces fit the tray.
        cell = BOARD_MAX / n
        while True:
            self.cell = cell
            self.centres = pack([self.box(g)[2:] for g in self.groups], cell)
            if self.centres:
                break
            cell *= 0.96
        self.bubble_order = []

    def cell_centre(self, c, r):
        """Board-local centre of a cell."""
        half = self.n * self.cell / 2
        return (-half + (c + 0.5) * self.cell, half - (r + 0.5) * self.cell)

    def box(self, group):
        """Board-local centre and size of a group's bounding box."""
        cs = [self.cell_centre(c, r) for c, r in group]
        xs, ys = [p[0] for p in cs], [p[1] for p in cs]
        x0, x1 = min(xs) - self.cell / 2, max(xs) + self.cell / 2
        y0, y1 = min(ys) - self.cell / 2, max(ys) + self.cell / 2
        return ((x0 + x1) / 2, (y0 + y1) / 2, x1 - x0, y1 - y0)

    def ref(self, what):
        return "b%d_%s" % (self.index, what)

    # The board root holds the level handler and the shake; its children are the two views.
    def build(self):
        b = self.index
        objects_images = self.build_outline()
        puzzle = self.build_puzzle()
        popit = self.build_popit()
        shake = {"id": "shake", "kind": "shake", "property": "position", "to": [0.18, 0.18, 0],
                 "duration": 0.45, "vibrato": 14, "autoPlay": False}
        handler = comp("LevelHandling", totalElements=len(self.groups),
                       shakeObj=self.ref("board"), fidgetMaterial=MAT_BOARD,
                       objectImages=self.ref("outline"), Puzzle=self.ref("puzzle"),
                       popIt=self.ref("popit"))
        return obj("Board%d" % b, [handler, comp("Tween", tweens=[shake])],
                   [objects_images, puzzle, popit], oid=self.ref("board"), active=False,
                   position=(BOARD_CENTRE[0], BOARD_CENTRE[1], 0.0))

    def build_outline(self):
        half = self.n * self.cell / 2
        rows = []
        for row, col, length in runs(self.cells):
            _, y = self.cell_centre(col, row)
            rows.append(tile_row("Slot", -half + col * self.cell, y, length, self.cell,
                                 TILE_DEPTH / 2 + 0.2, MAT_SLOT))
        return obj("Outline", children=rows, oid=self.ref("outline"))

    def build_puzzle(self):
        children = []
        pieces = []
        for k, group in enumerate(self.groups, start=1):
            bx, by, bw, bh = self.box(group)
            home = self.centres[k - 1]
            z = PIECE_Z + PIECE_Z_STEP * (k - 1)
            # A sprite renderer draws at the sprite's own size (100 x 100 pixels), so the
            # place is scaled to the piece's box on x and y and its trigger shrunk back.
            sx, sy = bw * PX_PER_UNIT / 100.0, bh * PX_PER_UNIT / 100.0
            point = obj("Point%d" % k, oid=self.ref("point%d" % k), position=(0, 0, z))
            place = obj("Place%d" % k,
                        [comp("BoxCollider", isTrigger=True,
                              size=vec(PLACE_SIZE / sx, PLACE_SIZE / sy, PLACE_DEPTH)),
                         comp("SpriteRenderer", enabled=False, sprite=SPRITE_GLOW,
                              color=[1, 1, 1, 0.6], sortingOrder=1)],
                        [point], oid=self.ref("place%d" % k), tag=PLACE_TAGS[k - 1],
                        position=(bx, by, 0.0), scale=(sx, sy, 1.0))
            children.append(place)
            blocks = []
            for row, col, length in runs(group):
                cx, cy = self.cell_centre(col, row)
                left = cx - self.cell / 2 - bx
                blocks.append(tile_row("Block", left, cy - by, length, self.cell, 0.0,
                                       PIECE_MATERIALS[(k - 1 + self.index) % 7]))
            anim = {"id": "placed", "kind": "punch", "property": "scale", "to": [0.12, 0.12, 0],
                    "duration": 0.35, "vibrato": 6, "autoPlay": False}
            piece = obj("Piece%d" % k,
                        [comp("ObjectDragging", ID=k, mainCamera="camera",
                              point=self.ref("point%d" % k)),
                         comp("BoxCollider", center=vec(0, 0, PIECE_BACK),
                              size=vec(bw, bh, PIECE_DEPTH)),
                         comp("Tween", tweens=[anim])],
                        blocks, oid=self.ref("piece%d" % k),
                        position=(home[0] - BOARD_CENTRE[0], home[1] - BOARD_CENTRE[1], z))
            pieces.append(piece)
        return obj("Puzzle", children=children + pieces, oid=self.ref("puzzle"))

    def build_popit(self):
        half = self.n * self.cell / 2
        base = []
        for row, col, length in runs(self.cells):
            _, y = self.cell_centre(col, row)
            base.append(tile_row("Base", -half + col * self.cell, y, length, self.cell,
                                 TILE_DEPTH / 2, MAT_BOARD))
        bubbles = []
        refs = []
        # Row by row from the top, each row the other way round: the finger's path.
        widest = []
        for row in sorted({r for _, r in self.cells}):
            cols = sorted(c for c, r in self.cells if r == row)
            if row % 2:
                cols.reverse()
            if len(cols) > len(widest):
                widest = [self.ref("bubble%d" % (len(bubbles) + k)) for k in range(len(cols))]
            for col in cols:
                i = len(bubbles)
                x, y = self.cell_centre(col, row)
                size = self.cell * BUBBLE_SHARE
                bubble = obj("Bubble_%d" % i,
                             mesh(MESH_BUBBLE, MAT_BOARD) +
                             [comp("SphereCollider", radius=0.5 / BUBBLE_SHARE),
                              comp("PopDown2", confetiParticles=TEMPLATE_CONFETTI)],
                             oid=self.ref("bubble%d" % i), position=(x, y, 0.0),
                             scale=(size, size, size))
                bubbles.append(bubble)
                refs.append(self.ref("bubble%d" % i))
                self.bubble_order.append("Bubble_%d" % i)
        tweens = [
            {"id": "11", "kind": "punch", "property": "scale", "to": [0.05, 0.05, 0],
             "duration": 0.2, "vibrato": 4, "autoPlay": False},
            {"id": "22", "kind": "punch", "property": "scale", "to": [0.2, 0.2, 0],
             "duration": 0.9, "vibrato": 5, "autoPlay": False},
            {"id": "22", "kind": "punch", "property": "rotation", "to": [0, 0, 12],
             "duration": 0.9, "vibrato": 5, "autoPlay": False},
        ]
        manager = comp("FidgetManager", fidgetBubble=refs, totalBubbles=len(refs),
                       anim=self.ref("popit"))
        # The pop hint's finger slides along the widest row, end to end.
        self.slide = [widest[0], widest[-1]]
        bubble_set = obj("Bubbles", [manager], bubbles, oid=self.ref("bubbles"))
        return obj("PopIt", [comp("Tween", tweens=tweens)],
                   [obj("BoardBase", children=base), bubble_set], oid=self.ref("popit"),
                   active=False)



# --------------------------------------------------------------------------- user interface

def rect(anchor, pos, size, pivot=None):
    f = {"anchorMin": list(anchor), "anchorMax": list(anchor), "sizeDelta": list(size),
         "anchoredPosition": list(pos)}
    if pivot:
        f["pivot"] = list(pivot)
    return comp("RectTransform", **f)


def stretch():
    return comp("RectTransform", anchorMin=[0, 0], anchorMax=[1, 1], sizeDelta=[0, 0],
                anchoredPosition=[0, 0])


def label(name, text, size, colour=(1, 1, 1, 1), bold=True, anchor=(0.5, 0.5), pos=(0, 0),
          box=(600, 80), oid=None):
    return obj(name, [rect(anchor, pos, box),
                      comp("Text", text=text, fontSize=size, color=list(colour), bold=bold,
                           raycastTarget=False)], oid=oid)


def stacked(size):
    """A narrow button (a corner's way out) shows its picture above its word; a wide one
    beside it."""
    return size[0] < 1.8 * size[1]


def picture_layout(size):
    """A wide button's picture sits at its left end, its word to the right of it: the
    picture's side and the room the word gives up."""
    h = size[1]
    side, pad = (min(h - 16, 84), 10) if h >= 110 else (h - 24, 8)
    return side, pad


STACKED_WORD = 30  # the height of a narrow button's word under its picture


def button_picture(picture, size):
    if stacked(size):
        side = size[1] - STACKED_WORD - 12
        return obj("Icon", [rect((0.5, 1), (0, -6 - side / 2), (side, side)),
                            comp("Image", sprite=picture, preserveAspect=True,
                                 raycastTarget=False)])
    side, pad = picture_layout(size)
    return obj("Icon", [rect((0, 0.5), (pad + side / 2, 0), (side, side)),
                        comp("Image", sprite=picture, preserveAspect=True, raycastTarget=False)])


def picture_label(text, font, size, colour=(1, 1, 1, 1)):
    if stacked(size):
        return obj("Label", [comp("RectTransform", anchorMin=[0, 0], anchorMax=[1, 0],
                                  sizeDelta=[-8, STACKED_WORD],
                                  anchoredPosition=[0, 4 + STACKED_WORD / 2]),
                             comp("Text", text=text, fontSize=min(font, 24), color=list(colour),
                                  bold=True, raycastTarget=False)])
    side, pad = picture_layout(size)
    return obj("Label", [comp("RectTransform", anchorMin=[0, 0], anchorMax=[1, 1],
                              sizeDelta=[-(side + pad), 0],
                              anchoredPosition=[(side + pad) / 2, 0]),
                         comp("Text", text=text, fontSize=font, color=list(colour), bold=True,
                              raycastTarget=False)])


def button(name, text, anchor, pos, size, colour, command, args=(), target="game",
           component="GameManager", font=40, picture=None, sprite=SPRITE_BUTTON):
    """A button with its picture (content/art) at the left and its word beside it."""
    binding = {"object": target, "component": component, "command": command,
               "args": list(args)}
    children = []
    if picture:
        children.append(button_picture(picture, size))
    if text:
        children.append(picture_label(text, font, size) if picture
                        else label("Label", text, font, box=size))
    return obj(name, [rect(anchor, pos, size),
                      comp("Image", sprite=sprite, color=list(colour)),
                      comp("Button", onClick=[binding])],
               children)


MUTE_SIZE = 96


def mute_switch(anchor, pos):
    """The speaker that turns all the sound off and on (the MuteSwitch component); the same
    object on every screen."""
    return obj("MuteSwitch",
               [rect(anchor, pos, (MUTE_SIZE, MUTE_SIZE)),
                comp("Image", sprite="pic_sound_on"),
                comp("Button", onClick=[{"object": "muteSwitch", "component": "MuteSwitch",
                                         "command": "toggle", "args": []}]),
                comp("MuteSwitch", icon="muteSwitch")],
               oid="muteSwitch")


def hint_hand(targets, drag=False, pairs=False, idle=0, hidden_by=(), size=(120, 140)):
    """The hand of a hint (the HintHand component): its finger tip, the rectangle's pivot,
    presses on the targets, dragging or tapping. Invisible until it has placed itself."""
    fields = {"targets": list(targets), "drag": drag, "pairs": pairs}
    if idle:
        fields["idleSeconds"] = idle
    if hidden_by:
        fields["hiddenBy"] = list(hidden_by)
    return obj("HintHand", [rect((0.5, 0.5), (0, 0), size, pivot=(0.34, 0.95)),
                            comp("Image", sprite="hint_hand", color=[1, 1, 1, 0],
                                 raycastTarget=False),
                            comp("HintHand", **fields)])


def hint(name, oid, text, anchor, pos, hand, box=(620, 110), font=38):
    """A tutorial hint: a banner with its words and a hand that shows what to do (above);
    it never takes the pointer. Each banner sits where it covers nothing it points at."""
    return obj(name, [rect(anchor, pos, box)],
               [obj("Banner", [stretch(), comp("Image", sprite=SPRITE_PANEL,
                                               color=[0.1, 0.08, 0.25, 0.78],
                                               raycastTarget=False)]),
                label("Text", text, font, box=(box[0] - 20, box[1] - 10)),
                hand],
               oid=oid, active=False)


def main_canvas(board):
    colour_buttons = []
    for i, (name, _, tint) in enumerate(COLOURS):
        col, row = i % 4, i // 4
        colour_buttons.append(obj(
            "ColorButton%d" % (i + 1),
            [rect((0.5, 0.5), (-225 + col * 150, 55 - row * 120), (120, 100)),
             comp("Image", sprite=SPRITE_SWATCH, color=tint),
             comp("Button", onClick=[{"object": "game", "component": "GameManager",
                                      "command": "setColor", "args": [i]}])]))
    colour_panel = obj("ColorPanel",
                       [rect((0.5, 0), (0, 150), (680, 270)),
                        comp("Image", sprite=SPRITE_PANEL, color=[1, 1, 1, 0.92])],
                       [label("Title", "Pick a colour", 30, (0.35, 0.2, 0.5, 1),
                              anchor=(0.5, 1), pos=(0, -10), box=(600, 40))] + colour_buttons,
                       oid="colorPanel", active=False)
    level_panel = obj("LevelPanel", [rect((0.5, 0.5), (0, -290), (560, 90))],
                      [obj("Banner", [stretch(), comp("Image", sprite=SPRITE_PANEL,
                                                      color=[1.0, 0.55, 0.75, 0.9],
                                                      raycastTarget=False)]),
                       label("Text", "Puzzle done!", 46, box=(540, 86))],
                      oid="levelPanel", active=False)
    top = [
        # Dark plum on the pale background: well over 4.5:1 (white on it was about 1.2:1).
        label("LevelText", "Level No 1", 46, (0.33, 0.12, 0.42, 1), anchor=(0.5, 1),
              pos=(0, -60), box=(400, 80), oid="levelNo"),
        # Three ways out, each with a picture of where it leads: two to the toys (through
        # the loading screen, or straight there owing an interstitial), one to the menu. A
        # finger's size (96 high) each, 10 apart.
        button("HomeButton", "Toys", (0, 1), (85, -64), (140, 96), (0.55, 0.4, 1, 1), "mainMenu",
               font=26, picture="pic_toys"),
        button("ModesButton", "Modes", (0, 1), (85, -170), (140, 96), (0.35, 0.7, 1, 1),
               "goBack", font=24, picture="pic_toys"),
        button("MenuButton", "Menu", (0, 1), (85, -276), (140, 96), (1, 0.5, 0.7, 1), "goHome",
               font=26, picture="pic_home"),
        button("SkipButton", "Skip", (1, 1), (-85, -64), (140, 96), (1, 0.6, 0.25, 1), "goNext",
               font=26, picture="pic_skip"),
        button("NoAdsButton", "No Ads", (1, 1), (-85, -170), (140, 96), (0.4, 0.85, 0.55, 1),
               "removeAds", font=22, picture="pic_noads"),
        mute_switch((1, 1), (-85, -276)),
    ]
    # The drag hint sits in the strip between the largest board (bottom at y 688 on screen)
    # and the tray (top at 760); its hand drags the first piece not yet in place onto its
    # place. The colour hint's hand taps the swatches in turn; the pop hint's slides along
    # the first board's widest row.
    pieces = []
    for k in range(1, len(board.groups) + 1):
        pieces += [board.ref("piece%d" % k), board.ref("place%d" % k)]
    swatches = ["ColorButton%d" % (i + 1) for i in range(4)]
    hints = [
        hint("TutorialDrag", "tutorialTask1", "Drag each piece onto its place", (0.5, 0.5),
             (0, -84), hint_hand(pieces, drag=True, pairs=True), box=(640, 62), font=28),
        hint("TutorialColour", "tutorialTask2", "Now pick a colour", (0.5, 0), (0, 470),
             hint_hand(swatches)),
        hint("TutorialPop", "tutorialTask4", "Slide over the bubbles to pop them", (0.5, 0),
             (0, 470), hint_hand(board.slide, drag=True)),
    ]
    return obj("MainCanvas", [comp("Canvas", sortingOrder=1)],
               top + [level_panel, colour_panel] + hints, oid="mainCanvas")


def level_complete_canvas():
    characters = []
    for i, (name, sprite, colour) in enumerate([
            ("StarBuddy", SPRITE_STAR, [1, 0.85, 0.25, 1]),
            ("HeartBuddy", SPRITE_HEART, [1, 0.4, 0.6, 1]),
            ("SmileBuddy", SPRITE_SMILE, [0.45, 0.8, 1, 1])]):
        characters.append(obj(name, [rect((0.5, 0.5), (0, 0), (220, 220)),
                                     comp("Image", sprite=sprite, color=colour,
                                          raycastTarget=False)],
                              oid="buddy%d" % i, active=False))
    # The cheer stands above the panel's title and is drawn after the panel, in front of it.
    cheer = obj("Cheer", [rect((0.5, 0.5), (0, 420), (240, 240)),
                          comp("CharacterEnable", allCharacter=["buddy0", "buddy1", "buddy2"])],
                characters)
    panel = obj("Panel", [rect((0.5, 0.5), (0, -60), (620, 760)),
                          comp("Image", sprite=SPRITE_PANEL, color=[1, 1, 1, 0.95])],
                [label("Title", "Level Complete!", 60, (0.45, 0.2, 0.65, 1), pos=(0, 300),
                       box=(600, 100)),
                 label("Subtitle", "Every bubble popped", 34, (0.5, 0.45, 0.6, 1), bold=False,
                       pos=(0, 230), box=(600, 60)),
                 button("NextLevelButton", "Next", (0.5, 0.5), (0, 90), (440, 120),
                        (0.35, 0.85, 0.5, 1), "nextLevel", font=48, picture="pic_next"),
                 button("RestartButton", "Replay", (0.5, 0.5), (0, -60), (440, 110),
                        (1, 0.6, 0.25, 1), "restart", font=42, picture="pic_replay"),
                 button("CompleteHomeButton", "Toys", (0.5, 0.5), (-115, -210), (210, 110),
                        (0.55, 0.4, 1, 1), "mainMenu", font=36, picture="pic_toys"),
                 button("CompleteBackButton", "Modes", (0.5, 0.5), (115, -210), (210, 110),
                        (0.35, 0.7, 1, 1), "back", font=36, picture="pic_toys"),
                 # A rewarded ad the player may choose: the golden friend joins the cheer
                 # once the reward is due and the ad has gone (the relay hands it over when
                 # the game runs again), and stays until the screen goes.
                 obj("RewardOffer", [rect((0.5, 0.5), (0, -325), (560, 90)),
                                     comp("Image", sprite=SPRITE_BUTTON,
                                          color=[1.0, 0.78, 0.2, 1]),
                                     comp("Button", onClick=[{"object": "rewardOffer",
                                                              "component": "showAD",
                                                              "command": "showReward",
                                                              "args": []}]),
                                     comp("showAD", reward="rewardPaid")],
                     [button_picture("pic_reward", (560, 90)),
                      picture_label("Watch an ad for a golden friend", 28, (560, 90))],
                     oid="rewardOffer"),
                 # Beside the cheer, above the panel: clear of the title.
                 obj("GoldenBuddy", [rect((0.5, 0.5), (220, 470), (120, 120)),
                                     comp("Image", sprite=SPRITE_STAR, color=[1, 0.78, 0.1, 1],
                                          raycastTarget=False),
                                     # The reward is heard as it arrives.
                                     comp("AudioSource", clip="sfx_reward", playOnAwake=True)],
                     oid="goldenBuddy", active=False),
                 obj("RewardRelay", [comp("RewardRelay", paid="rewardPaid", reward="goldenBuddy")],
                     [obj("RewardPaid", oid="rewardPaid", active=False)])])
    dim = obj("Dim", [stretch(), comp("Image", color=[0.1, 0.05, 0.2, 0.45])])
    # A short rising arpeggio as the screen comes up.
    return obj("LevelComplete", [comp("Canvas", sortingOrder=5),
                                 comp("AudioSource", clip="sfx_level_complete", volume=0.9,
                                      playOnAwake=True)],
               [dim, panel, cheer], oid="levelComplete", active=False)


# --------------------------------------------------------------------------- the scene

def sound_object():
    """The sound player and the pop-it sound holder on one root object. Every scene a run may
    start in carries this same object (the other scenes hold a copy of this line); the first
    copy lives for the run and later ones remove themselves."""
    table = [
        # The trading duel's sounds, with its own clips (content/assets/trading.json).
        {"name": "tap", "clip": "trading_tap", "volume": 0.6, "pitch": 1},
        {"name": "move", "clip": "trading_move", "volume": 0.8, "pitch": 1},
        {"name": "deal", "clip": "trading_deal", "volume": 1, "pitch": 1},
        {"name": "win", "clip": "trading_win", "volume": 1, "pitch": 1},
        {"name": "end", "clip": "trading_end", "volume": 1, "pitch": 1},
        {"name": "collect_cube", "clip": "sfx_collect", "volume": 0.9, "pitch": 1},
    ]
    return obj("Sound",
               [comp("SoundManager", sounds=table),
                comp("SoundHandler", TaskSound="taskSound", PlacementSound="placementSound",
                     source="popSource", popitSound="sfx_pop")],
               [obj("TaskSound", [comp("AudioSource", clip="sfx_task", volume=0.9)],
                    oid="taskSound"),
                obj("PlacementSound", [comp("AudioSource", clip="sfx_place", volume=1)],
                    oid="placementSound"),
                obj("PopSource", [comp("AudioSource", volume=1)], oid="popSource")])


def sound_line():
    """The sound object as the one line other scenes carry."""
    return json.dumps(sound_object(), separators=(",", ":"))


def scene(boards):
    camera = obj("Main Camera",
                 [comp("Camera", orthographic=True, orthographicSize=ORTHO_SIZE,
                       backgroundColor=[0.99, 0.86, 0.93, 1])],
                 oid="camera", tag="MainCamera", position=(0, 0, CAMERA_Z))
    background = obj("Background", mesh(MESH_QUAD, MAT_BACKGROUND),
                     position=(0, 0, 30), scale=(9.2, 16.4, 1))
    manager = obj("GameManager", [comp(
        "GameManager",
        allFidgets=[b.ref("board") for b in boards],
        allTextures=[tex for _, tex, _ in COLOURS],
        textureColors=[tint for _, _, tint in COLOURS],
        PopParticleMaterial=MAT_PARTICLE, bg=MAT_BACKGROUND, levelNo="levelNo",
        colorPanel="colorPanel", levelPanel="levelPanel", tutorialTask1="tutorialTask1",
        tutorialTask2="tutorialTask2", tutorialTask4="tutorialTask4",
        completeParticles="boardBurst", levelComplete="levelComplete",
        completeGameplay="gameplay", ParticlesLevelComplete="celebration",
        mainCanvas="mainCanvas")], oid="game")
    burst = obj("BoardBurst",
                [comp("ParticleSystem", duration=0.6, looping=False, playOnAwake=True,
                      startLifetime=1.2, startSpeed=7, startSize=0.22, endSize=0.4,
                      gravity=0.5, emissionRate=0, burstCount=90, shape=1, shapeRadius=1.5,
                      randomness=0.5, simulationSpace=1, material=MAT_PARTICLE),
                 comp("ParticleDeactivate2")],
                oid="boardBurst", active=False,
                position=(BOARD_CENTRE[0], BOARD_CENTRE[1], -3))
    gameplay = obj("Gameplay", children=[b.build() for b in boards] + [burst], oid="gameplay")
    celebration = obj("Celebration",
                      [comp("ParticleSystem", duration=2, looping=True, playOnAwake=True,
                            startLifetime=3, startSpeed=1.5, startSize=0.25, endSize=0.8,
                            gravity=0.15, emissionRate=40, burstCount=20, shape=2,
                            shapeRadius=4.5, randomness=0.6, simulationSpace=1,
                            startColor=[1, 1, 1, 1], endColor=[1, 1, 1, 0],
                            material=MAT_CELEBRATE)],
                      [obj("Coin", mesh(MESH_COIN, MAT_COIN) + [comp("Rotate")],
                           position=(0, -6.2, 2), rotation=(90, 0, 0))],
                      oid="celebration", active=False, position=(0, 8.5, -2))
    return {"objects": [sound_object(), camera, background, manager, gameplay, celebration,
                        main_canvas(boards[0]), level_complete_canvas()]}


def confetti_template():
    return {"objects": [obj("Confetti", [
        comp("ParticleSystem", duration=0.3, looping=False, playOnAwake=True,
             startLifetime=0.7, startSpeed=3.2, startSize=0.14, endSize=0.3, gravity=0.6,
             emissionRate=0, burstCount=14, shape=1, shapeRadius=0.15, randomness=0.5,
             simulationSpace=1, material=MAT_PARTICLE),
        comp("ParticleDeactivate")])]}


# --------------------------------------------------------------------------- demo script

def demo(board, start=0.0):
    """Plays board 0 from a fresh store: each piece onto its place, a colour, a slide over
    every bubble, then the next level. `start` is when the Gameplay scene has loaded."""
    steps = []
    t = start + 1.0
    for k in range(1, len(board.groups) + 1):
        steps.append({"at": r4(t), "drag": {"from": "Piece%d" % k, "to": "Place%d" % k,
                                             "seconds": 0.6}})
        t += 1.1
    # The colour panel opens 1 s after the last piece locks.
    t += 1.0
    steps.append({"at": r4(t), "tap": "ColorButton4"})
    t += 1.0
    order = board.bubble_order
    steps.append({"at": r4(t), "down": order[0]})
    for name in order[1:]:
        t += 0.05
        steps.append({"at": r4(t), "move": name})
    t += 0.05
    steps.append({"at": r4(t), "up": order[-1]})
    # The level-complete screen opens 2.5 s after the last pop.
    t += 3.5
    steps.append({"at": r4(t), "tap": "NextLevelButton"})
    return steps


# A scene change through the loading screen takes this long from the tap to the new scene.
LOADING_SECONDS = 6.7


def tour(board):
    """The headless tour of scripts/play.sh: the splash, the app-open ad over the main menu,
    the loading screen's banner, mode selection, a whole pop-it level with a screenshot of each
    stage, then home through mode selection. Screenshot paths are relative to where it runs."""
    steps = [{"at": 1.5, "screenshot": "splash.png"},
             {"at": 8.0, "screenshot": "app-open-ad.png"},
             # The app-open ad closes itself after 5 s; the menu takes taps after that.
             {"at": 13.0, "screenshot": "main-menu.png"},
             {"at": 13.5, "tap": "PlayButton"},
             {"at": 15.0, "screenshot": "loading.png"}]
    modes = 13.5 + LOADING_SECONDS
    steps += [{"at": r4(modes + 0.8), "screenshot": "mode-selection.png"},
              {"at": r4(modes + 1.3), "tap": "PopItButton"}]
    gameplay = modes + 1.3 + LOADING_SECONDS
    level = demo(board, gameplay)
    colour_tap = next(s["at"] for s in level if s.get("tap") == "ColorButton4")
    slide = next(s["at"] for s in level if "down" in s)
    popped = next(s["at"] for s in level if "up" in s)
    next_level = level[-1]["at"]
    shots = [(gameplay + 0.8, "popit-puzzle.png"), (colour_tap - 0.2, "popit-colours.png"),
             (slide - 0.2, "popit-board.png"), (popped + 0.3, "popit-popped.png"),
             (next_level - 0.3, "level-complete.png"), (next_level + 1.5, "level-2.png")]
    steps += level + [{"at": r4(t), "screenshot": name} for t, name in shots]
    home = next_level + 2.0
    steps.append({"at": r4(home), "tap": "HomeButton"})
    back = home + LOADING_SECONDS
    # Home owes an interstitial: the ad overlay covers mode selection for 3 s, then the ad
    # shows and closes itself after 5 s; mode selection takes taps again after that.
    steps += [{"at": r4(back + 1.0), "screenshot": "ad-overlay.png"},
              {"at": r4(back + 4.2), "screenshot": "interstitial.png"},
              {"at": r4(back + 8.7), "screenshot": "back-to-modes.png"},
              {"at": r4(back + 9.2), "tap": "BackButton"},
              {"at": r4(back + 10.7), "screenshot": "home.png"}]
    return sorted(steps, key=lambda s: s["at"])


# --------------------------------------------------------------------------- output

def dump_object(o, depth):
    """One scene object per line (its children on the lines after it): small diffs."""
    pad = " " * depth
    head = {k: v for k, v in o.items() if k != "children"}
    text = json.dumps(head, separators=(",", ":"))
    if not o.get("children"):
        return pad + text
    inner = ",\n".join(dump_object(c, depth + 1) for c in o["children"])
    return pad + text[:-1] + ',"children":[\n' + inner + "\n" + pad + "]}"


def dump_scene(value):
    body = ",\n".join(dump_object(o, 1) for o in value["objects"])
    return '{"objects":[\n' + body + "\n]}\n"


def dump(value):
    return json.dumps(value, indent=1) + "\n"


def outputs():
    boards = [Board(i, shape, n, pieces) for i, (shape, n, pieces) in enumerate(BOARDS)]
    files = {
        os.path.join("scenes", "Gameplay.json"): dump_scene(scene(boards)),
        os.path.join("templates", "Confetti.json"): dump_scene(confetti_template()),
        os.path.join("demo", "popit.json"): dump(demo(boards[0])),
        os.path.join("demo", "tour.json"): dump(tour(boards[0])),
    }
    return boards, files


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.dirname(here), help="content folder")
    parser.add_argument("--summary", action="store_true", help="print each board's counts")
    args = parser.parse_args(argv)
    boards, files = outputs()
    for rel, text in files.items():
        path = os.path.join(args.out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    if args.summary:
        for b in boards:
            print("Board%-2d %-8s %2d cells across, cell %.3f, %d pieces, %d bubbles"
                  % (b.index, b.shape, b.n, b.cell, len(b.groups), len(b.cells)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
