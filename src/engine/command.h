// Commands: the no-result operations of a component that buttons, animation events and
// scripts call by name, with arguments of a few plain types.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tb {

// A declaration is enough here, as CommandInfo::call takes a Component by reference; the cast in
// MakeCommand needs the full type by the time it is instantiated.
class Component;

using CommandArg = std::variant<bool, std::int32_t, float, std::string>;
enum class ArgType { Bool, Int, Float, String };

const char* ToString(ArgType type);

struct CommandInfo {
  std::string name;
  std::vector<ArgType> params;
  std::function<void(Component&, std::span<const CommandArg>)> call;
};

template <class A>
constexpr ArgType ArgTypeOf() {
  using D = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<D, bool>) {
    return ArgType::Bool;
  } else if constexpr (std::is_same_v<D, float>) {
    return ArgType::Float;
  } else if constexpr (std::is_same_v<D, std::string>) {
    return ArgType::String;
  } else {
    // Enums travel as Int; a parameter type such as double is refused here at compile time.
    static_assert(std::is_integral_v<D> || std::is_enum_v<D>, "command argument type");
    return ArgType::Int;
  }
}

// Reads with std::get, which throws std::bad_variant_access when the argument holds another kind:
// an Int given for a float parameter is not converted.
template <class A>
std::remove_cvref_t<A> ArgValue(const CommandArg& arg) {
  using D = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<D, bool>) {
    return std::get<bool>(arg);
  } else if constexpr (std::is_same_v<D, float>) {
    return std::get<float>(arg);
  } else if constexpr (std::is_same_v<D, std::string>) {
    return std::get<std::string>(arg);
  } else {
    return static_cast<D>(std::get<std::int32_t>(arg));
  }
}

// Pairs the Nth parameter type with args[N] by expanding both packs together. `args` must hold at
// least as many entries as the method has parameters, since the indexing checks nothing.
template <class T, class... Args, std::size_t... I>
void CallWith(T& t, void (T::*method)(Args...), [[maybe_unused]] std::span<const CommandArg> args,
              std::index_sequence<I...>) {
  (t.*method)(ArgValue<Args>(args[I])...);
}

template <class T, class... Args>
CommandInfo MakeCommand(std::string name, void (T::*method)(Args...)) {
  CommandInfo info;
  info.name = std::move(name);
  info.params = {ArgTypeOf<Args>()...};
  // The cast is unchecked, so `call` must be given a component that really is a T.
  info.call = [method](Component& c, std::span<const CommandArg> args) {
    CallWith(static_cast<T&>(c), method, args, std::index_sequence_for<Args...>{});
  };
  return info;
}

// Checks that `args` suit `params`; answers an error text, empty when they do.
std::string CheckArgs(const CommandInfo& command, std::span<const CommandArg> args);

}  // namespace tb
