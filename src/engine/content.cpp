#include "engine/content.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <unordered_map>

#include "engine/assets.h"
#include "engine/compat.h"
#include "engine/field_codec.h"
#include "engine/input_file.h"
#include "engine/json_parse.h"
#include "engine/json_slices.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/scene_builder.h"

namespace tb {

namespace {

using nlohmann::json;

// Where an error is: file, object path, component, field.
struct Where {
  Where(const std::string& f, std::string o = {}, std::string c = {})
      : file(f), object(std::move(o)), component(std::move(c)) {}
  // Held by reference, so the file name must outlive the Where; the other parts are copies.
  const std::string& file;
  std::string object;
  std::string component;
  std::string field;

  // Leaves out the parts that are empty. With file a.json, object Root/Box and field depth set,
  // the text is: a.json: object "Root/Box": field "depth": followed by what went wrong.
  std::string Say(const std::string& what) const {
    std::string s = file;
    if (!object.empty()) s += ": object \"" + object + "\"";
    if (!component.empty()) s += ": component \"" + component + "\"";
    if (!field.empty()) s += ": field \"" + field + "\"";
    return s + ": " + what;
  }
};

// Not derived from std::exception, so a handler for that type does not catch it: ParseSceneFile
// and Content::Load each name it in a catch of its own.
struct ContentError {
  std::string text;
};

[[noreturn]] void Fail(const Where& w, const std::string& what) {
  throw ContentError{w.Say(what)};
}

// How deep a scene's objects and a field's value may nest: far more than any scene needs,
// and little enough that walking them never strains the stack.
constexpr int kMaxObjectDepth = 64;
constexpr int kMaxValueDepth = 64;

// On a false answer `out` may already hold the first one or two numbers; the callers here give up
// on the whole file then.
bool Vec3(const json& j, glm::vec3& out) {
  if (!j.is_array() || j.size() != 3) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!IsFloatNumber(j[i])) return false;
    out[static_cast<int>(i)] = j[i].get<float>();
  }
  return true;
}

// Where a sliced read (Content::SlicedRead) leaves an object's children for later slices:
// the list, the object, its path and the children's depth.
using ChildrenLater = std::function<void(const json&, ObjectDesc&, const std::string&, int)>;

// First pass: the objects' shape, without field values checked. The children are read at
// once, or handed to `later`.
ObjectDesc ParseObject(const json& j, const std::string& file, const std::string& parent_path,
                       const ComponentRegistry& registry, int depth = 1,
                       const ChildrenLater* later = nullptr) {
  Where w{file, parent_path};
  if (!j.is_object()) Fail(w, "an object must be a JSON object");
  if (depth > kMaxObjectDepth) {
    Fail(w, "objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels");
  }
  ObjectDesc d;
  if (!j.contains("name") || !j["name"].is_string()) Fail(w, "an object needs a \"name\" string");
  d.name = j["name"].get<std::string>();
  w.object = parent_path.empty() ? d.name : parent_path + "/" + d.name;
  for (auto& [key, v] : j.items()) {
    if (key == "name") continue;
    if (key == "id") {
      if (!v.is_string()) Fail(w, "\"id\" must be a string");
      d.id = v.get<std::string>();
    } else if (key == "tag") {
      if (!v.is_string()) Fail(w, "\"tag\" must be a string");
      d.tag = v.get<std::string>();
    } else if (key == "layer") {
      if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 31) {
        Fail(w, "\"layer\" must be an integer from 0 to 31");
      }
      d.layer = v.get<int>();
    } else if (key == "active") {
      if (!v.is_boolean()) Fail(w, "\"active\" must be true or false");
      d.active = v.get<bool>();
    } else if (key == "position") {
      if (!Vec3(v, d.position)) Fail(w, "\"position\" must be an array of 3 numbers");
    } else if (key == "rotation") {
      if (!Vec3(v, d.rotation)) Fail(w, "\"rotation\" must be an array of 3 numbers");
      d.rotation_quat = QuatFromEuler(d.rotation);
    } else if (key == "scale") {
      if (!Vec3(v, d.scale)) Fail(w, "\"scale\" must be an array of 3 numbers");
    } else if (key == "components") {
      if (!v.is_array()) Fail(w, "\"components\" must be a list");
      for (const json& c : v) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
          Fail(w, "a component needs a \"type\" string");
        }
        const std::string type = c["type"].get<std::string>();
        Where cw = w;
        cw.component = type;
        ComponentDesc cd;
        cd.type = registry.Find(type);
        if (!cd.type) Fail(cw, "unknown component type \"" + type + "\"");
        for (auto& [ck, cv] : c.items()) {
          if (ck == "type") continue;
          if (ck == "enabled") {
            if (!cv.is_boolean()) Fail(cw, "\"enabled\" must be true or false");
            cd.enabled = cv.get<bool>();
          } else if (ck == "fields") {
            if (!cv.is_object()) Fail(cw, "\"fields\" must be a JSON object");
            for (auto& [field, value] : cv.items()) {
              if (JsonDepth(value) > kMaxValueDepth) {
                Where fw = cw;
                fw.field = field;
                Fail(fw, "value nested deeper than " + std::to_string(kMaxValueDepth) + " levels");
              }
            }
            cd.fields = cv;
          } else {
            Fail(cw, "unknown key \"" + ck + "\" (expected type, enabled, fields)");
          }
        }
        d.components.push_back(std::move(cd));
      }
    } else if (key == "children") {
      if (!v.is_array()) Fail(w, "\"children\" must be a list");
      if (later) {
        (*later)(v, d, w.object, depth + 1);
        continue;
      }
      for (const json& c : v) {
        d.children.push_back(ParseObject(c, file, w.object, registry, depth + 1));
      }
    } else {
      Fail(w, "unknown key \"" + key + "\"");
    }
  }
  return d;
}

}  // namespace

