// How each field type reads from content JSON: a type check (with references checked
// against the file's objects), a decode step done once when the file is read (the JSON
// turned into a Stored value, references into places in the file, asset names into slots),
// and a set step that puts a Stored value into a component of each copy built. No JSON is
// read while a copy is built.
//
// Supported: bool, 32-bit int and enums (JSON integers), float (numbers), std::string,
// glm::vec2/vec3/vec4 (arrays of numbers), ObjectRef and Ref<T> (a reference: an object's
// "id", or its name when that is unique in the file), TemplateRef (a name under
// content/templates/), CommandBinding, and std::vector (with any allocator) of any of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/command.h"
#include "engine/handle.h"
#include "engine/json_parse.h"
#include "engine/world.h"

namespace tb {

class ComponentRegistry;

struct CheckContext {
  const ComponentRegistry* registry = nullptr;
  // A default instance of the named component type (null when unknown), for type tests.
  std::function<const Component*(std::string_view type)> prototype;
  // The component type names of the referenced object, or an error text.
  std::function<std::variant<std::vector<std::string>, std::string>(std::string_view ref)> lookup;
  std::function<bool(std::string_view name)> has_template;
  // Whether an asset of the kind ("mesh", "material", ...; see assets.h) exists; null: any.
  std::function<bool(std::string_view kind, std::string_view name)> has_asset;
};

// An asset a build has looked up (see DecodeContext::asset_slot): the pointer of whatever
// kind the slot names, found on first use.
struct FoundAsset {
  void* pointer = nullptr;
  bool looked_up = false;
};

// Building one copy of a file: where decoded values point.
struct ApplyContext {
  World& world;
  // The objects being built, by their place in the file read depth-first.
  std::span<GameObject* const> places = {};
  // The assets the file names, by slot: each is looked up in the world's assets once per
  // build, however many fields name it.
  std::span<FoundAsset> assets = {};

  GameObject* At(std::size_t place) const {
    return place < places.size() ? places[place] : nullptr;
  }
};

inline constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);

// Reading a checked file once, so that every copy built from it only stores values: Decode
// turns a field's JSON into a Stored value, and Set puts it in the component.
struct DecodeContext {
  const ComponentRegistry* registry = nullptr;
  // The referenced object's place in the file, or kNoPlace.
  std::function<std::size_t(std::string_view ref)> place;
  // Default instances of the components of the object at a place, in their order.
  std::function<std::vector<const Component*>(std::size_t place)> prototypes;
  // The file's slot for an asset (kind as in assets.h), the same for every field naming it;
  // kNoPlace (or null) when the file keeps no slots, and the asset is then looked up per copy.
  std::function<std::size_t(std::string_view kind, std::string_view name)> asset_slot;
};

// A value that needs nothing from the world: stored as it is.
template <class V>
struct StoresValue {
  using Stored = V;
  static void Set(const V& v, V& out, ApplyContext&) { out = v; }
};

struct Remapper {
  std::function<ObjectId(ObjectId)> object;
  std::function<ComponentId(ComponentId)> component;
};

// A template's name (content/templates/NAME.json); copies are made with World::Instantiate.
struct TemplateRef {
  std::string name;
  bool empty() const { return name.empty(); }
};

// A button's (or animation event's) call of a component command on an object.
struct CommandBinding {
  ObjectRef target;
  std::string component;
  std::string command;
  std::vector<CommandArg> args;
};

std::optional<CommandArg> ArgFromJson(const nlohmann::json& j, ArgType type);
// Finds the component named `component` on `target` and calls the command; logs and does
// nothing when the target or component is gone.
void Invoke(World& world, const CommandBinding& binding);

template <class T, class Enable = void>
struct FieldCodec;

