// What content/assets.json describes: procedural meshes, textures, sprites, sound clips,
// material settings and animator controllers. The engine keeps the descriptions; the front
// end draws textures and sprites and synthesises the clips' samples from them.
#pragma once

#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tb {

class PictureFile;

// A generated mesh. Sizes are local units; every shape is centred on the origin.
struct MeshDesc {
  enum class Shape {
    Box,         // `size`
    Sphere,      // `radius`, `segments` around, `rings` from pole to pole
    Icosphere,   // `radius`, `subdivisions` (4 gives 2,562 vertices, no seams)
    Cylinder,    // `radius`, `height` along y, `segments`
    RoundedBox,  // `size`, corner `radius`, `segments` per rounded corner
    Plane,       // `size` x (width) and y (height), facing -z (towards a default camera)
    Bubble,      // half sphere: `radius`, dome towards -z, flat side on z = 0; `segments`, `rings`
    Disc,        // `radius`, `segments`, facing -z
  };
  std::string name;
  Shape shape = Shape::Box;
  glm::vec3 size{1.0f};
  float radius = 0.5f;
  float height = 1.0f;
  int segments = 24;
  int rings = 12;
  int subdivisions = 2;
  // The level of detail it is made at (mesh_shapes.h: MeshDetail); never read from content.
  int detail = 0;
};

// A generated picture, sampled by materials and raw images.
struct Texture {
  enum class Kind {
    Solid,     // `color`
    Gradient,  // `color` to `color2`, top to bottom (`vertical`) or left to right
    Checker,   // `cells` squares per side, `color` and `color2`
    Stripes,   // `cells` stripes, `color` and `color2`
    Dots,      // `cells` dots per side of `color2` on `color`
    Noise,     // value noise between `color` and `color2`, `cells` per side, `seed`
    Pixels,    // `pixels` as they are (run-time pictures only, e.g. downloaded; never in files)
    Image,     // the PNG `file` of the content's textures/ folder: read (and its `size` taken)
               // when the content is read, decoded when first drawn (Pixels);
               // content/tools/gen_art.py makes them
  };
  std::string name;
  Kind kind = Kind::Solid;
  glm::ivec2 size{64, 64};  // pixels
  glm::vec4 color{1.0f};
  glm::vec4 color2{0.0f, 0.0f, 0.0f, 1.0f};
  float cells = 8.0f;
  bool vertical = true;
  std::uint32_t seed = 0;
  std::string file;  // Kind::Image: a plain file name ("fruit_apple.png"), never a path
  // Kind::Pixels: `size.x` x `size.y` pixels, rows top first, 4 bytes each (R, G, B, A, not
  // premultiplied). Shared, never changed once made: a new picture is a new buffer.
  std::shared_ptr<const std::vector<std::uint8_t>> pixels;
  // Kind::Image: the file, decoded on first use (picture_file.h).
  std::shared_ptr<const PictureFile> picture;

  // The pixels of a Pixels or Image texture (an image's decoded on the first call); null when
  // there are none, or the file's pixels do not decode.
  std::shared_ptr<const std::vector<std::uint8_t>> Pixels() const;
};

// A 2D picture for images and sprite renderers.
struct Sprite {
  enum class Shape {
    Rect,         // plain rectangle
    RoundedRect,  // corner `radius` (pixels)
    Circle,       // ellipse filling `size`
    Ring,         // circle outline of `thickness` pixels
    Star,         // `points` points, inner radius `inner` x the outer one
    Heart,
    Gradient,  // rectangle, `color` to `color2`, top to bottom or left to right
    Texture,   // the texture asset `texture`, stretched over `size`
  };
  std::string name;
  Shape shape = Shape::Rect;
  glm::vec2 size{100.0f};  // native size, pixels
  glm::vec4 color{1.0f};
  glm::vec4 color2{0.0f, 0.0f, 0.0f, 1.0f};
  float radius = 16.0f;
  float thickness = 8.0f;
  int points = 5;
  float inner = 0.5f;
  bool vertical = true;
  std::string texture;
  float pixelsPerUnit = 100.0f;  // world size of a sprite renderer = size / pixelsPerUnit
};

// A synthesised sound. The engine needs `duration` (a non-looping voice ends after it).
struct AudioClip {
  enum class Synth {
    Pop,        // short bubbly pop at `frequency`
    Click,      // very short tick
    Whoosh,     // filtered noise sweep
    Chime,      // bell-like partials at `frequency`
    Squish,     // wet low noise
    Tone,       // a plain sine at `frequency`
    Noise,      // white noise
    MusicLoop,  // a looping melody from `notes` (semitones above `frequency`) at `tempo` bpm
    SoftClick,  // a button's click: a short noise burst through a low-pass near `frequency`
    Rise,       // success: a bright tone gliding up an octave from `frequency`
    Arpeggio,   // completion: `notes` (semitones above `frequency`) struck one after another
    Burst,      // a balloon's pop: a noise crack with a fast pitch drop, then a sparkle
    Thud,       // failure or a bomb: a low, dull knock at `frequency`
    Bubbles,    // a loop of small random bubble pops around `frequency` (soap in use)
  };
  std::string name;
  Synth synth = Synth::Tone;
  float duration = 0.2f;  // seconds at pitch 1
  float frequency = 440.0f;
  float volume = 1.0f;
  float tempo = 120.0f;
  std::vector<int> notes;
  std::uint32_t seed = 0;
};

// A material's starting settings (the run-time Material is made from them per world).
struct MaterialDesc {
  std::string name;
  std::string shader = "unlit";
  std::map<std::string, std::string> textures;
  std::map<std::string, glm::vec4> colors;
  std::map<std::string, glm::vec2> offsets;
  std::map<std::string, glm::vec2> scales;
  std::map<std::string, float> floats;
};

// Animator states and the triggers between them.
//   {"states": [{"name": "Idle", "duration": 1, "loop": true},
//               {"name": "Pump", "duration": 0.5, "next": "Idle",
//                "events": [{"time": 0.5, "command": "balloonFill"}],
//                "scale": [{"t": 0, "value": [1, 1, 1]}, {"t": 0.25, "value": [1, 0.8, 1]}]}],
//    "transitions": [{"from": "Idle", "to": "Pump", "trigger": "pump"},
//                    {"from": "*", "to": "Idle", "trigger": "reset"}]}
// The first state is the default. A state without "loop" that names a "next" state goes
// there when its time is up; otherwise it holds its last pose. An event calls the command
// (with its "args") on the animator's object: on the first component whose type has that
// command, or on the named "component".
struct AnimatorController {
  struct Key {
    float t = 0.0f;
    glm::vec3 value{0.0f};
  };
  struct Event {
    float time = 0.0f;
    std::string component;  // empty: the first component with the command
    std::string command;
    nlohmann::json args = nlohmann::json::array();
  };
  struct State {
    std::string name;
    float duration = 1.0f;
    bool loop = false;
    std::string next;
    std::vector<Event> events;                   // by time
    std::vector<Key> position, rotation, scale;  // local pose keys (rotation: Euler degrees)
  };
  struct Transition {
    std::string from;  // "*": from any state
    std::string to;
    std::string trigger;
  };
  std::string name;
  std::vector<State> states;
  std::vector<Transition> transitions;

  const State* FindState(std::string_view state) const;
  int StateIndex(std::string_view state) const;  // -1 when absent
};

}  // namespace tb