// Named, not file-local: a sliced read (Content::SlicedRead) keeps them between slices.
namespace scene_read {

// Every object of a file, with its path, for reference lookups.
struct Index {
  struct Entry {
    ObjectDesc* desc;
    std::string path;
  };
  std::vector<Entry> all;
  std::unordered_map<std::string, std::size_t> by_id;
  std::unordered_map<std::string, std::vector<std::size_t>> by_name;

  void Add(ObjectDesc& d, const std::string& parent, const std::string& file) {
    const std::string path = AddOne(d, parent, file);
    for (auto& c : d.children) Add(c, path, file);
  }

  // The object without its children; answers its path.
  std::string AddOne(ObjectDesc& d, const std::string& parent, const std::string& file) {
    std::string path = parent.empty() ? d.name : parent + "/" + d.name;
    const std::size_t i = all.size();
    all.push_back({&d, path});
    if (!d.id.empty()) {
      if (!by_id.emplace(d.id, i).second) {
        throw ContentError{Where{file, path}.Say("duplicate id \"" + d.id + "\"")};
      }
    }
    by_name[d.name].push_back(i);
    return path;
  }

  // The index of the referenced object, or an error text.
  std::variant<std::size_t, std::string> Lookup(std::string_view ref) const {
    const std::string key(ref);
    // Ids are tried before names. If one object has the id "door" and two others are named "door",
    // the reference "door" is not ambiguous: it means the one with the id.
    if (auto it = by_id.find(key); it != by_id.end()) return it->second;
    auto it = by_name.find(key);
    if (it == by_name.end()) return "dangling reference: no object \"" + key + "\" in this file";
    if (it->second.size() > 1) {
      return "ambiguous reference: " + std::to_string(it->second.size()) + " objects are named \"" +
             key + "\"; give the target an \"id\"";
    }
    return it->second.front();
  }
};

// Checks the fields of the file's objects, an object at a time (Entry).
class Checking {
 public:
  Checking(const Index& index, const std::string& file, const ComponentRegistry& registry,
           const std::function<bool(std::string_view)>& has_template,
           const std::function<bool(std::string_view, std::string_view)>& has_asset)
      : file_(file) {
    ctx_.registry = &registry;
    ctx_.prototype = [&registry](std::string_view type) -> const Component* {
      const ComponentType* t = registry.Find(type);
      return t ? t->prototype.get() : nullptr;
    };
    ctx_.lookup =
        [&index](std::string_view ref) -> std::variant<std::vector<std::string>, std::string> {
      auto found = index.Lookup(ref);
      if (auto* err = std::get_if<std::string>(&found)) return *err;
      std::vector<std::string> types;
      for (const auto& c : index.all[std::get<std::size_t>(found)].desc->components) {
        types.push_back(c.type->name);
      }
      return types;
    };
    ctx_.has_template = has_template;
    ctx_.has_asset = has_asset;
  }

  void Entry(const Index::Entry& e) const {
    for (const auto& c : e.desc->components) {
      Where w{file_, e.path, c.type->name};
      for (auto& [name, value] : c.fields.items()) {
        w.field = name;
        const FieldInfo* f = c.type->FindField(name);
        if (!f) Fail(w, "unknown field");
        if (auto err = f->check(value, ctx_))
          Fail(w, "wrong type or value: " + *err + " (" + f->type_name + ")");
      }
    }
  }

