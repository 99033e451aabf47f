#!/usr/bin/env python3
"""Writes the toy scenes' content: the scenes "FruitCollecting", "BulbScene", "BaloonScene" and
"LightSceneOn", their templates, the toys' assets (content/assets/toys.json) and the demo
scripts content/demo/fruit.json, bulb.json, balloon.json and light.json.

    python3 content/tools/gen_toys.py [--out CONTENT_DIR]

Without --out it rewrites the files under content/ next to this tool. The output is
committed; a test runs this tool into a temporary folder and compares, so edit the tool and
run it again rather than touching its output.

Layout: the screen is 720 x 1280 and every canvas has scale factor 1, so a canvas unit is a
pixel; positions below are anchored positions from the screen's centre, y up. Fruit and
bulbs start just above the top edge in three lanes and end below the bottom edge in the
miss zone. The balloon scene is drawn in the world through an orthographic camera, with only
the pump and the home button on its canvas.

Standard library only; the output depends on nothing but this file.
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_popit  # noqa: E402  (the shared sound object)

SCREEN_W, SCREEN_H = 720, 1280
LANES_X = (-220, 0, 220)  # spawn points of the three lanes
SPAWN_Y = 720              # just above the top edge (640)
MISS_Y, MISS_H = -760, 200  # the miss zone, below the bottom edge (-640)
FLIGHT = 1500              # fruit flight: straight down this far...
FLIGHT_SECONDS = 3.0       # ...over this long, at an even speed
KNIFE_HOME = (-110, -380)  # the cutter starts between two lanes: nothing is cut unasked,
KNIFE_SIZE = (96, 206)     # a finger's width, clear of the bottom banner
KNIFE_Y = 0                # where the fruit demo's cutter sweeps
CATCHER_HOME = (-110, -450)  # the same for the bulb scene's tool
CATCHER_SIZE = (100, 90)     # a basket with a handle above it: a finger's height at the least
CATCHER_BASKET = (100, 60)   # what catches: the basket, the lower 60
CATCHER_Y = -300           # where the bulb demo's tool sweeps
FRAME = 1 / 60             # the headless frame step
# The spawn cycle's waits (0.23 s, then 0.5 s) as whole frames: a wait ends on the first
# frame at or past its time.
SPAWN_FIRST = 14 * FRAME
SPAWN_EVERY = 44 * FRAME

# --------------------------------------------------------------------------- helpers


def rect(pos=(0, 0), size=(100, 100), anchor_min=(0.5, 0.5), anchor_max=(0.5, 0.5)):
    return {"type": "RectTransform", "fields": {
        "anchorMin": list(anchor_min), "anchorMax": list(anchor_max),
        "sizeDelta": list(size), "anchoredPosition": list(pos)}}


def template_rect(size):
    # No anchored position: a copy is placed where the spawner puts it.
    return {"type": "RectTransform", "fields": {"sizeDelta": list(size)}}


def stretch():
    return rect((0, 0), (0, 0), (0, 0), (1, 1))


def image(sprite=None, color=(1, 1, 1, 1), raycast=True, **extra):
    fields = {"color": list(color), "raycastTarget": raycast}
    if sprite:
        fields["sprite"] = sprite
    fields.update(extra)
    return {"type": "Image", "fields": fields}


def text(value, size=40, color=(1, 1, 1, 1), bold=True):
    return {"type": "Text", "fields": {"text": value, "fontSize": size, "color": list(color),
                                       "bold": bold, "raycastTarget": False}}


def button(*bindings):
    return {"type": "Button", "fields": {"onClick": list(bindings)}}


def bind(obj, component, command, args=None):
    b = {"object": obj, "component": component, "command": command}
    if args:
        b["args"] = args
    return b


def obj(name, components=(), children=(), active=True, tag=None, oid=None, **pose):
    o = {"name": name}
    if oid:
        o["id"] = oid
    if tag:
        o["tag"] = tag
    if not active:
        o["active"] = False
    for k in ("position", "rotation", "scale"):
        if k in pose:
            o[k] = list(pose[k])
    o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def labelled_button(name, pos, size, label, bindings, color, active=True, font=44, picture=None,
                    extra=()):
    """A button with its picture (content/art) at the left and its word beside it."""
    return obj(name, [rect(pos, size), image("ui.button", color), button(*bindings)],
               [gen_popit.button_picture(picture, size),
                gen_popit.picture_label(label, font, size), *extra], active=active)


def particles(burst=0, rate=0.0, looping=False, speed=300.0, size=14.0, life=0.5,
              color=(1, 1, 0.7, 1), play=False, shape=1, world_space=False, gravity=0.0,
              sprite="fx_spark", end_size=0.3):
    return {"type": "ParticleSystem", "fields": {
        "duration": 0.4, "looping": looping, "playOnAwake": play, "startLifetime": life,
        "startSpeed": speed, "startSize": size, "startColor": list(color),
        "endColor": [color[0], color[1], color[2], 0], "endSize": end_size, "gravity": gravity,
        "emissionRate": rate, "burstCount": burst, "maxParticles": 200, "shape": shape,
        "shapeRadius": 10 if not world_space else 0.2, "randomness": 0.5,
        "simulationSpace": 1 if world_space else 0, "sprite": sprite}}


def tween(tid, kind, to=None, duration=1.0, ease="outQuad", loops=1, loop_type="restart",
          relative=False, auto=False, path=None, path_type=None):
    t = {"id": tid, "kind": kind, "duration": duration, "ease": ease, "loops": loops,
         "loopType": loop_type, "relative": relative, "autoPlay": auto}
    if to is not None:
        t["to"] = list(to)
    if path is not None:
        t["path"] = [list(p) for p in path]
    if path_type:
        t["pathType"] = path_type
    return t


# The two small banners sit along the top and the bottom edge, 100 pixels deep across the
# middle 640: buttons and tools keep out of those strips.
BANNER_DEPTH = 100


def home_button(component, obj_ref):
    # Every toy's way back leads to mode selection: the label says so. Just below the top
    # banner, a finger's size (96 high), with room between them.
    return labelled_button("HomeButton", (-280, 640 - BANNER_DEPTH - 22 - 48), (130, 96), "Toys",
                           [bind(obj_ref, component, "HomeButton")], (0.96, 0.45, 0.62, 1),
                           font=26, picture="pic_toys")


def mute_switch():
    # The speaker in the top right corner, just below the top banner, across from Toys.
    half = gen_popit.MUTE_SIZE / 2
    return gen_popit.mute_switch((0.5, 0.5), (280, 640 - BANNER_DEPTH - 20 - half))


def ad_overlay():
    """The ad overlay, carried by every toy scene so that a scene opened on its own has one;
    after the splash the overlay kept from there is the live one and this copy goes."""
    return obj("AdsOverlay", [{"type": "adsManager", "fields": {
        "canvasObject": "AdCanvas", "adsObject": "AdObject"}}], [
        obj("AdCanvas", [{"type": "Canvas", "fields": {"sortingOrder": 90}}], [
            obj("AdDim", [stretch(), image(None, (0, 0, 0, 0.75))]),
            obj("AdLabel", [rect((0, 0), (600, 100)), text("Advertisement", 52)]),
        ], active=False),
        obj("AdObject", [{"type": "callingAdsFun"}], active=False),
    ])


def small_banners():
    """The two small banners while the scene is up: shown on arrival through showAD's banner
    command, hidden again when the scene goes."""
    return obj("SmallBanners", [
        {"type": "showAD"},
        {"type": "SceneBanners", "fields": {
            "onArrival": [bind("SmallBanners", "showAD", "showBanner")]}}])


def background(sprite):
    # Each toy has its own backdrop: a soft gradient with a faint pattern (content/art).
    return obj("Background", [stretch(), image(sprite, raycast=False)])


def lane_points():
    return [obj("Lane%d" % i, [rect((x, SPAWN_Y), (10, 10))]) for i, x in enumerate(LANES_X)]


def side_bar():
    return obj("SideBarFrame", [rect((330, 0), (36, 640)), image("toys_bar", (0.2, 0.2, 0.3, 1),
                                                                  raycast=False)], [
        obj("SideBarFill", [stretch(), image("toys_bar", (0.4, 0.9, 0.45, 1), raycast=False,
                                             filled=True, fillMethod=1, fillOrigin=0,
                                             fillAmount=0)])])


def collection_box():
    slots = [obj("Slot%d" % i, [rect((-324 + 36 * i, 0), (32, 32)),
                                image("toys_slot", raycast=False)], active=False)
             for i in range(19)]
    # Below the Toys button and the speaker.
    return obj("CollectionBox", [rect((0, 385), (700, 44)),
                                 image("toys_box", (0.1, 0.1, 0.18, 0.8), raycast=False)], slots)


def miss_zone():
    return obj("MissZone", [rect((0, MISS_Y), (SCREEN_W * 3, MISS_H)),
                            {"type": "BoxCollider2D", "fields": {
                                "size": [SCREEN_W * 3, MISS_H], "isTrigger": True}},
                            {"type": "Fruit_Collision1"}])


def drag_tool(kind, **f):
    fields = {"Indicate": 0, "GrabArea": 0, "MovetoStart": 0, "ClampType": 0, "Position": 0,
              "Type": 1, "X1": -330, "X2": 330, "Y1": -600, "Y2": 600, "Z": 0}
    fields.update(f)
    return {"type": "Fruit_MyDragScript1", "fields": fields}


def trail_children(prefix, effect):
    """The 19 small glints of a cutter or catcher, then its effect particles as child 19."""
    kids = [obj("%s%d" % (prefix, i), [rect((0, -60 + 6.5 * i), (10, 10)),
                                       image("fx_spark", (1, 1, 1, 0.5), raycast=False)])
            for i in range(19)]
    # Gold and white sparks: they read on the light backdrops.
    kids.append(obj(effect, [rect((0, 0), (10, 10)),
                             particles(burst=28, size=24, color=(1, 0.78, 0.15, 1))]))
    return kids


def held_sound(clip):
    """A tool's own sound, looping for as long as a finger holds the tool."""
    return [{"type": "AudioSource", "fields": {"clip": clip, "loop": True, "volume": 0.8}},
            {"type": "PressSound"}]


