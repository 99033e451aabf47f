/*
 * Turns the JSON asset files into one checked AssetLibrary and serves its entries to a world
 * through Assets. LoadRoot joins the files, LibraryOf parses them section by section and checks
 * the names between assets, and LoadPictures then reads the image files. The parsers throw
 * AssetError, which LibraryOf turns into a null result and a message. Assets looks in its own maps
 * before the shared library; meshes and materials are built there from their descriptions on first
 * use, while textures, sprites, clips and animators are handed out straight from the library.
 * generation_ rises when a name that resolved before may now give another object.
 */
#include "engine/assets.h"

#include <algorithm>

#include "engine/input_file.h"
#include "engine/json_parse.h"
#include "engine/mesh_shapes.h"
#include "engine/picture_file.h"
#include "engine/registry.h"
#include "engine/world.h"

namespace tb {

// ---------------------------------------------------------------- controller lookups

const AnimatorController::State* AnimatorController::FindState(std::string_view state) const {
  // Points into `states`, so the result lasts only while that vector is unchanged.
  const int i = StateIndex(state);
  return i < 0 ? nullptr : &states[static_cast<std::size_t>(i)];
}

// A linear scan where the first match wins; ParseAnimator refuses a name listed twice, so a parsed
// controller has no second match.
int AnimatorController::StateIndex(std::string_view state) const {
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (states[i].name == state) return static_cast<int>(i);
  }
  return -1;
}

std::shared_ptr<const std::vector<std::uint8_t>> Texture::Pixels() const {
  // A picture file takes precedence over the `pixels` buffer.
  return picture ? picture->Pixels() : pixels;
}

// ---------------------------------------------------------------- parsing

namespace {

using nlohmann::json;

// Carries the message of a refused asset up from the nested parsers. It is caught in LibraryOf and
// must not be thrown from code that runs outside its try block.
struct AssetError {
  std::string text;
};

// Reads one asset's keys, failing on unknown ones and wrong types.
class Reader {
 public:
  // Keeps a reference to `j`, so the JSON value must outlive the reader.
  Reader(const json& j, std::string where) : j_(j), where_(std::move(where)) {
    if (!j.is_object()) Fail("expected a JSON object");
  }
  [[noreturn]] void Fail(const std::string& what) const { throw AssetError{where_ + ": " + what}; }
  const std::string& where() const { return where_; }

  // Notes the key as known even when it is absent. Done relies on this, so every key an asset may
  // have has to be asked for before Done runs.
  const json* Get(const char* key) {
    used_.push_back(key);
    auto it = j_.find(key);
    return it == j_.end() ? nullptr : &*it;
  }
  // An absent key leaves `out` alone, so the initialisers in asset_types.h, or whatever the parser
  // set beforehand, are the defaults. The other typed readers work the same way. An explicit null
  // is not absent and fails.
  void Float(const char* key, float& out) {
    if (const json* v = Get(key)) {
      if (!v->is_number()) Fail(std::string("\"") + key + "\" must be a number");
      out = v->get<float>();
    }
  }
  void Int(const char* key, int& out) {
    if (const json* v = Get(key)) {
      // 3.0 is refused here, since the JSON library stores it as a floating-point number.
      if (!v->is_number_integer()) Fail(std::string("\"") + key + "\" must be an integer");
      out = v->get<int>();
    }
  }
  void Bool(const char* key, bool& out) {
    if (const json* v = Get(key)) {
      if (!v->is_boolean()) Fail(std::string("\"") + key + "\" must be true or false");
      out = v->get<bool>();
    }
  }
  void String(const char* key, std::string& out) {
    if (const json* v = Get(key)) {
      if (!v->is_string()) Fail(std::string("\"") + key + "\" must be a string");
      out = v->get<std::string>();
    }
  }
  template <int N, class V>
  void Vec(const char* key, V& out) {
    if (const json* v = Get(key)) out = VecOf<N, V>(*v, key);
  }
  template <int N, class V>
  V VecOf(const json& v, const std::string& what) const {
    // The length must match exactly: a colour of three numbers is refused, not filled up with an
    // alpha of 1.
    if (!v.is_array() || v.size() != N)
      Fail("\"" + what + "\" must be " + std::to_string(N) + " numbers");
    V out{};
    for (int i = 0; i < N; ++i) {
      const json& e = v[static_cast<std::size_t>(i)];
      if (!e.is_number()) Fail("\"" + what + "\" must be " + std::to_string(N) + " numbers");
      out[i] = e.get<typename V::value_type>();
    }
    return out;
  }
  template <class E>
  void Enum(const char* key, E& out, std::initializer_list<std::pair<const char*, E>> names) {
    const json* v = Get(key);
    if (!v) return;
    std::string options;
    if (v->is_string()) {
      for (const auto& [n, e] : names) {
        if (*v == n) {
          out = e;
          return;
        }
      }
    }
    // Reached for an unknown name as well as for a value that is no string; both messages list the
    // accepted names.
    for (const auto& [n, e] : names) options += std::string(options.empty() ? "" : ", ") + n;
    Fail(std::string("\"") + key + "\" must be one of " + options);
  }
  // Call it after the last Get. A misspelt key then stops the load instead of quietly leaving a
  // default in place.
  void Done() const {
    for (auto& [k, v] : j_.items()) {
      (void)v;
      if (std::find(used_.begin(), used_.end(), k) == used_.end())
        Fail("unknown key \"" + k + "\"");
    }
  }