 private:
  const std::string& file_;
  CheckContext ctx_;
};

// Does once, at read time, the work every copy would repeat: fields in table order and
// decoded, references turned into places in the depth-first order the objects are built in,
// assets and tags into slots, and the counts a build makes room for.
struct Preparing {
  // These references are borrowed from Prepare, which makes a Preparing for a single call; it must
  // not outlive them.
  const DecodeContext& ctx;
  SceneDesc& scene;
  ValueStore& values;
  std::map<std::string, std::size_t, std::less<>> tag_slots;
  // Decoded values by field and JSON value: within one file a value decodes the same
  // wherever it is given (references name the same places), so equal ones are made once.
  struct Given {
    // Both are plain addresses. The JSON values live in the `fields` of the scene's components,
    // which have to stay where they are while `decoded` is in use.
    const FieldInfo* field;
    const json* value;
  };
  struct GivenHash {
    // Hashes the JSON value rather than its address, so equal values at different places meet. The
    // hash may be coarser than Same, but two values that Same accepts must hash alike.
    std::size_t operator()(const Given& g) const {
      return std::hash<json>{}(*g.value) * 31 + std::hash<const void*>{}(g.field);
    }
  };
  struct GivenEqual {
    bool operator()(const Given& a, const Given& b) const {
      return a.field == b.field && Same(*a.value, *b.value);
    }
  };
  // Equal to the letter: JSON's own == takes 1 for 1.0 and -0.0 for 0.0, which a field may
  // well tell apart.
  static bool Same(const json& a, const json& b) {
    // Tells 1 from 1.0, as the parser gives them different number types.
    if (a.type() != b.type()) return false;
    if (a.is_number_float()) {
      const double x = a.get<double>(), y = b.get<double>();
      // The sign bit is compared on top, since 0.0 == -0.0 is true.
      return x == y && std::signbit(x) == std::signbit(y);
    }
    if (a.is_array()) {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!Same(a[i], b[i])) return false;
      }
      return true;
    }
    if (a.is_object()) {
      if (a.size() != b.size()) return false;
      // JSON objects keep their keys sorted, so walking both in step pairs equal keys whatever
      // their order in the file.
      for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i.key() != j.key() || !Same(*i, *j)) return false;
      }
      return true;
    }
    return a == b;
  }
  std::unordered_map<Given, const void*, GivenHash, GivenEqual> decoded;

  const void* Decode(const FieldInfo& f, const json& value) {
    // The empty entry goes in first, so a single lookup both finds an earlier result and makes
    // room for a new one. The map holds just the pointers; decode is given `values` to put the
    // results in.
    auto [it, added] = decoded.emplace(Given{&f, &value}, nullptr);
    if (added) it->second = f.decode(value, ctx, values);
    return it->second;
  }

  // One object, without its children: called for each in the depth-first order of the file.
  void Object(ObjectDesc& o) {
    auto [tag, added] = tag_slots.emplace(o.tag, scene.tags.size());
    if (added) scene.tags.emplace_back(o.tag, 0);
    o.tag_slot = tag->second;
    ++scene.tags[o.tag_slot].second;
    scene.component_count += o.components.size();
    for (ComponentDesc& c : o.components) {
      c.first_set = scene.sets.size();
      for (const FieldInfo& f : c.type->fields) {
        auto it = c.fields.find(f.name);
        if (it != c.fields.end()) scene.sets.push_back({&f, Decode(f, *it)});
      }
      c.set_count = scene.sets.size() - c.first_set;
    }
  }
};

// The read-time work for a whole file: begun on construction, then each object of the index
// in its order (Object), then Finish.
class Preparer {
 public:
  Preparer(SceneDesc& scene, const Index& index, const ComponentRegistry& registry)
      : scene_(scene), values_(std::make_shared<ValueStore>()) {
    scene.refs.clear();
    for (const auto& [id, i] : index.by_id) scene.refs.emplace(id, i);
    for (const auto& [name, places] : index.by_name) {
      if (places.size() == 1) scene.refs.emplace(name, places.front());  // an id wins
    }
    scene.object_count = index.all.size();
    scene.component_count = 0;
    scene.tags.clear();
    scene.sets.clear();
    ctx_.registry = &registry;
    ctx_.place = [&scene](std::string_view ref) {
      auto it = scene.refs.find(ref);
      return it != scene.refs.end() ? it->second : kNoPlace;
    };
    ctx_.prototypes = [&index](std::size_t place) {
      std::vector<const Component*> out;
      if (place >= index.all.size()) return out;
      for (const auto& c : index.all[place].desc->components) {
        out.push_back(c.type->prototype.get());
      }
      return out;
    };
    ctx_.asset_slot = [this](std::string_view kind, std::string_view name) {
      std::string key;
      key.reserve(kind.size() + 1 + name.size());
      key.append(kind).push_back('\0');
      key.append(name);
      return asset_slots_.emplace(std::move(key), asset_slots_.size()).first->second;
    };
  }
  Preparer(const Preparer&) = delete;
  Preparer& operator=(const Preparer&) = delete;

  void Object(ObjectDesc& o) { preparing_.Object(o); }