def start_button(bindings):
    # The button shrinks away when pressed (its "Hide" tween) and stops answering at once, so
    # a second tap during the shrink cannot start a second run beside the first.
    return obj("StartButton", [rect((0, 0), (460, 150)), image("ui.button", (0.3, 0.7, 0.95, 1)),
                               {"type": "Tween", "fields": {"tweens": [
                                   tween("Hide", "scale", (0, 0, 0), 0.2)]}},
                               button(*bindings, bind("StartButton", "Tween", "Restart", ["Hide"]),
                                      bind("StartButton", "Button", "SetInteractable", [False]))],
               [gen_popit.button_picture("pic_play", (460, 150)),
                gen_popit.picture_label("Play", 56, (460, 150))])


def next_button(component, obj_ref):
    # A finished run's payoff comes with its Next: a burst of confetti and the completion
    # arpeggio, set off each time the button appears.
    payoff = obj("Payoff", [rect((0, 0), (10, 10)),
                            particles(burst=70, speed=520, size=30, life=1.0,
                                      color=(1, 0.85, 0.3, 1), play=True, gravity=300,
                                      sprite="fx_confetti"),
                            {"type": "AudioSource", "fields": {
                                "clip": "sfx_level_complete", "volume": 0.9,
                                "playOnAwake": True}}])
    return labelled_button("NextButton", (0, -120), (360, 130), "Next",
                           [bind(obj_ref, component, "restart")], (0.45, 0.85, 0.4, 1),
                           active=False, picture="pic_next", extra=[payoff])


