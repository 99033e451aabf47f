// Component types: each declares its editor-set fields and its commands once, in a table
// next to the class (a static Register function). The content loader reads scenes through
// these tables; buttons and scripts call commands through them.
//
//   void SplashScreen::Register(tb::ComponentRegistry& r) {
//     r.Add<SplashScreen>("SplashScreen")
//         .Field("sceneName", &SplashScreen::sceneName)
//         .Field("loadingImage", &SplashScreen::loadingImage);
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "engine/command.h"
#include "engine/component.h"
#include "engine/field_codec.h"
#include "engine/value_store.h"

namespace tb {

struct FieldInfo {
  std::string name;
  std::string type_name;  // for error messages: "float", "object reference", ...
  // Answers an error text when `value` does not fit the field.
  std::function<std::optional<std::string>(const nlohmann::json& value, const CheckContext&)> check;
  // Reads a checked value once, into `values`, ready to be set in any number of copies;
  // answers where it is.
  std::function<const void*(const nlohmann::json& value, const DecodeContext&, ValueStore& values)>
      decode;
  // Sets a value that `decode` made into a component of the field's type.
  std::function<void(Component&, const void* value, ApplyContext&)> set;
  // Rewrites references after a copy (null for fields that hold none).
  std::function<void(Component&, const Remapper&)> remap;
};

struct ComponentType {
  std::string name;
  std::type_index type = std::type_index(typeid(void));
  std::function<std::unique_ptr<Component>()> make;
  std::function<std::unique_ptr<Component>(const Component&)> clone;
  std::unique_ptr<Component> prototype;  // a default instance, for type tests at check time
  std::vector<FieldInfo> fields;
  std::vector<CommandInfo> commands;

  const FieldInfo* FindField(std::string_view field) const;
  const CommandInfo* FindCommand(std::string_view command) const;
};

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(ComponentType& type) : type_(type) {}

  // `B` is T or a base of T (fields declared on a shared base class).
  template <class M, class B>
  TypeBuilder& Field(std::string name, M B::*member) {
    static_assert(std::is_base_of_v<B, T>, "field of an unrelated class");
    FieldInfo f;
    f.name = std::move(name);
    f.type_name = FieldCodec<M>::TypeName();
    f.check = [](const nlohmann::json& j, const CheckContext& ctx) {
      return FieldCodec<M>::Check(j, ctx);
    };
    f.decode = Decode<M>();
    f.set = [member](Component& c, const void* v, ApplyContext& ctx) {
      FieldCodec<M>::Set(*static_cast<const typename FieldCodec<M>::Stored*>(v),
                         static_cast<T&>(c).*member, ctx);
    };
    if constexpr (FieldCodec<M>::kHasReferences) {
      f.remap = [member](Component& c, const Remapper& r) {
        FieldCodec<M>::Remap(static_cast<T&>(c).*member, r);
      };
    }
    type_.fields.push_back(std::move(f));
    return *this;
  }

  // A field applied through a setter (for values derived from other state).
  template <class V>
  TypeBuilder& Property(std::string name, void (T::*setter)(V)) {
    using M = std::remove_cvref_t<V>;
    FieldInfo f;
    f.name = std::move(name);
    f.type_name = FieldCodec<M>::TypeName();
    f.check = [](const nlohmann::json& j, const CheckContext& ctx) {
      return FieldCodec<M>::Check(j, ctx);
    };
    f.decode = Decode<M>();
    f.set = [setter](Component& c, const void* v, ApplyContext& ctx) {
      M value{};
      FieldCodec<M>::Set(*static_cast<const typename FieldCodec<M>::Stored*>(v), value, ctx);
      (static_cast<T&>(c).*setter)(value);
    };
    type_.fields.push_back(std::move(f));
    return *this;
  }

  template <class... Args>
  TypeBuilder& Command(std::string name, void (T::*method)(Args...)) {
    type_.commands.push_back(MakeCommand<T>(std::move(name), method));
    return *this;
  }

 private:
  template <class M>
  static auto Decode() {
    return [](const nlohmann::json& j, const DecodeContext& dc, ValueStore& values) -> const void* {
      return values.Add(FieldCodec<M>::Decode(j, dc));
    };
  }

  ComponentType& type_;
};

class ComponentRegistry {
 public:
  template <class T>
  TypeBuilder<T> Add(std::string name) {
    auto type = std::make_unique<ComponentType>();
    type->name = name;
    type->type = std::type_index(typeid(T));
    type->make = [] { return std::make_unique<T>(); };
    type->clone = [](const Component& c) { return std::make_unique<T>(static_cast<const T&>(c)); };
    type->prototype = std::make_unique<T>();
    ComponentType& ref = *type;
    by_type_[ref.type] = &ref;
    by_name_[std::move(name)] = std::move(type);
    return TypeBuilder<T>(ref);
  }

  const ComponentType* Find(std::string_view name) const;
  const ComponentType* Find(std::type_index type) const;
  // True when instances of the named type are (or derive from) T.
  template <class T>
  bool Is(std::string_view name) const {
    const ComponentType* t = Find(name);
    return t && dynamic_cast<const T*>(t->prototype.get()) != nullptr;
  }
  const std::map<std::string, std::unique_ptr<ComponentType>, std::less<>>& types() const {
    return by_name_;
  }

 private:
  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> by_name_;
  std::map<std::type_index, const ComponentType*> by_type_;
};

}  // namespace tb