  void Finish() {
    scene_.values = std::move(values_);
    scene_.assets.assign(asset_slots_.size(), {});
    for (const auto& [key, slot] : asset_slots_) {
      const std::size_t nul = key.find('\0');
      scene_.assets[slot] = {key.substr(0, nul), key.substr(nul + 1)};
    }
  }

 private:
  SceneDesc& scene_;
  std::map<std::string, std::size_t, std::less<>> asset_slots_;  // by kind, a NUL, the name
  DecodeContext ctx_;
  std::shared_ptr<ValueStore> values_;
  Preparing preparing_{ctx_, scene_, *values_, {}, {}};
};

}  // namespace scene_read

namespace {

using scene_read::Checking;
using scene_read::Index;
using scene_read::Preparer;

std::string ReadFile(const std::filesystem::path& p, bool* ok) {
  // An unreadable file and an empty one both give an empty string; `ok` tells them apart.
  std::optional<std::string> text = ReadInputFile(p, nullptr);
  *ok = text.has_value();
  return text ? std::move(*text) : std::string();
}

json ParseJson(std::string_view text, const std::string& file) {
  std::string error;
  // The tb:: is needed: without it the name would mean this function, which takes other arguments.
  std::optional<json> j = tb::ParseJson(text, kMaxJsonDepth, &error);
  if (!j) throw ContentError{file + ": " + error};
  return std::move(*j);
}

// Allows 1 to 127 characters. Scene names become file names under "scenes", so dots and slashes
// are refused and a name cannot lead out of that folder. The character is taken as unsigned
// because isalnum is undefined for negative values.
bool PlainName(std::string_view n) {
  return !n.empty() && n.size() < 128 && std::all_of(n.begin(), n.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-';
  });
}

}  // namespace

std::optional<SceneDesc> ParseSceneFile(std::string_view text, const std::string& file,
                                        const ComponentRegistry& registry,
                                        const std::function<bool(std::string_view)>& has_template,
                                        std::string* error) {
  // Goes on with an empty has_asset function, for callers that have no assets to check against.
  return ParseSceneFile(text, file, registry, has_template, nullptr, error);
}

std::optional<SceneDesc> ParseSceneFile(
    std::string_view text, const std::string& file, const ComponentRegistry& registry,
    const std::function<bool(std::string_view)>& has_template,
    const std::function<bool(std::string_view kind, std::string_view name)>& has_asset,
    std::string* error) {
  try {
    const json j = ParseJson(text, file);
    Where w{file};
    if (!j.is_object()) Fail(w, "expected a JSON object with \"objects\"");
    for (auto& [k, v] : j.items()) {
      (void)v;
      if (k != "objects") Fail(w, "unknown key \"" + k + "\"");
    }
    if (!j.contains("objects") || !j["objects"].is_array()) Fail(w, "\"objects\" must be a list");
    SceneDesc scene;
    scene.file = file;
    for (const json& o : j["objects"]) scene.objects.push_back(ParseObject(o, file, "", registry));
    Index index;
    for (auto& o : scene.objects) index.Add(o, "", file);
    const Checking checking(index, file, registry, has_template, has_asset);
    for (const auto& e : index.all) checking.Entry(e);
    Preparer preparer(scene, index, registry);
    for (const auto& e : index.all) preparer.Object(*e.desc);
    preparer.Finish();
    return scene;
  } catch (const ContentError& e) {
    if (error) *error = OneLine(e.text);
  } catch (const json::exception& e) {
    // A value of a checked shape should never throw; keep the loader total anyway.
    if (error) *error = OneLine(file + ": " + e.what());
  }
  return std::nullopt;
}