# --------------------------------------------------------------------------- assets

def assets():
    # The toys' pictures are content/art's (content/assets/art.json); these are the plain
    # shapes of bars and boxes.
    sprites = {
        "toys_bar": {"shape": "roundedRect", "size": [36, 640], "radius": 14},
        "toys_box": {"shape": "roundedRect", "size": [700, 44], "radius": 12},
        "toys_slot": {"shape": "roundedRect", "size": [32, 32], "radius": 8,
                      "color": [1, 1, 1, 0.9]},
    }
    clips = {
        "toys_cut": {"synth": "whoosh", "duration": 0.25, "frequency": 900},
        "toys_boom": {"synth": "thud", "duration": 0.4, "frequency": 70, "volume": 0.9},
        "toys_gas": {"synth": "whoosh", "duration": 0.45, "frequency": 300},
        # The light toy: a bulb coming on, and each tool's sound for as long as it is held
        # (looping clips).
        "toys_lit": {"synth": "rise", "duration": 0.3, "frequency": 700, "volume": 0.7},
        "toys_bubbles": {"synth": "bubbles", "duration": 2.0, "frequency": 750, "volume": 0.8},
        "toys_brush": {"synth": "whoosh", "duration": 0.5, "frequency": 700, "volume": 0.5},
        "toys_blow": {"synth": "whoosh", "duration": 0.8, "frequency": 300, "volume": 0.7},
        "toys_mix": {"synth": "squish", "duration": 0.9, "frequency": 110, "volume": 0.6},
    }
    animators = {
        "toys_pump": {
            "states": [
                {"name": "Idle", "duration": 1, "loop": True},
                {"name": "Pump", "duration": 0.5, "next": "Idle",
                 "events": [{"time": 0.5, "command": "balloonFill"}],
                 "scale": [{"t": 0, "value": [1, 1, 1]}, {"t": 0.25, "value": [1.05, 0.7, 1]},
                           {"t": 0.5, "value": [1, 1, 1]}]},
            ],
            "transitions": [{"from": "Idle", "to": "Pump", "trigger": "play"}],
        }
    }
    return {"sprites": sprites, "clips": clips, "animators": animators}