template <>
struct FieldCodec<bool> : StoresValue<bool> {
  static constexpr bool kHasReferences = false;
  static std::string TypeName() { return "bool"; }
  static std::optional<std::string> Check(const nlohmann::json& j, const CheckContext&) {
    if (!j.is_boolean()) return "expected true or false";
    return std::nullopt;
  }
  static bool Decode(const nlohmann::json& j, const DecodeContext&) { return j.get<bool>(); }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_same_v<T, std::int32_t> || std::is_enum_v<T>>>
    : StoresValue<T> {
  static constexpr bool kHasReferences = false;
  static std::string TypeName() { return "int"; }
  static std::optional<std::string> Check(const nlohmann::json& j, const CheckContext&) {
    if (!j.is_number_integer()) return "expected an integer";
    if (!IsInt32Number(j)) return "integer out of 32-bit range";
    return std::nullopt;
  }
  static T Decode(const nlohmann::json& j, const DecodeContext&) {
    return static_cast<T>(j.get<std::int64_t>());
  }
};

template <>
struct FieldCodec<float> : StoresValue<float> {
  static constexpr bool kHasReferences = false;
  static std::string TypeName() { return "float"; }
  static std::optional<std::string> Check(const nlohmann::json& j, const CheckContext&) {
    if (!j.is_number()) return "expected a number";
    if (!IsFloatNumber(j)) return "number out of range of a 32-bit float";
    return std::nullopt;
  }
  static float Decode(const nlohmann::json& j, const DecodeContext&) { return j.get<float>(); }
};

template <>
struct FieldCodec<std::string> : StoresValue<std::string> {
  static constexpr bool kHasReferences = false;
  static std::string TypeName() { return "string"; }
  static std::optional<std::string> Check(const nlohmann::json& j, const CheckContext&) {
    if (!j.is_string()) return "expected a string";
    return std::nullopt;
  }
  static std::string Decode(const nlohmann::json& j, const DecodeContext&) {
    return j.get<std::string>();
  }
};

template <int N, class V>
struct VecCodec : StoresValue<V> {
  static constexpr bool kHasReferences = false;
  static std::string TypeName() { return "vector of " + std::to_string(N) + " numbers"; }
  static std::optional<std::string> Check(const nlohmann::json& j, const CheckContext&) {
    if (!j.is_array() || j.size() != N)
      return "expected an array of " + std::to_string(N) + " numbers";
    for (const auto& e : j) {
      if (!e.is_number()) return "expected an array of " + std::to_string(N) + " numbers";
      if (!IsFloatNumber(e)) return "number out of range of a 32-bit float";
    }
    return std::nullopt;
  }
  static V Decode(const nlohmann::json& j, const DecodeContext&) {
    V v{};
    for (int i = 0; i < N; ++i) v[i] = j[static_cast<std::size_t>(i)].get<float>();
    return v;
  }
};
template <>
struct FieldCodec<glm::vec2> : VecCodec<2, glm::vec2> {};
template <>
struct FieldCodec<glm::vec3> : VecCodec<3, glm::vec3> {};
template <>
struct FieldCodec<glm::vec4> : VecCodec<4, glm::vec4> {};

std::optional<std::string> CheckReference(const nlohmann::json& j, const CheckContext& ctx);

template <>
struct FieldCodec<ObjectRef> {
  static constexpr bool kHasReferences = true;
  static std::string TypeName() { return "object reference"; }
  static std::optional<std::string> Check(const nlohmann::json& j, const CheckContext& ctx) {
    if (j.is_null()) return std::nullopt;
    return CheckReference(j, ctx);
  }
  using Stored = std::size_t;  // the target's place
  static Stored Decode(const nlohmann::json& j, const DecodeContext& ctx) {
    return j.is_null() || !ctx.place ? kNoPlace : ctx.place(j.get<std::string>());
  }
  static void Set(Stored place, ObjectRef& out, ApplyContext& ctx) {
    GameObject* o = ctx.At(place);
    out = o ? ObjectRef(o) : ObjectRef();
  }
  static void Remap(ObjectRef& ref, const Remapper& r) {
    if (GameObject* o = ref.get()) ref = ObjectRef(&o->world(), r.object(ref.id()));
  }
};

// Checks that the referenced object carries a component that is a T.
std::optional<std::string> CheckComponentReference(
    const nlohmann::json& j, const CheckContext& ctx,
    const std::function<bool(const Component*)>& is_t, std::string_view what);

// A readable type name for messages ("Image" rather than a mangled name).
template <class T>
std::string ComponentTypeName() {
  if constexpr (requires { T::kTypeName; }) {
    return std::string(T::kTypeName);
  } else {
    return "the referenced component";
  }
}

template <class T>
struct FieldCodec<Ref<T>> {
  static constexpr bool kHasReferences = true;
  static std::string TypeName() { return "component reference"; }
  static std::optional<std::string> Check(const nlohmann::json& j, const CheckContext& ctx) {
    if (j.is_null()) return std::nullopt;
    return CheckComponentReference(
        j, ctx, [](const Component* c) { return dynamic_cast<const T*>(c) != nullptr; },
        ComponentTypeName<T>());
  }
  // The target's place and which of its components is the first T, found once: a copy's
  // components are made from the same types in the same order.
  struct Stored {
    std::size_t place = kNoPlace;
    std::size_t component = kNoPlace;
  };
  static Stored Decode(const nlohmann::json& j, const DecodeContext& ctx) {
    Stored s;
    if (j.is_null() || !ctx.place) return s;
    s.place = ctx.place(j.get<std::string>());
    if (s.place == kNoPlace || !ctx.prototypes) return s;
    const std::vector<const Component*> types = ctx.prototypes(s.place);
    for (std::size_t i = 0; i < types.size(); ++i) {
      if (dynamic_cast<const T*>(types[i])) {
        s.component = i;
        break;
      }
    }
    return s;
  }
  static void Set(const Stored& s, Ref<T>& out, ApplyContext& ctx) {
    GameObject* o = ctx.At(s.place);
    if (!o || s.component >= o->components().size()) {
      out = Ref<T>();
      return;
    }
    out = Ref<T>(dynamic_cast<T*>(o->components()[s.component].get()));
  }
  static void Remap(Ref<T>& ref, const Remapper& r) {
    if (T* t = ref.get()) {
      if (auto* c = dynamic_cast<T*>(t->world().GetComponent(r.component(ref.id())))) {
        ref = Ref<T>(c);
      }
    }
  }
};

template <>
struct FieldCodec<TemplateRef> : StoresValue<TemplateRef> {
  static constexpr bool kHasReferences = false;
  static std::string TypeName() { return "template name"; }
  static std::optional<std::string> Check(const nlohmann::json& j, const CheckContext& ctx) {
    if (j.is_null()) return std::nullopt;
    if (!j.is_string()) return "expected a template name";
    if (ctx.has_template && !ctx.has_template(j.get<std::string>())) {
      return "no template named \"" + j.get<std::string>() + "\"";
    }
    return std::nullopt;
  }
  static TemplateRef Decode(const nlohmann::json& j, const DecodeContext&) {
    return {j.is_null() ? std::string() : j.get<std::string>()};
  }
};

template <>
struct FieldCodec<CommandBinding> {
  static constexpr bool kHasReferences = true;
  static std::string TypeName() { return "command binding"; }
  static std::optional<std::string> Check(const nlohmann::json& j, const CheckContext& ctx);
  // The target's place, and the arguments read as the command's parameters say.
  struct Stored {
    std::size_t place = kNoPlace;
    std::string component;
    std::string command;
    std::vector<CommandArg> args;
  };
  static Stored Decode(const nlohmann::json& j, const DecodeContext& ctx);
  static void Set(const Stored& s, CommandBinding& out, ApplyContext& ctx) {
    GameObject* o = ctx.At(s.place);
    out.target = o ? ObjectRef(o) : ObjectRef();
    out.component = s.component;
    out.command = s.command;
    out.args = s.args;
  }
  static void Remap(CommandBinding& b, const Remapper& r) {
    FieldCodec<ObjectRef>::Remap(b.target, r);
  }
};

template <class E>
struct ListCodec {
  static constexpr bool kHasReferences = FieldCodec<E>::kHasReferences;
  static std::string TypeName() { return "list of " + FieldCodec<E>::TypeName(); }
  static std::optional<std::string> Check(const nlohmann::json& j, const CheckContext& ctx) {
    if (!j.is_array()) return "expected a list";
    for (std::size_t i = 0; i < j.size(); ++i) {
      if (auto err = FieldCodec<E>::Check(j[i], ctx))
        return "item " + std::to_string(i) + ": " + *err;
    }
    return std::nullopt;
  }
  template <class A>
  static void Remap(std::vector<E, A>& v, const Remapper& r) {
    if constexpr (FieldCodec<E>::kHasReferences) {
      for (auto& e : v) FieldCodec<E>::Remap(e, r);
    }
  }
  using Stored = std::vector<typename FieldCodec<E>::Stored>;
  static Stored Decode(const nlohmann::json& j, const DecodeContext& ctx) {
    Stored v;
    v.reserve(j.size());
    for (const auto& e : j) v.push_back(FieldCodec<E>::Decode(e, ctx));
    return v;
  }
  template <class A>
  static void Set(const Stored& v, std::vector<E, A>& out, ApplyContext& ctx) {
    out.clear();
    out.resize(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) FieldCodec<E>::Set(v[i], out[i], ctx);
  }
};

// Any allocator: a list every copy of a large scene carries may live in the engine's pool.
template <class E, class A>
struct FieldCodec<std::vector<E, A>> : ListCodec<E> {};

}  // namespace tb