std::unique_ptr<Content> Content::Load(const std::filesystem::path& root,
                                       const ComponentRegistry& registry, std::string* error) {
  auto content = std::make_unique<Content>();
  content->root_ = root;
  content->registry_ = &registry;
  try {
    // Assets first: scene fields that name assets are checked against them.
    {
      std::string err;
      content->assets_ = AssetLibrary::LoadRoot(root, &registry, &err);
      if (!content->assets_) throw ContentError{err};
    }
    const std::string build_file = (root / "build.json").string();
    bool ok = false;
    const std::string text = ReadFile(root / "build.json", &ok);
    if (!ok) throw ContentError{build_file + ": cannot read the scene list"};
    const json j = ParseJson(text, build_file);
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
      throw ContentError{build_file + ": expected {\"scenes\": [names]}"};
    }
    for (const json& n : j["scenes"]) {
      if (!n.is_string() || !PlainName(n.get<std::string>())) {
        throw ContentError{build_file + ": a scene name must be letters, digits, '_' or '-'"};
      }
      if (std::find(content->names_.begin(), content->names_.end(), n.get<std::string>()) !=
          content->names_.end()) {
        throw ContentError{build_file + ": scene \"" + n.get<std::string>() + "\" listed twice"};
      }
      content->names_.push_back(n.get<std::string>());
    }
    content->scenes_ = std::vector<SceneSlot>(content->names_.size());
    if (j.contains("buttonClick")) {
      const json& c = j["buttonClick"];
      if (!c.is_object() || !c.contains("clip") || !c["clip"].is_string() ||
          (c.contains("volume") && !c["volume"].is_number())) {
        throw ContentError{build_file +
                           ": buttonClick: expected {\"clip\": name, \"volume\": number}"};
      }
      const std::string clip = c["clip"].get<std::string>();
      if (!content->assets_->Has(asset_kind::kClip, clip)) {
        throw ContentError{build_file + ": buttonClick: no clip \"" + clip + "\" in the assets"};
      }
      content->button_click_ = {clip, std::clamp(c.value("volume", 1.0f), 0.0f, 1.0f)};
    }
    content->build_ = j;
    if (j.contains("collector")) {
      const json& c = j["collector"];
      const auto text_or_absent = [&c](const char* key) {
        return !c.contains(key) || c[key].is_string();
      };
      if (!c.is_object() || !text_or_absent("url") || !text_or_absent("appKey") ||
          (c.contains("children") && !c["children"].is_boolean())) {
        throw ContentError{build_file +
                           ": collector: expected {\"url\": text, \"appKey\": text, "
                           "\"children\": true or false}"};
      }
      content->collector_ = {c.value("url", std::string()), c.value("appKey", std::string()),
                             c.value("children", false)};
    }
    // Templates: every file of the folder, by file name. Only the names now, so templates
    // and scenes may name each other; the files are read when first needed.
    const auto tdir = root / "templates";
    if (std::filesystem::is_directory(tdir)) {
      for (const auto& e : std::filesystem::directory_iterator(tdir)) {
        if (e.path().extension() != ".json") continue;
        content->templates_[e.path().stem().string()].path = e.path();
      }
    }
  } catch (const ContentError& e) {
    if (error) *error = OneLine(e.text);
    return nullptr;
  } catch (const std::exception& e) {
    if (error) *error = OneLine(root.string() + ": " + e.what());
    return nullptr;
  }
  return content;
}

const nlohmann::json* Content::BuildSetting(std::string_view key) const {
  auto it = build_.find(std::string(key));
  return it == build_.end() ? nullptr : &*it;
}

Content::~Content() {
  // Reads ahead use this object: let them finish first.
  for (auto& slot : scenes_) {
    if (slot.ahead.valid()) slot.ahead.wait();
  }
}

// A scene file read and checked on this thread a slice at a time, for builds without
// threads: ParseFile's steps, each cut into slices (the JSON text a piece at a time, then
// the objects' shapes, index, checks and read-time work an object at a time, then the
// templates the file names). Whatever it finds wrong sends it back to ParseFile for the
// whole file, so that a broken file is reported exactly as at its load.
class Content::SlicedRead {
 public:
  SlicedRead(Content& content, std::filesystem::path path)
      : content_(content),
        path_(std::move(path)),
        file_(path_.lexically_relative(content.root_.parent_path()).string()) {}

  // One slice of about `bytes`; answers whether the read is done.
  bool Step(std::size_t bytes) {
    try {
      switch (stage_) {
        case Stage::kRead:
          return Read();
        case Stage::kJson:
          if (json_->Step(bytes)) Frame();
          return stage_ == Stage::kDone;
        case Stage::kShape:
          for (std::size_t spent = 0; !shapes_.empty() && spent < bytes;
               spent += kSliceObjectBytes) {
            const Shape next = std::move(shapes_.back());
            shapes_.pop_back();
            *next.desc = ParseObject(*next.value, file_, next.parent, *content_.registry_,
                                     next.depth, &later_);
          }
          if (shapes_.empty()) {
            value_.reset();  // the fields were copied out
            for (auto it = scene_.objects.rbegin(); it != scene_.objects.rend(); ++it) {
              indexing_.push_back({&*it, std::string()});
            }
            stage_ = Stage::kIndex;
          }
          return false;
        case Stage::kIndex:
          // Depth-first, as Index::Add: the places references name.
          for (std::size_t spent = 0; !indexing_.empty() && spent < bytes;
               spent += kSliceObjectBytes) {
            auto [desc, parent] = std::move(indexing_.back());
            indexing_.pop_back();
            const std::string path = index_.AddOne(*desc, parent, file_);
            for (auto it = desc->children.rbegin(); it != desc->children.rend(); ++it) {
              indexing_.push_back({&*it, path});
            }
          }
          if (indexing_.empty()) {
            checking_.emplace(index_, file_, *content_.registry_, has_template_, has_asset_);
            stage_ = Stage::kCheck;
          }
          return false;
        case Stage::kCheck:
          for (std::size_t spent = 0; next_ < index_.all.size() && spent < bytes; ++next_) {
            checking_->Entry(index_.all[next_]);
            spent += kSliceObjectBytes;
          }
          if (next_ == index_.all.size()) {
            preparer_.emplace(scene_, index_, *content_.registry_);
            next_ = 0;
            stage_ = Stage::kPrepare;
          }
          return false;
        case Stage::kPrepare:
          for (std::size_t spent = 0; next_ < index_.all.size() && spent < bytes; ++next_) {
            preparer_->Object(*index_.all[next_].desc);
            spent += kSliceObjectBytes;
          }
          if (next_ == index_.all.size()) {
            preparer_->Finish();
            stage_ = Stage::kTemplates;
          }
          return false;
        case Stage::kTemplates:
          // A file is only as good as the templates it copies, as in ParseFile: a template a
          // slice.
          if (!named_.empty()) {
            const Parsed* t = content_.TemplateParse(*named_.begin());
            named_.erase(named_.begin());
            if (t && !t->desc) return Whole();
            if (!named_.empty()) return false;
          }
          out_.desc = std::move(scene_);
          stage_ = Stage::kDone;
          return true;
        case Stage::kDone:
          return true;
      }
    } catch (const ContentError&) {
      return Whole();
    } catch (const json::exception&) {
      return Whole();
    }
    return true;
  }