# --------------------------------------------------------------------------- templates

def fruit_template(name, tag, sprite, size=90):
    # One straight flight per lane, so the lane decides where a fruit crosses the screen.
    flights = [tween("m%d" % (i + 1), "path", duration=FLIGHT_SECONDS, ease="linear",
                     relative=True, path=[(0, -FLIGHT / 2, 0), (0, -FLIGHT, 0)],
                     path_type="linear") for i in range(3)]
    return {"objects": [obj(name, [
        template_rect((size, size)), image(sprite, raycast=False),
        {"type": "BoxCollider2D", "fields": {"size": [90, 90], "isTrigger": True}},
        {"type": "Tween", "fields": {"tweens": flights}}], tag=tag)]}


def halves_template():
    # What a cut fruit falls apart into: its two halves and a splash of its juice (the halves'
    # component gives them the fruit's cut picture and the juice the fruit's colour).
    return {"objects": [obj("ToyFruitHalves", [
        template_rect((10, 10)), {"type": "FruitHalves"}], [
        obj("Left", [rect((0, 0), (100, 100)), image("fruit_apple_half", raycast=False)]),
        obj("Right", [rect((0, 0), (100, 100)), image("fruit_apple_half", raycast=False)]),
        obj("Juice", [rect((0, 0), (10, 10)),
                      particles(burst=18, speed=280, size=18, life=0.55, play=True, gravity=90,
                                sprite="fx_drop")]),
    ])]}


def bulb_template(i):
    return {"objects": [obj("ToyBulb%d" % i, [
        template_rect((90, 120)), image("bulb_%d" % i),
        {"type": "BoxCollider2D", "fields": {"size": [80, 110], "isTrigger": True}},
        {"type": "moveDown"},
        {"type": "bulbBreak", "fields": {"breakBulb": "Broken"}},
        button(bind("self", "bulbBreak", "breaked"))], [
        obj("Glow", [rect((0, 22), (96, 96)), image("fx_glow", raycast=False)]),
        obj("Broken", [rect((0, 0), (90, 120)), image("bulb_broken", raycast=False)],
            active=False),
    ], tag="fruitninja", oid="self")]}


def burst_template():
    return {"objects": [obj("ToyBalloonBurst", [particles(
        burst=60, speed=4.0, size=0.45, life=0.8, color=(1, 1, 1, 1), play=True,
        world_space=True, gravity=0.3, sprite="fx_confetti"),
        {"type": "AudioSource", "fields": {"clip": "sfx_burst", "playOnAwake": True}}])]}


# --------------------------------------------------------------------------- scenes