 private:
  const json& j_;
  std::string where_;
  std::vector<std::string> used_;
};

MeshDesc ParseMesh(const std::string& name, const json& j, const std::string& file) {
  Reader r(j, file + ": mesh \"" + name + "\"");
  MeshDesc d;
  d.name = name;
  using S = MeshDesc::Shape;
  // Meshes must state their shape, while textures, sprites and clips fall back to a default kind.
  if (!j.contains("shape")) r.Fail("needs a \"shape\"");
  r.Enum("shape", d.shape,
         {{"box", S::Box},
          {"sphere", S::Sphere},
          {"icosphere", S::Icosphere},
          {"cylinder", S::Cylinder},
          {"roundedBox", S::RoundedBox},
          {"plane", S::Plane},
          {"bubble", S::Bubble},
          {"disc", S::Disc}});
  // The shape is read before the sizes because it changes their defaults; these lines must stay
  // above the readers below, or they would overwrite what the file says.
  if (d.shape == S::Plane) d.segments = 1;
  if (d.shape == S::RoundedBox) {
    // The general default of 0.5 would round a box of size 1 all the way into a sphere.
    d.radius = 0.1f;
    d.segments = 3;
  }
  r.Vec<3>("size", d.size);
  r.Float("radius", d.radius);
  r.Float("height", d.height);
  r.Int("segments", d.segments);
  r.Int("rings", d.rings);
  r.Int("subdivisions", d.subdivisions);
  r.Done();
  // Checked for every shape, including those that use neither count, so a mesh description in the
  // library is always within bounds.
  if (d.segments < 1 || d.segments > 512 || d.rings < 1 || d.rings > 512) {
    r.Fail("\"segments\" and \"rings\" must be from 1 to 512");
  }
  // Each subdivision splits a triangle into four, so the cost climbs fast: level 4 has 10 x 4^4 +
  // 2 = 2,562 vertices and level 7, by the same rule, 163,842.
  if (d.subdivisions < 0 || d.subdivisions > 7) r.Fail("\"subdivisions\" must be from 0 to 7");
  return d;
}

// A picture file is named, never located: letters, digits, '_', '-' and one ".png" at the end,
// so content cannot reach outside its textures folder.
bool IsPlainPictureName(const std::string& f) {
  constexpr std::string_view kExt = ".png";
  // ".png" alone is too short to pass, and the ending must be lower case. The dot is not among the
  // characters allowed before it, so "a.b.png" fails as well.
  if (f.size() <= kExt.size() || f.size() > 128 || !f.ends_with(kExt)) return false;
  return std::all_of(f.begin(), f.end() - kExt.size(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// Reads the image textures' files from `folder`, checking that each is a PNG of a size a
// renderer takes; the pixels are decoded when first drawn (Texture::Pixels).
bool LoadPictures(AssetLibrary& lib, const std::filesystem::path& folder, const std::string& shown,
                  std::string* error) {
  constexpr int kMaxSide = 2048;
  // Changes the textures in place, so it has to run before the library is shared as const. A
  // failure leaves some of them filled in; LoadRoot then drops the whole library.
  for (auto& [name, t] : lib.textures) {
    if (t.kind != Texture::Kind::Image) continue;
    const std::string where = shown + ": texture \"" + name + "\": textures/" + t.file;
    std::string why;
    std::optional<std::string> bytes = ReadInputFile(folder / t.file, &why);
    if (!bytes) {
      if (error) *error = where + ": cannot read";
      return false;
    }
    // Taken from the encoded bytes, before they are moved into the PictureFile below.
    const std::optional<glm::ivec2> size = PictureSize(*bytes, kMaxSide);
    if (!size) {
      if (error) *error = where + ": not a PNG of at most 2048 x 2048 pixels";
      return false;
    }
    // The file's own size replaces any "size" given in the JSON.
    t.size = *size;
    t.picture = std::make_shared<const PictureFile>(std::move(*bytes), *size, kMaxSide);
  }
  return true;
}

Texture ParseTexture(const std::string& name, const json& j, const std::string& file) {
  Reader r(j, file + ": texture \"" + name + "\"");
  Texture t;
  t.name = name;
  using K = Texture::Kind;
  // Pixels is left out of the names on purpose of its kind: such textures are made at run time, so
  // a file asking for "pixels" is refused.
  r.Enum("kind", t.kind,
         {{"solid", K::Solid},
          {"gradient", K::Gradient},
          {"checker", K::Checker},
          {"stripes", K::Stripes},
          {"dots", K::Dots},
          {"noise", K::Noise},
          {"image", K::Image}});
  r.Vec<2>("size", t.size);
  r.String("file", t.file);
  r.Vec<4>("color", t.color);
  r.Vec<4>("color2", t.color2);
  r.Float("cells", t.cells);
  r.Bool("vertical", t.vertical);
  int seed = 0;
  r.Int("seed", seed);
  // The seed is read as a signed integer and wraps: -1 becomes 4294967295.
  t.seed = static_cast<std::uint32_t>(seed);
  r.Done();
  if (t.size.x < 1 || t.size.y < 1 || t.size.x > 4096 || t.size.y > 4096) {
    r.Fail("\"size\" must be from 1 to 4096 pixels per side");
  }
  // True when exactly one of the two holds: an image without a file, or a file on a texture of
  // another kind.
  if ((t.kind == K::Image) != !t.file.empty()) {
    r.Fail("an image texture needs a \"file\", and only an image texture has one");
  }
  // Has to pass before LoadPictures joins the name to the textures folder.
  if (t.kind == K::Image && !IsPlainPictureName(t.file)) {
    r.Fail("\"file\" must be a plain .png file name of the textures folder");
  }
  return t;
}

Sprite ParseSprite(const std::string& name, const json& j, const std::string& file) {
  Reader r(j, file + ": sprite \"" + name + "\"");
  Sprite s;
  s.name = name;
  using S = Sprite::Shape;
  r.Enum("shape", s.shape,
         {{"rect", S::Rect},
          {"roundedRect", S::RoundedRect},
          {"circle", S::Circle},
          {"ring", S::Ring},
          {"star", S::Star},
          {"heart", S::Heart},
          {"gradient", S::Gradient},
          {"texture", S::Texture}});
  r.Vec<2>("size", s.size);
  r.Vec<4>("color", s.color);
  r.Vec<4>("color2", s.color2);
  r.Float("radius", s.radius);
  r.Float("thickness", s.thickness);
  r.Int("points", s.points);
  r.Float("inner", s.inner);
  r.Bool("vertical", s.vertical);
  r.String("texture", s.texture);
  r.Float("pixelsPerUnit", s.pixelsPerUnit);
  r.Done();
  if (s.size.x <= 0 || s.size.y <= 0) r.Fail("\"size\" must be positive");
  // It is a divisor: a 100 pixel sprite at 100 pixels per unit is 1 unit wide, and zero would give
  // no usable size.
  if (s.pixelsPerUnit <= 0) r.Fail("\"pixelsPerUnit\" must be positive");
  // Only asks that a name is given. Whether that texture exists is checked in LibraryOf, once all
  // sections are read.
  if (s.shape == S::Texture && s.texture.empty()) r.Fail("a texture sprite needs \"texture\"");
  return s;
}

AudioClip ParseClip(const std::string& name, const json& j, const std::string& file) {
  Reader r(j, file + ": clip \"" + name + "\"");
  AudioClip c;
  c.name = name;
  using S = AudioClip::Synth;
  r.Enum("synth", c.synth,
         {{"pop", S::Pop},
          {"click", S::Click},
          {"whoosh", S::Whoosh},
          {"chime", S::Chime},
          {"squish", S::Squish},
          {"tone", S::Tone},
          {"noise", S::Noise},
          {"musicLoop", S::MusicLoop},
          {"softClick", S::SoftClick},
          {"rise", S::Rise},
          {"arpeggio", S::Arpeggio},
          {"burst", S::Burst},
          {"thud", S::Thud},
          {"bubbles", S::Bubbles}});
  r.Float("duration", c.duration);
  r.Float("frequency", c.frequency);
  r.Float("volume", c.volume);
  r.Float("tempo", c.tempo);
  if (const json* n = r.Get("notes")) {
    if (!n->is_array()) r.Fail("\"notes\" must be a list of integers");
    for (const json& e : *n) {
      if (!e.is_number_integer()) r.Fail("\"notes\" must be a list of integers");
      c.notes.push_back(e.get<int>());
    }
  }
  int seed = 0;
  r.Int("seed", seed);
  c.seed = static_cast<std::uint32_t>(seed);
  r.Done();
  // Written as "not greater than zero" so that a value that is not a number would be refused too.
  // 600 itself is allowed, 0 is not.
  if (!(c.duration > 0.0f) || c.duration > 600.0f)
    r.Fail("\"duration\" must be from 0 to 600 seconds");
  if (!(c.frequency > 0.0f)) r.Fail("\"frequency\" must be positive");
  return c;
}

MaterialDesc ParseMaterial(const std::string& name, const json& j, const std::string& file) {
  Reader r(j, file + ": material \"" + name + "\"");
  MaterialDesc m;
  m.name = name;
  r.String("shader", m.shader);
  // The property names inside a section are free, so `each` gets whatever the file lists. Done can
  // only vouch for the section names themselves.
  auto section = [&](const char* key, auto&& each) {
    if (const json* v = r.Get(key)) {
      if (!v->is_object()) r.Fail(std::string("\"") + key + "\" must be a JSON object");
      for (auto& [prop, value] : v->items()) each(prop, value);
    }
  };
  section("textures", [&](const std::string& p, const json& v) {
    if (!v.is_string() && !v.is_null()) r.Fail("texture \"" + p + "\" must be a texture name");
    // A null becomes an empty name, which stands for "no texture"; the name check in LibraryOf
    // passes over it.
    m.textures[p] = v.is_null() ? std::string() : v.get<std::string>();
  });
  section("colors",
          [&](const std::string& p, const json& v) { m.colors[p] = r.VecOf<4, glm::vec4>(v, p); });
  section("offsets",
          [&](const std::string& p, const json& v) { m.offsets[p] = r.VecOf<2, glm::vec2>(v, p); });
  section("scales",
          [&](const std::string& p, const json& v) { m.scales[p] = r.VecOf<2, glm::vec2>(v, p); });
  section("floats", [&](const std::string& p, const json& v) {
    if (!v.is_number()) r.Fail("float \"" + p + "\" must be a number");
    m.floats[p] = v.get<float>();
  });
  r.Done();
  return m;
}

// No key list at all gives an empty result, which Pose takes as "leave this property alone".
std::vector<AnimatorController::Key> ParseKeys(Reader& r, const char* key) {
  std::vector<AnimatorController::Key> keys;
  const json* v = r.Get(key);
  if (!v) return keys;
  if (!v->is_array()) r.Fail(std::string("\"") + key + "\" must be a list of {\"t\", \"value\"}");
  for (const json& k : *v) {
    Reader kr(k, r.where() + ": " + key);
    AnimatorController::Key out;
    kr.Float("t", out.t);
    // A key may leave out "t" and then sits at 0, but a missing value would silently pose the
    // object at zero.
    if (!k.contains("value")) kr.Fail("a key needs \"value\"");
    kr.Vec<3>("value", out.value);
    kr.Done();
    keys.push_back(out);
  }
  // Sample needs time order. The sort is stable, so two keys at one time keep their file order and
  // make a jump from the first value to the second.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.t < b.t; });
  return keys;
}

AnimatorController ParseAnimator(const std::string& name, const json& j, const std::string& file,
                                 const ComponentRegistry* registry) {
  Reader r(j, file + ": animator \"" + name + "\"");
  AnimatorController c;
  c.name = name;
  const json* states = r.Get("states");
  if (!states || !states->is_array() || states->empty())
    r.Fail("needs a non-empty \"states\" list");
  for (const json& s : *states) {
    // This reader only fetches the name, so that `named` can put it in every later message. Its
    // Done is not called, as it has seen just one key.
    Reader sr(s, r.where());
    AnimatorController::State st;
    sr.String("name", st.name);
    if (st.name.empty()) sr.Fail("a state needs a \"name\"");
    Reader named(s, r.where() + ": state \"" + st.name + "\"");
    // `named` keeps its own list of known keys, so it must ask for "name" again or its Done would
    // refuse that key.
    named.Get("name");
    named.Float("duration", st.duration);
    named.Bool("loop", st.loop);
    named.String("next", st.next);
    if (const json* ev = named.Get("events")) {
      if (!ev->is_array()) named.Fail("\"events\" must be a list");
      for (const json& e : *ev) {
        Reader er(e, named.where() + ": event");
        AnimatorController::Event out;
        er.Float("time", out.time);
        er.String("component", out.component);
        er.String("command", out.command);
        if (const json* a = er.Get("args")) {
          if (!a->is_array()) er.Fail("\"args\" must be a list");
          out.args = *a;
        }
        er.Done();
        if (out.command.empty()) er.Fail("an event needs a \"command\"");
        // Without a registry the commands go unchecked here, and a wrong one shows up only as a
        // warning when the event fires.
        if (registry) {
          bool found = false;
          for (const auto& [tn, type] : registry->types()) {
            // A named component limits the search to that type. With no name, the first registered
            // type that has the command decides which parameters the arguments are held against.
            if (!out.component.empty() && tn != out.component) continue;
            if (const CommandInfo* info = type->FindCommand(out.command)) {
              found = true;
              // The count must match before the loop below may index `params` by argument.
              if (info->params.size() != out.args.size()) {
                er.Fail("command \"" + out.command + "\" takes " +
                        std::to_string(info->params.size()) + " argument(s)");
              }
              for (std::size_t i = 0; i < out.args.size(); ++i) {
                if (!ArgFromJson(out.args[i], info->params[i])) {
                  er.Fail("command \"" + out.command + "\" argument " + std::to_string(i) +
                          ": expected " + ToString(info->params[i]));
                }
              }
              break;
            }
          }
          if (!found) er.Fail("no component type has a command \"" + out.command + "\"");
        }
        st.events.push_back(std::move(out));
      }
      // FireEvents walks the list front to back, so this order is the firing order; events at the
      // same time keep their file order.
      std::stable_sort(st.events.begin(), st.events.end(),
                       [](const auto& a, const auto& b) { return a.time < b.time; });
    }
    st.position = ParseKeys(named, "position");
    st.rotation = ParseKeys(named, "rotation");
    st.scale = ParseKeys(named, "scale");
    named.Done();
    // Animator::Advance uses up a step by taking off durations. A looping state of length zero
    // would take off nothing and spin until its guard ends the loop.
    if (!(st.duration > 0.0f)) named.Fail("\"duration\" must be positive");
    // Asked before the state is added, so only earlier states can match.
    if (c.StateIndex(st.name) >= 0) named.Fail("state listed twice");
    c.states.push_back(std::move(st));
  }
  if (const json* ts = r.Get("transitions")) {
    if (!ts->is_array()) r.Fail("\"transitions\" must be a list");
    for (const json& t : *ts) {
      Reader tr(t, r.where() + ": transition");
      AnimatorController::Transition out;
      tr.String("from", out.from);
      tr.String("to", out.to);
      tr.String("trigger", out.trigger);
      tr.Done();
      if (out.from != "*" && c.StateIndex(out.from) < 0) tr.Fail("no state \"" + out.from + "\"");
      // Advance enters this state's index without a check, so a target that does not exist has to
      // be refused here. All states are read by now, so a transition may name any of them.
      if (c.StateIndex(out.to) < 0) tr.Fail("no state \"" + out.to + "\"");
      if (out.trigger.empty()) tr.Fail("needs a \"trigger\"");
      c.transitions.push_back(std::move(out));
    }
  }
  r.Done();
  for (const auto& st : c.states) {
    // Checked after the loop over the states because "next" may name a state further down the
    // list.
    if (!st.next.empty() && c.StateIndex(st.next) < 0) {
      r.Fail("state \"" + st.name + "\": no next state \"" + st.next + "\"");
    }
  }
  return c;
}

// Fills one map of the library from one section. A missing section is no error and leaves the map
// empty; `parse` reports a bad asset by throwing.
template <class T, class F>
void Section(const json& root, const char* key, const std::string& file,
             std::map<std::string, T, std::less<>>& out, F&& parse) {
  auto it = root.find(key);
  if (it == root.end()) return;
  if (!it->is_object())
    throw AssetError{file + ": \"" + key + "\" must be a JSON object of named assets"};
  for (auto& [name, value] : it->items()) {
    if (name.empty()) throw AssetError{file + ": \"" + key + "\": an asset needs a name"};
    out.emplace(name, parse(name, value));
  }
}

// The library of an already parsed document (a file's, or the joined files of a root).
std::shared_ptr<AssetLibrary> LibraryOf(const json& root, const std::string& file,
                                        const ComponentRegistry* registry, std::string* error) {
  auto lib = std::make_shared<AssetLibrary>();
  try {
    // Everything that can throw AssetError stays inside this try block.
    if (!root.is_object()) throw AssetError{file + ": expected a JSON object of asset sections"};
    for (auto& [k, v] : root.items()) {
      (void)v;
      // Refused before anything is parsed, so a misspelt section cannot drop its assets unnoticed.
      if (k != "meshes" && k != "textures" && k != "sprites" && k != "materials" && k != "clips" &&
          k != "animators") {
        throw AssetError{file + ": unknown section \"" + k + "\""};
      }
    }
    Section(root, "meshes", file, lib->meshes,
            [&](const std::string& n, const json& j) { return ParseMesh(n, j, file); });
    Section(root, "textures", file, lib->textures,
            [&](const std::string& n, const json& j) { return ParseTexture(n, j, file); });
    Section(root, "sprites", file, lib->sprites,
            [&](const std::string& n, const json& j) { return ParseSprite(n, j, file); });
    Section(root, "materials", file, lib->materials,
            [&](const std::string& n, const json& j) { return ParseMaterial(n, j, file); });
    Section(root, "clips", file, lib->clips,
            [&](const std::string& n, const json& j) { return ParseClip(n, j, file); });
    Section(root, "animators", file, lib->animators, [&](const std::string& n, const json& j) {
      return ParseAnimator(n, j, file, registry);
    });
    // Names between assets.
    for (const auto& [n, s] : lib->sprites) {
      // Done after all sections are in, so that the order of assets and files does not matter.
      if (s.shape == Sprite::Shape::Texture && !lib->textures.count(s.texture)) {
        throw AssetError{file + ": sprite \"" + n + "\": no texture named \"" + s.texture + "\""};
      }
    }
    for (const auto& [n, m] : lib->materials) {
      for (const auto& [prop, tex] : m.textures) {
        if (!tex.empty() && !lib->textures.count(tex)) {
          throw AssetError{file + ": material \"" + n + "\": texture \"" + prop +
                           "\": no texture named \"" + tex + "\""};
        }
      }
    }
  } catch (const AssetError& e) {
    if (error) *error = e.text;
    return nullptr;
  } catch (const json::exception& e) {
    // The JSON library's own exceptions end as the same kind of one-message failure as a refused
    // asset.
    if (error) *error = file + ": " + e.what();
    return nullptr;
  }
  return lib;
}

}  // namespace

// Works on text alone: image textures get their picture in LoadRoot, so in a library made here
// their Pixels() is null. `file` serves only to name the source in messages.
std::shared_ptr<AssetLibrary> AssetLibrary::Parse(std::string_view text, const std::string& file,
                                                  const ComponentRegistry* registry,
                                                  std::string* error) {
  std::string why;
  std::optional<json> parsed = ParseJson(text, kMaxJsonDepth, &why);
  if (!parsed) {
    if (error) *error = file + ": " + why;
    return nullptr;
  }
  return LibraryOf(*parsed, file, registry, error);
}

std::shared_ptr<AssetLibrary> AssetLibrary::Load(const std::filesystem::path& path,
                                                 const std::string& file,
                                                 const ComponentRegistry* registry,
                                                 std::string* error) {
  // A file that does not exist gives an empty library; one that exists but cannot be read is an
  // error.
  if (!std::filesystem::exists(path)) return std::make_shared<AssetLibrary>();
  std::string why;
  std::optional<std::string> text = ReadInputFile(path, &why);
  if (!text) {
    if (error) *error = file + ": " + why;
    return nullptr;
  }
  return Parse(*text, file, registry, error);
}

namespace {

std::shared_ptr<AssetLibrary> JoinRoot(const std::filesystem::path& root,
                                       const ComponentRegistry* registry, std::string* error) {
  // Every area of the game keeps its own asset file, so the files are joined section by
  // section before the whole is checked (a material may name another file's texture). A name
  // given twice is an error naming both files, never a silent override.
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  if (fs::exists(root / "assets.json")) files.push_back(root / "assets.json");
  std::error_code ec;
  if (fs::is_directory(root / "assets", ec)) {
    std::vector<fs::path> part;
    for (const auto& entry : fs::directory_iterator(root / "assets", ec)) {
      // Only files directly in the folder count; subfolders are not searched.
      if (entry.is_regular_file() && entry.path().extension() == ".json") {
        part.push_back(entry.path());
      }
    }
    // A directory is listed in no particular order. Sorting makes the joining order, and with it
    // the file blamed for a name given twice, the same on every machine.
    std::sort(part.begin(), part.end());
    files.insert(files.end(), part.begin(), part.end());
  }
  const auto shown = [&](const fs::path& p) {
    // Paths in messages start at the root folder's own name: with the root /game/content, a part
    // shows as content/assets/ui.json.
    return p.lexically_relative(root.parent_path()).string();
  };
  // A lone file needs no joining, and its messages can name the file itself. After joining,
  // LibraryOf knows only one name for the whole.
  if (files.size() == 1) {
    return AssetLibrary::Load(files[0], shown(files[0]), registry, error);
  }
  json joined = json::object();
  std::map<std::string, std::string> owner;  // "section/name" -> file
  for (const auto& p : files) {
    const std::string file = shown(p);
    std::string why;
    std::optional<std::string> text = ReadInputFile(p, &why);
    std::optional<json> parsed;
    if (text) parsed = ParseJson(*text, kMaxJsonDepth, &why);
    if (!parsed) {
      if (error) *error = file + ": " + why;
      return nullptr;
    }
    json part = std::move(*parsed);
    if (!part.is_object()) {
      if (error) *error = file + ": expected a JSON object of asset sections";
      return nullptr;
    }
    for (auto& [section, entries] : part.items()) {
      if (!entries.is_object()) {
        if (error) *error = file + ": section \"" + section + "\": expected an object";
        return nullptr;
      }
      for (auto& [name, value] : entries.items()) {
        // The section is part of the key, so a texture and a sprite may share a name, as
        // "textures/apple" and "sprites/apple".
        const std::string key = section + "/" + name;
        if (auto it = owner.find(key); it != owner.end()) {
          if (error) {
            *error = file + ": " + section + " \"" + name + "\": already named in " + it->second;
          }
          return nullptr;
        }
        owner.emplace(key, file);
        // Creates the section in `joined` on its first entry. The values are parsed later, by
        // LibraryOf.
        joined[section][name] = value;
      }
    }
  }
  // With no files at all `joined` is an empty object, so the result is an empty library and not a
  // failure.
  const std::string where = files.empty() ? shown(root / "assets.json") : shown(root / "assets");
  return LibraryOf(joined, where, registry, error);
}

}  // namespace

std::shared_ptr<AssetLibrary> AssetLibrary::LoadRoot(const std::filesystem::path& root,
                                                     const ComponentRegistry* registry,
                                                     std::string* error) {
  auto lib = JoinRoot(root, registry, error);
  const std::string shown = (root / "assets").lexically_relative(root.parent_path()).string();
  // Runs last, so image files are read only for a library whose descriptions all passed. One bad
  // picture fails the whole load.
  if (lib && !LoadPictures(*lib, root / "textures", shown, error)) return nullptr;
  return lib;
}

// An unknown kind answers false, like an unknown name.
bool AssetLibrary::Has(std::string_view kind, std::string_view name) const {
  if (kind == asset_kind::kMesh) return meshes.find(name) != meshes.end();
  if (kind == asset_kind::kMaterial) return materials.find(name) != materials.end();
  if (kind == asset_kind::kTexture) return textures.find(name) != textures.end();
  if (kind == asset_kind::kSprite) return sprites.find(name) != sprites.end();
  if (kind == asset_kind::kClip) return clips.find(name) != clips.end();
  if (kind == asset_kind::kAnimator) return animators.find(name) != animators.end();
  return false;
}

// ---------------------------------------------------------------- per world

Assets& Assets::Of(World& world) {
  return world.Statics<Assets>();
}

void Assets::SetLibrary(std::shared_ptr<const AssetLibrary> library) {
  // Compared before the move below empties `library`. Setting the same library again changes
  // nothing. Meshes and materials already built stay in this world's maps and go on being found
  // first, while a pointer into the old library lasts only as long as something else holds it.
  if (library != library_) ++generation_;
  library_ = std::move(library);
}

// Called when a world's own asset takes a name for the first time. If the library has "apple",
// GetTexture gave the library's until now and gives the new one from here on, so the generation
// rises. A name the library lacks hides nothing.
void Assets::Hides(std::string_view kind, std::string_view name) {
  if (library_ && library_->Has(kind, name)) ++generation_;
}

namespace {

// The world's own assets win over the library's. `lib` may be null, and the result is null when
// neither has the name.
template <class T, class M>
const T* FindIn(const std::map<std::string, std::unique_ptr<T>, std::less<>>& added, const M* lib,
                std::string_view name) {
  if (auto it = added.find(name); it != added.end()) return it->second.get();
  if (lib) {
    if (auto it = lib->find(name); it != lib->end()) return &it->second;
  }
  return nullptr;
}

}  // namespace

// Answers without building anything, so a mesh or material still waiting for its first use counts
// as present.
bool Assets::Has(std::string_view kind, std::string_view name) const {
  if (library_ && library_->Has(kind, name)) return true;
  if (kind == asset_kind::kMesh) return meshes_.find(name) != meshes_.end();
  if (kind == asset_kind::kMaterial) return materials_.find(name) != materials_.end();
  if (kind == asset_kind::kTexture) return textures_.find(name) != textures_.end();
  if (kind == asset_kind::kSprite) return sprites_.find(name) != sprites_.end();
  if (kind == asset_kind::kClip) return clips_.find(name) != clips_.end();
  if (kind == asset_kind::kAnimator) return animators_.find(name) != animators_.end();
  return false;
}

const Mesh* Assets::GetMesh(std::string_view name) {
  // Holds both meshes added by code and those built earlier from the library, so a description is
  // turned into a mesh once per Assets.
  if (auto it = meshes_.find(name); it != meshes_.end()) return it->second.get();
  if (!library_) return nullptr;
  auto d = library_->meshes.find(name);
  if (d == library_->meshes.end()) return nullptr;
  auto made = std::make_unique<Mesh>(MakeMesh(d->second));
  const Mesh* out = made.get();
  meshes_.emplace(std::string(name), std::move(made));
  // Remembers the description under the mesh's address, where MeshAtSize looks for it. The address
  // stays good because the map owns the mesh through a pointer.
  mesh_levels_[out].desc = d->second;
  return out;
}

const Mesh* Assets::MeshAtSize(const Mesh* mesh, float pixels_per_unit) {
  auto it = mesh_levels_.find(mesh);
  // A mesh added by code has no description to rebuild it from, so it is used as it is at any
  // size.
  if (it == mesh_levels_.end()) return mesh;
  const int level = MeshDetailFor(it->second.desc, pixels_per_unit);
  if (level == 0) return mesh;
  // Level 0 is the mesh itself and has no slot, so level 1 sits in slot 0 and level 2 in slot 1.
  // Each is built when first asked for and then kept.
  std::unique_ptr<Mesh>& slot = it->second.coarser[static_cast<std::size_t>(level - 1)];
  if (!slot) {
    slot = std::make_unique<Mesh>(MakeMesh(MeshDetail(it->second.desc, level)));
  }
  return slot.get();
}

// The result is this world's own, changeable material. Later calls give the same object, so a
// change shows for everyone who uses that name here, and the library's description stays as it
// was.
Material* Assets::GetMaterial(std::string_view name) {
  if (auto it = materials_.find(name); it != materials_.end()) return it->second.get();
  if (!library_) return nullptr;
  auto d = library_->materials.find(name);
  if (d == library_->materials.end()) return nullptr;
  auto m = std::make_unique<Material>(std::string(name));
  const MaterialDesc& desc = d->second;
  m->SetShader(desc.shader);
  for (const auto& [p, v] : desc.textures) m->SetTexture(p, v);
  for (const auto& [p, v] : desc.colors) m->SetColor(p, v);
  for (const auto& [p, v] : desc.offsets) m->SetTextureOffset(p, v);
  for (const auto& [p, v] : desc.scales) m->SetTextureScale(p, v);
  for (const auto& [p, v] : desc.floats) m->SetFloat(p, v);
  Material* out = m.get();
  materials_.emplace(std::string(name), std::move(m));
  return out;
}

const Texture* Assets::GetTexture(std::string_view name) const {
  // No copy is made: the pointer leads either to this world's own texture or straight into the
  // shared library. Sprites, clips and animators below work alike.
  return FindIn(textures_, library_ ? &library_->textures : nullptr, name);
}
const Sprite* Assets::GetSprite(std::string_view name) const {
  return FindIn(sprites_, library_ ? &library_->sprites : nullptr, name);
}
const AudioClip* Assets::GetClip(std::string_view name) const {
  return FindIn(clips_, library_ ? &library_->clips : nullptr, name);
}
const AnimatorController* Assets::GetAnimator(std::string_view name) const {
  return FindIn(animators_, library_ ? &library_->animators : nullptr, name);
}

// The caller must cast to the type that belongs to `kind`: Material for a material, a const type
// for the others. Asking for a mesh or material may build it.
void* Assets::Find(std::string_view kind, std::string_view name) {
  // Through const void*: the caller casts back to the pointer its kind has.
  auto erased = [](const void* p) { return const_cast<void*>(p); };
  if (kind == asset_kind::kMesh) return erased(GetMesh(name));
  if (kind == asset_kind::kMaterial) return erased(GetMaterial(name));
  if (kind == asset_kind::kTexture) return erased(GetTexture(name));
  if (kind == asset_kind::kSprite) return erased(GetSprite(name));
  if (kind == asset_kind::kClip) return erased(GetClip(name));
  if (kind == asset_kind::kAnimator) return erased(GetAnimator(name));
  return nullptr;
}

// Tells an unknown clip (nullopt) from a known one.
std::optional<float> Assets::ClipDuration(std::string_view name) const {
  const AudioClip* c = GetClip(name);
  if (!c) return std::nullopt;
  return c->duration;
}

const Mesh& Assets::AddMesh(std::string name, Mesh mesh) {
  mesh.name = name;
  // Makes an empty slot for a new name, so a null slot below means the name was not in this
  // world's map yet.
  auto& slot = meshes_[name];
  if (slot) {
    // The coarser versions go with this entry, so pointers that MeshAtSize gave out for them end
    // here, while those to the mesh itself stay valid.
    mesh_levels_.erase(slot.get());  // no longer the described shape
    *slot = std::move(mesh);
  } else {
    slot = std::make_unique<Mesh>(std::move(mesh));
    // The library may describe this name without its mesh having been built yet; the new mesh then
    // takes its place.
    Hides(asset_kind::kMesh, name);
  }
  return *slot;
}

// An existing material comes back with its settings untouched. For a new name it starts from a
// bare Material, even if the library describes one; only GetMaterial applies a description.
Material& Assets::AddMaterial(std::string name) {
  auto& slot = materials_[name];
  if (!slot) {
    slot = std::make_unique<Material>(name);
    Hides(asset_kind::kMaterial, name);
  }
  return *slot;
}

const Texture& Assets::AddTexture(Texture t) {
  // The map copies the name as its key here, before `t` is moved from.
  auto& slot = textures_[t.name];
  // Refill in place: references made before keep pointing at the asset.
  if (slot) {
    *slot = std::move(t);
  } else {
    slot = std::make_unique<Texture>(std::move(t));
    // Reads the name from the slot, since `t` has given its contents away.
    Hides(asset_kind::kTexture, slot->name);
  }
  return *slot;
}

const Sprite& Assets::AddSprite(Sprite s) {
  auto& slot = sprites_[s.name];
  // Refill in place: references made before keep pointing at the asset.
  if (slot) {
    *slot = std::move(s);
  } else {
    // Each sprite has its own allocation, so adding further ones does not move it.
    slot = std::make_unique<Sprite>(std::move(s));
    Hides(asset_kind::kSprite, slot->name);
  }
  return *slot;
}

const AudioClip& Assets::AddClip(AudioClip c) {
  // Refilling a clip also changes what ClipDuration answers for its name from then on.
  auto& slot = clips_[c.name];
  // Refill in place: references made before keep pointing at the asset.
  if (slot) {
    *slot = std::move(c);
  } else {
    slot = std::make_unique<AudioClip>(std::move(c));
    Hides(asset_kind::kClip, slot->name);
  }
  return *slot;
}

const AnimatorController& Assets::AddAnimator(AnimatorController c) {
  // An Animator keeps its state as an index into `states`, and a refill does not reset it. Keep
  // the order and number of states when replacing a controller that is being played.
  auto& slot = animators_[c.name];
  // Refill in place: references made before keep pointing at the asset.
  if (slot) {
    *slot = std::move(c);
  } else {
    slot = std::make_unique<AnimatorController>(std::move(c));
    Hides(asset_kind::kAnimator, slot->name);
  }
  return *slot;
}

}  // namespace tb