  Parsed Take() { return std::move(out_); }

 private:
  enum class Stage { kRead, kJson, kShape, kIndex, kCheck, kPrepare, kTemplates, kDone };
  // An object whose shape is still to read: its JSON, where it goes, its parent's path and
  // its depth.
  struct Shape {
    const json* value;
    ObjectDesc* desc;
    std::string parent;
    int depth;
  };

  bool Read() {
    bool ok = false;
    text_ = ReadFile(path_, &ok);
    if (!ok) return Whole();
    json_.emplace(text_, kMaxJsonDepth);
    stage_ = Stage::kJson;
    return false;
  }

  // The file's own frame, as ParseSceneFile reads it; its objects go to the shape slices.
  void Frame() {
    value_ = json_->Take(nullptr);
    json_.reset();
    text_ = std::string();
    if (!value_ || !value_->is_object() || value_->size() != 1 || !value_->contains("objects") ||
        !(*value_)["objects"].is_array()) {
      Whole();
      return;
    }
    const json& objects = (*value_)["objects"];
    scene_.file = file_;
    scene_.objects.resize(objects.size());
    for (std::size_t i = objects.size(); i-- > 0;) {
      shapes_.push_back({&objects[i], &scene_.objects[i], std::string(), 1});
    }
    // The children's places are fixed once made room for: their descriptions are moved in.
    later_ = [this](const json& list, ObjectDesc& d, const std::string& path, int depth) {
      d.children.resize(list.size());
      for (std::size_t i = list.size(); i-- > 0;) {
        shapes_.push_back({&list[i], &d.children[i], path, depth});
      }
    };
    const AssetLibrary* lib = content_.assets_.get();
    has_asset_ = [lib](std::string_view kind, std::string_view name) {
      return lib->Has(kind, name);
    };
    has_template_ = [this](std::string_view n) {
      if (content_.templates_.find(n) == content_.templates_.end()) return false;
      named_.emplace(n);
      return true;
    };
    stage_ = Stage::kShape;
  }

  bool Whole() {
    out_ = content_.ParseFile(path_, false);
    stage_ = Stage::kDone;
    return true;
  }

  Content& content_;
  const std::filesystem::path path_;
  const std::string file_;
  Stage stage_ = Stage::kRead;
  std::string text_;
  std::optional<JsonSlices> json_;  // reads text_
  std::optional<json> value_;       // the file's JSON, until the shapes are read
  SceneDesc scene_;
  std::vector<Shape> shapes_;
  ChildrenLater later_;
  std::vector<std::pair<ObjectDesc*, std::string>> indexing_;  // objects to index, parent path
  Index index_;                                                // points into scene_
  std::set<std::string, std::less<>> named_;
  std::function<bool(std::string_view)> has_template_;
  std::function<bool(std::string_view, std::string_view)> has_asset_;
  std::optional<Checking> checking_;
  std::optional<Preparer> preparer_;
  std::size_t next_ = 0;  // the next object of index_ to check or prepare
  Parsed out_;
};

Content::SceneSlot::SceneSlot() = default;
Content::SceneSlot::SceneSlot(SceneSlot&&) noexcept = default;
Content::SceneSlot::~SceneSlot() = default;

bool Content::ReadSlice(SceneSlot& slot, std::size_t bytes) {
  if (!slot.sliced->Step(bytes)) return false;
  slot.parsed = slot.sliced->Take();
  slot.sliced.reset();
  return true;
}