def fruit_scene():
    knife = obj("Knife", [
        rect(KNIFE_HOME, KNIFE_SIZE), image("toy_knife"), {"type": "CanvasGroup"},
        drag_tool("knife", GrabArea=1),
        {"type": "FruitsCollision", "fields": {
            "Prefab": "ToyFruit", "Bomb": "ToyBomb", "Halves": "ToyFruitHalves",
            "Fruits": ["fruit_apple", "fruit_banana", "fruit_melon"],
            "Pos": ["Lane0", "Lane1", "Lane2"], "SIdebar": "SideBarFill",
            "audio1": "CutSound", "audio2": "BombSound"}},
        {"type": "BoxCollider2D", "fields": {"size": list(KNIFE_SIZE), "isTrigger": True}},
        {"type": "Tween", "fields": {"tweens": [
            tween("Shine", "rotate", (0, 0, 8), 0.6, loops=-1, loop_type="yoyo", auto=True)]}},
    ], trail_children("Glint", "CutSparks"))
    canvas = obj("Canvas", [{"type": "Canvas"}], [
        background("bg_fruit"),
        *lane_points(),
        obj("Allitems", [stretch()]),
        obj("CutPieces", [stretch()]),  # where cut fruit fall apart, over the flying ones
        side_bar(),
        collection_box(),
        miss_zone(),
        knife,
        start_button([bind("Knife", "FruitsCollision", "getReadyToStart")]),
        next_button("FruitCollecting", "Collecting"),
        home_button("FruitCollecting", "Collecting"),
        mute_switch(),
    ])
    return {"objects": [
        canvas,
        obj("Collecting", [{"type": "FruitCollecting", "fields": {
            "Nextbtn": "NextButton", "box": "CollectionBox"}}]),
        obj("Sounds", [], [
            obj("CutSound", [{"type": "AudioSource", "fields": {"clip": "toys_cut"}}]),
            obj("BombSound", [{"type": "AudioSource", "fields": {"clip": "toys_boom"}}]),
        ]),
        ad_overlay(),
        small_banners(),
    ]}


def bulb_scene():
    catcher = obj("Catcher", [
        rect(CATCHER_HOME, CATCHER_SIZE), image("toy_catcher"), {"type": "CanvasGroup"},
        drag_tool("catcher", GrabArea=1),
        {"type": "bulbManager", "fields": {
            "Prefab": ["ToyBulb0", "ToyBulb1", "ToyBulb2", "ToyBulb3"],
            "Pos": ["Lane0", "Lane1", "Lane2"], "SIdebar": "SideBarFill"}},
        {"type": "BoxCollider2D", "fields": {
            "size": list(CATCHER_BASKET), "isTrigger": True,
            "offset": [0, (CATCHER_BASKET[1] - CATCHER_SIZE[1]) / 2]}},
    ], trail_children("Glint", "CatchSparks"))
    canvas = obj("Canvas", [{"type": "Canvas"}], [
        background("bg_bulb"),
        *lane_points(),
        obj("Allitems", [stretch()]),
        side_bar(),
        collection_box(),
        miss_zone(),
        catcher,
        start_button([bind("Catcher", "bulbManager", "stratTheFuntion")]),
        next_button("FruitCollecting", "Collecting"),
        home_button("bulbManager", "Catcher"),
        mute_switch(),
    ])
    return {"objects": [
        canvas,
        obj("Collecting", [{"type": "FruitCollecting", "fields": {
            "Nextbtn": "NextButton", "box": "CollectionBox"}}]),
        ad_overlay(),
        small_banners(),
    ]}


BALLOON_COLOURS = [
    (0.95, 0.3, 0.35), (1, 0.6, 0.2), (1, 0.85, 0.25), (0.5, 0.85, 0.35), (0.3, 0.75, 0.9),
    (0.45, 0.5, 0.95), (0.7, 0.45, 0.9), (0.95, 0.5, 0.75), (0.9, 0.9, 0.95), (0.35, 0.9, 0.75),
    (0.95, 0.45, 0.25), (0.6, 0.95, 0.5), (0.4, 0.6, 1), (1, 0.7, 0.85), (0.85, 0.8, 0.3),
    (0.5, 0.4, 0.8), (0.3, 0.85, 0.55)]
STAGES = (0.75, 0.9, 1.05, 1.2, 1.35)  # balloon scale after each inflation stage