// Runs on the calling thread or on the one started by ReadAhead, so it hands its result back
// instead of writing to a scene slot. Failures are returned in `error`, with `desc` left empty.
Content::Parsed Content::ParseFile(const std::filesystem::path& path, bool is_template) {
  Parsed out;
  // Errors name the file from the root folder on: with root data/game, the file
  // data/game/scenes/a.json is reported as game/scenes/a.json.
  const std::string file = path.lexically_relative(root_.parent_path()).string();
  bool ok = false;
  const std::string body = ReadFile(path, &ok);
  if (!ok) {
    out.error = OneLine(file + (is_template ? ": cannot read" : ": cannot read the scene file"));
    return out;
  }
  const AssetLibrary* lib = assets_.get();
  auto has_asset = [lib](std::string_view kind, std::string_view name) {
    return lib->Has(kind, name);
  };
  std::set<std::string, std::less<>> named;
  auto has_template = [this, &named](std::string_view n) {
    if (templates_.find(n) == templates_.end()) return false;
    // The check doubles as a collector: the templates that the file's fields ask about are noted
    // here and read below.
    named.emplace(n);
    return true;
  };
  out.desc = ParseSceneFile(body, file, *registry_, has_template, has_asset, &out.error);
  if (!out.desc) return out;
  // A file is only as good as the templates it copies: read them now too, so that building
  // it never stops to read one, and a broken one is reported with the file that needs it.
  for (const auto& name : named) {
    const Parsed* t = TemplateParse(name);
    // Null here means that this thread is already reading that template further up, so there is no
    // result to judge yet.
    if (t && !t->desc) {
      out.desc.reset();
      out.error = t->error;
      break;
    }
  }
  return out;
}

// Gives the kept result of reading a template, or null if there is none of that name or its read
// is under way on this thread. A result with an empty `desc` is a broken file, and is kept as
// well, so it is not read again.
const Content::Parsed* Content::TemplateParse(std::string_view name) {
  auto it = templates_.find(name);
  if (it == templates_.end()) return nullptr;
  TemplateSlot& slot = it->second;
  // One read at a time, held to its end, so a second asker waits for the answer instead of
  // reading the file again.
  std::lock_guard lock(templates_mutex_);
  if (slot.parsed) return &*slot.parsed;
  // Templates that copy each other: the outer read is under way on this thread and will
  // give the answer; the inner one does not wait for it.
  thread_local std::set<const TemplateSlot*> reading;
  // If A copies B and B copies A, reading A reads B, which asks for A again. The insert then finds
  // A already in the set and answers null, and the recursion ends.
  if (!reading.insert(&slot).second) return nullptr;
  Parsed parsed = ParseFile(slot.path, true);
  reading.erase(&slot);
  // Written once and never replaced here, so the pointer handed out stays good after the lock is
  // released.
  slot.parsed = std::move(parsed);
  return &*slot.parsed;
}

Content::SceneSlot& Content::Ready(std::size_t position) {
  SceneSlot& slot = scenes_[position];
  if (slot.parsed) return slot;
  if (slot.ahead.valid()) {
    slot.parsed = slot.ahead.get();
  } else if (slot.sliced) {
    while (!ReadSlice(slot, std::numeric_limits<std::size_t>::max())) {
    }
  } else {
    slot.parsed = ParseFile(root_ / "scenes" / (names_[position] + ".json"), false);
  }
  return slot;
}

// Reads the scene without building anything, and tells whether it could be built. The error is the
// one kept with the parse, so asking again gives the same answer.
bool Content::Prepare(int position, std::string* error) {
  if (position < 0 || static_cast<std::size_t>(position) >= scenes_.size()) {
    if (error) *error = "no scene at position " + std::to_string(position) + " of the scene list";
    return false;
  }
  const Parsed& p = *Ready(static_cast<std::size_t>(position)).parsed;
  if (!p.desc && error) *error = p.error;
  return p.desc.has_value();
}

void Content::SetArriving(std::vector<std::string> files) {
  arriving_.clear();
  for (auto& f : files) arriving_.insert(std::move(f));
}

void Content::FileArrived(std::string_view file) {
  if (auto it = arriving_.find(file); it != arriving_.end()) arriving_.erase(it);
}

bool Content::Arrived(int position) const {
  if (arriving_.empty()) return true;
  if (position < 0 || static_cast<std::size_t>(position) >= names_.size()) return true;
  if (arriving_.contains("scenes/" + names_[static_cast<std::size_t>(position)] + ".json")) {
    return false;
  }
  // A template the scene may copy: every one is read with the file that names it.
  const auto templates = arriving_.lower_bound(std::string_view("templates/"));
  return templates == arriving_.end() || !templates->starts_with("templates/");
}

void Content::ReadAhead(int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= scenes_.size()) return;
  SceneSlot& slot = scenes_[static_cast<std::size_t>(position)];
  if (slot.parsed || slot.ahead.valid() || slot.sliced) return;
  // Not here yet: BuildAhead starts the read once it is.
  slot.read_when_arrived = !Arrived(position);
  if (slot.read_when_arrived) return;
  const std::filesystem::path path =
      root_ / "scenes" / (names_[static_cast<std::size_t>(position)] + ".json");
  if (threads_) {
    slot.ahead = std::async(std::launch::async, [this, path] { return ParseFile(path, false); });
  } else {
    // Read in the frames that give the scene a slice of its build ahead (BuildAhead).
    slot.sliced = std::make_unique<SlicedRead>(*this, path);
  }
}

bool Content::ReadingAhead(int position) const {
  if (position < 0 || static_cast<std::size_t>(position) >= scenes_.size()) return false;
  const SceneSlot& slot = scenes_[static_cast<std::size_t>(position)];
  if (slot.sliced) return true;
  return slot.ahead.valid() &&
         slot.ahead.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

const SceneDesc* Content::Scene(std::string_view name, std::string* error) {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] != name) continue;
    // A broken scene gives null with the parse's own error, while a name not in the list gets the
    // message below.
    const Parsed& p = *Ready(i).parsed;
    if (!p.desc && error) *error = p.error;
    return p.desc ? &*p.desc : nullptr;
  }
  if (error) *error = "no scene \"" + std::string(name) + "\" in the scene list";
  return nullptr;
}

const SceneDesc* Content::Template(std::string_view name, std::string* error) {
  const Parsed* p = TemplateParse(name);
  // Null means the name is unknown or its read is still under way on this thread; a broken file
  // gives a result with no `desc` and is handled after this.
  if (!p) {
    if (error) *error = "no template \"" + std::string(name) + "\"";
    return nullptr;
  }
  if (!p->desc && error) *error = p->error;
  return p->desc ? &*p->desc : nullptr;
}

void Content::UseAssets(World& world) const {
  Assets& a = Assets::Of(world);
  // Compared first, so a world that already has this library is left alone when further scenes or
  // templates are built in it.
  if (a.library() != assets_.get()) a.SetLibrary(assets_);
}

void Content::Instantiate(World& world, int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= scenes_.size()) return;
  const Parsed& p = *Ready(static_cast<std::size_t>(position)).parsed;
  if (!p.desc) {
    world.ReportContentError(p.error);
    return;
  }
  // The library goes in before any object is made, because assets are looked up while fields are
  // set.
  UseAssets(world);
  SetButtonClickSound(world, button_click_);
  // Objects begun by BuildAhead for this same description are taken over and finished; without
  // them the scene is built from the start here.
  if (auto ahead = SceneBuilder::TakeAhead(world, *p.desc)) {
    ahead->Finish();
  } else {
    BuildObjects(world, *p.desc, nullptr);
  }
}

bool Content::BuildAhead(World& world, int position) {
  if (position < 0 || static_cast<std::size_t>(position) >= scenes_.size()) return true;
  SceneSlot& slot = scenes_[static_cast<std::size_t>(position)];
  if (slot.read_when_arrived) {
    if (!Arrived(position)) return false;
    ReadAhead(position);
    return false;
  }
  if (!slot.parsed) {
    // Read on this thread: a slice of the read is this call's share (the build starts at
    // the next).
    if (slot.sliced) {
      ReadSlice(slot, kSliceBytes);
      return false;
    }
    // Not read, and no read under way: the load reads and builds it, as without a read ahead.
    if (!slot.ahead.valid()) return true;
    if (slot.ahead.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  }
  const Parsed& p = *Ready(static_cast<std::size_t>(position)).parsed;
  if (!p.desc) return true;  // broken: the load says so
  // The library the load would give the world (the one the world has already, but for its
  // first scene): its assets are looked up as the fields are set.
  UseAssets(world);
  return SceneBuilder::BuildAhead(world, *p.desc);
}

GameObject* Content::InstantiateTemplate(World& world, std::string_view name, GameObject* parent,
                                         const std::function<void(GameObject&)>& place) {
  const Parsed* p = TemplateParse(name);
  if (!p) return nullptr;
  if (!p->desc) {
    // A broken template is reported to the world, whereas an unknown name above gives null without
    // a report.
    world.ReportContentError(p->error);
    return nullptr;
  }
  if (p->desc->objects.empty()) return nullptr;
  UseAssets(world);
  auto roots = BuildObjects(world, *p->desc, parent, place);
  // A template may have several root objects. They are all built under `parent`, but the caller
  // gets just the first.
  return roots.empty() ? nullptr : roots.front();
}

}  // namespace tb