def balloon_scene():
    balloons = []
    for i, c in enumerate(BALLOON_COLOURS):
        stages = [tween("b%d" % (s + 1), "scale", (k, k, 1), 0.35) for s, k in enumerate(STAGES)]
        balloons.append(obj("Balloon%d" % i, [
            {"type": "SpriteRenderer", "fields": {"sprite": "balloon_body",
                                                  "color": [c[0], c[1], c[2], 1]}},
            {"type": "Tween", "fields": {"tweens": stages}}],
            # The sheen and the string stay white whatever the rubber's colour.
            [obj("Sheen", [{"type": "SpriteRenderer", "fields": {"sprite": "balloon_sheen",
                                                                 "sortingOrder": 1}}])],
            position=(0, 2, 0), scale=(0.6, 0.6, 1)))
    pump = obj("Pump", [
        rect((0, -405), (180, 220)), image("toy_pump"),  # 25 above the bottom banner
        {"type": "Animator", "fields": {"controller": "toys_pump"}},
        {"type": "AudioSource", "fields": {"clip": "toys_gas"}},
        {"type": "balloonController", "fields": {
            "balloon": ["Balloon%d" % i for i in range(len(BALLOON_COLOURS))],
            "anim": "Pump", "particle": "ToyBalloonBurst", "balloonGas": "Pump"}},
        button(bind("Pump", "balloonController", "onAnimStart"))],
        [obj("Label", [stretch(), text("Pump", 44)])])
    return {"objects": [
        obj("Main Camera", [{"type": "Camera", "fields": {
            "orthographic": True, "orthographicSize": 8,
            "backgroundColor": [0.55, 0.8, 0.95, 1]}}], tag="MainCamera", position=(0, 0, -10)),
        # The sky fills the camera's view (16 units high at 720 x 1280) behind the balloons.
        obj("Sky", [{"type": "SpriteRenderer", "fields": {"sprite": "bg_balloon",
                                                          "sortingOrder": -10}}],
            position=(0, 0, 5), scale=(1.25, 1.25, 1)),
        obj("Balloons", [], balloons),
        obj("Canvas", [{"type": "Canvas"}], [pump, home_button("balloonController", "Pump"),
                                          mute_switch(),
                                          # Left alone a while, a hand taps the pump.
                                          gen_popit.hint_hand(["Pump"], idle=3)]),
        ad_overlay(),
        small_banners(),
    ]}


def light_scene():
    bulbs = []
    for i in range(6):
        x, y = (-200, 0, 200)[i % 3], (250, 0)[i // 3]
        bulbs.append(obj("b%d" % (i + 1), [
            rect((x, y), (120, 120)), image("light_off"), {"type": "CanvasGroup"},
            drag_tool("bulb", Position=1, MovetoStart=0)], [
            obj("Light", [rect((0, 0), (170, 170)), image("light_on", raycast=False),
                          {"type": "AudioSource", "fields": {
                              "clip": "toys_lit", "playOnAwake": True}}],
                active=False),
            obj("Sparkle", [rect((0, 0), (10, 10)),
                            particles(rate=40, looping=True, color=(1, 1, 0.6, 1))]),
        ]))
    spin = {"type": "Tween", "fields": {"tweens": [
        tween("Rotate1", "rotate", (0, 0, 360), 0.8, ease="linear", loops=-1, relative=True)]}}
    tools = [
        obj("Soap", [rect((-220, -270), (120, 120)), image("tool_soap"),
                     {"type": "CanvasGroup"}, drag_tool("soap", Position=1, MovetoStart=1),
                     *held_sound("toys_bubbles")], [
            obj("Bubbles", [rect((0, 40), (10, 10)),
                            # Bubbles drift up and swell as they go.
                            particles(rate=18, looping=True, speed=90, size=30, life=1.2,
                                      shape=2, gravity=-10, end_size=1.4,
                                      color=(1, 1, 1, 0.95), sprite="fx_bubble")])]),
        obj("brush", [rect((0, -270), (120, 120)), image("tool_brush"),
                      {"type": "CanvasGroup"}, drag_tool("brush", Position=1, MovetoStart=0),
                      *held_sound("toys_brush")], [
            obj("Strokes", [rect((0, -50), (40, 40)),
                            image("fx_spark", (1, 0.6, 0.9, 1), raycast=False),
                            particles(rate=30, looping=True, speed=60, size=18,
                                      color=(1, 0.6, 0.9, 1))], active=False)]),
        obj("Blower", [rect((220, -270), (120, 120)), image("tool_blower"),
                       {"type": "CanvasGroup"}, drag_tool("blower", Position=1, MovetoStart=0),
                       *held_sound("toys_blow")], [
            obj("Fan", [rect((0, 0), (100, 100)), image("fx_fan", raycast=False), spin],
                active=False),
            obj("Wind", [rect((0, 120), (120, 160)),
                         {"type": "BoxCollider2D", "enabled": False,
                          "fields": {"size": [120, 160], "isTrigger": True}}]),
        ]),
        obj("Bowl", [rect((0, -640 + BANNER_DEPTH + 100 + 10), (200, 200)), image("toy_bowl", raycast=False)], [
            obj("Mixer", [rect((0, 0), (90, 90)), image("tool_mixer"),
                          {"type": "CanvasGroup"}, drag_tool("mixer"),
                          *held_sound("toys_mix")])]),
    ]
    return {"objects": [
        obj("Canvas", [{"type": "Canvas"}], [
            background("bg_light"), *bulbs, *tools,
            home_button("LightToy", "LightToyLogic"), mute_switch()]),
        obj("LightToyLogic", [{"type": "LightToy"}]),
        ad_overlay(),
        small_banners(),
    ]}


# --------------------------------------------------------------------------- demos

def screen(x, y):
    """Canvas units from the centre, y up -> screen pixels, origin top-left."""
    return [SCREEN_W / 2 + x, SCREEN_H / 2 - y]


def sweeps(home, t0, t1, y, left=-250, right=250, half=0.2, skip=()):
    """Takes the tool from `home` and drags it back and forth across all three lanes at
    height y between t0 and t1 (real time), parking at the right edge during each window of
    `skip` (pairs of real times)."""
    steps = [{"at": round(t0, 3), "drag": {"from": screen(*home), "to": screen(left, y),
                                          "seconds": 0.1}}]
    t, x = t0 + 0.12, left
    park = (320, y)
    while t < t1:
        window = next((w for w in skip if w[0] <= t + half and t < w[1]), None)
        if window:
            steps.append({"at": round(t, 3), "drag": {"from": screen(x, y), "to": screen(*park),
                                                     "seconds": 0.05}})
            x, t = park[0], max(window[1], t + 0.1)
            continue
        to = right if x < (left + right) / 2 else left
        steps.append({"at": round(t, 3), "drag": {"from": screen(x, y), "to": screen(to, y),
                                                 "seconds": half}})
        x, t = to, t + half + 0.02
    return steps


def fruit_demo():
    # Nobody cuts at first: the first three fruit fall through, the third miss pauses the
    # game for 3 s of real time. Then the cutter sweeps across the lanes and parks at the edge
    # while each bomb passes, so the bar only fills: the 51st cut shows the next button.
    start = 1.0 - FRAME  # a step runs on the frame whose time is within a frame of its "at"
    speed = FLIGHT / FLIGHT_SECONDS
    half_band = (KNIFE_SIZE[1] + 72) / 2  # cutter height and a fruit's, halved
    zone_top = MISS_Y + MISS_H / 2 + 36
    third_miss = start + SPAWN_FIRST + 2 * SPAWN_EVERY + (SPAWN_Y - zone_top) / speed
    pause = 3.0

    def real(game):
        return game + pause if game > third_miss else game

    bombs = []
    for k in range(4, 90, 5):
        spawn = start + SPAWN_FIRST + k * SPAWN_EVERY
        enter = spawn + (SPAWN_Y - KNIFE_Y - half_band) / speed
        leave = spawn + (SPAWN_Y - KNIFE_Y + half_band) / speed
        bombs.append((real(enter) - 0.06, real(leave) + 0.06))
    steps = [{"at": 1.0, "call": {"component": "FruitsCollision",
                                    "command": "getReadyToStart"}}]
    # The overlay takes every press while it is up: the cutter is taken once it is gone.
    # The first bomb stood in the sweep's band through the pause: start once it is past.
    steps += sweeps(KNIFE_HOME, bombs[0][1] + 0.05, 57.0, KNIFE_Y, skip=bombs)
    steps.append({"at": 58.0, "screenshot": "fruit-end.png"})
    return steps


def bulb_demo():
    # The first bulb is broken (as a tap on it would) and falls through uncounted; the next
    # three miss, and the third of them pauses the game. Then the tool sweeps until the bar
    # is full.
    steps = [{"at": 1.0, "call": {"component": "bulbManager", "command": "stratTheFuntion"}},
             {"at": 2.0, "call": {"component": "bulbBreak", "command": "breaked",
                                  "object": "ToyBulb0"}}]
    third_miss = 1.0 + SPAWN_FIRST + 3 * SPAWN_EVERY + (SPAWN_Y - (MISS_Y + MISS_H / 2 + 72)) / 300
    steps += sweeps(CATCHER_HOME, third_miss + 3.3, 48.0, CATCHER_Y, left=-260, right=260,
                    half=0.14)
    steps.append({"at": 49.0, "screenshot": "bulb-end.png"})
    return steps


def balloon_demo():
    # Seventeen balloons of seven strokes each; a double press opens the run (one stroke).
    # After the seventh stroke of balloons 4, 9 and 14 the simple overlay is up for 3 s.
    steps, t = [{"at": 1.0, "tap": "Pump"}, {"at": 1.05, "tap": "Pump"}], 1.7
    for balloon in range(17):
        for stroke in range(7):
            if balloon == 0 and stroke == 0:
                continue
            steps.append({"at": round(t, 2), "tap": "Pump"})
            t += 0.7
        if balloon in (4, 9, 14):
            t += 3.2
    steps.append({"at": round(t + 0.5, 2), "screenshot": "balloon-end.png"})
    return steps


def light_demo():
    # Each light bulb is held for a second (lit and sparkling) a little off its place, then
    # glides back; then the other tools are dragged about, and the home button leads out.
    steps, t = [], 1.0
    for i in range(6):
        cx, cy = screen((-200, 0, 200)[i % 3], (250, 0)[i // 3])
        steps.append({"at": t, "down": "b%d" % (i + 1)})
        steps.append({"at": t + 0.3, "move": [cx + 40, cy - 60]})
        steps.append({"at": t + 1.0, "screenshot": "light-b%d.png" % (i + 1)} if i == 3 else
                     {"at": t + 1.0, "move": [cx + 50, cy - 70]})
        steps.append({"at": t + 1.1, "up": [cx + 50, cy - 70]})
        t += 1.6
    for tool in ("Soap", "brush", "Blower", "Mixer"):
        steps.append({"at": round(t, 2), "drag": {"from": tool, "to": [360, 500], "seconds": 1.0}})
        t += 2.0
    steps.append({"at": round(t, 2), "tap": "HomeButton"})
    return steps


# --------------------------------------------------------------------------- output

def files():
    out = {
        "assets/toys.json": assets(),
        "templates/ToyFruit.json": fruit_template("ToyFruit", "fruitninja", "fruit_apple"),
        "templates/ToyBomb.json": fruit_template("ToyBomb", "bomb", "toy_bomb", size=130),
        "templates/ToyFruitHalves.json": halves_template(),
        "templates/ToyBalloonBurst.json": burst_template(),
        "scenes/FruitCollecting.json": fruit_scene(),
        "scenes/BulbScene.json": bulb_scene(),
        "scenes/BaloonScene.json": balloon_scene(),
        "scenes/LightSceneOn.json": light_scene(),
        "demo/fruit.json": fruit_demo(),
        "demo/bulb.json": bulb_demo(),
        "demo/balloon.json": balloon_demo(),
        "demo/light.json": light_demo(),
    }
    for i in range(4):
        out["templates/ToyBulb%d.json" % i] = bulb_template(i)
    # Every scene a run may start in carries the shared sound object (the sound player and
    # the pop-it sound holder), made by the pop-it tool so that all copies are alike.
    for rel in out:
        if rel.startswith("scenes/"):
            out[rel]["objects"].insert(0, gen_popit.sound_object())
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                  os.pardir))
    args = ap.parse_args()
    for rel, data in files().items():
        path = os.path.join(args.out, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            if rel.startswith("demo/"):
                f.write("[\n" + ",\n".join("  " + json.dumps(s) for s in data) + "\n]\n")
            else:
                json.dump(data, f, indent=1)
                f.write("\n")


if __name__ == "__main__":
    main()
