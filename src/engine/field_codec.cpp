/*
 * Takes command bindings and object references from JSON to a running call. Check rejects a bad
 * binding with a message, Decode turns an accepted one into stored values, and Invoke finds the
 * component on the live target and runs the command. Check and Decode both convert arguments
 * through ArgFromJson, so they agree on which JSON fits a parameter. The optional-returning checks
 * answer nullopt for success, while CheckArgs answers an empty string.
 */
#include "engine/field_codec.h"

#include <algorithm>

#include "engine/registry.h"

namespace tb {

const char* ToString(ArgType type) {
  switch (type) {
    case ArgType::Bool:
      return "bool";
    case ArgType::Int:
      return "int";
    case ArgType::Float:
      return "float";
    case ArgType::String:
      return "string";
  }
  return "?";
}

std::string CheckArgs(const CommandInfo& command, std::span<const CommandArg> args) {
  if (args.size() != command.params.size()) {
    return "command \"" + command.name + "\" takes " + std::to_string(command.params.size()) +
           " argument(s), got " + std::to_string(args.size());
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Compares the enumerator's number with the variant's index, so ArgType must list its types in
    // the same order as CommandArg's alternatives.
    if (static_cast<std::size_t>(command.params[i]) != args[i].index()) {
      return "command \"" + command.name + "\" argument " + std::to_string(i) + ": expected " +
             ToString(command.params[i]);
    }
  }
  return {};
}

// The JSON kind must match the parameter: the string "3" for an Int gives nullopt, never a
// converted 3.
std::optional<CommandArg> ArgFromJson(const nlohmann::json& j, ArgType type) {
  switch (type) {
    case ArgType::Bool:
      if (j.is_boolean()) return CommandArg(j.get<bool>());
      break;
    case ArgType::Int:
      if (IsInt32Number(j)) return CommandArg(static_cast<std::int32_t>(j.get<std::int64_t>()));
      break;
    case ArgType::Float:
      if (IsFloatNumber(j)) return CommandArg(j.get<float>());
      break;
    case ArgType::String:
      if (j.is_string()) return CommandArg(j.get<std::string>());
      break;
  }
  return std::nullopt;
}

// Resolves the target at call time, since the object may have gone since the binding was made. A
// missing object or command logs a warning and does nothing else.
void Invoke(World& world, const CommandBinding& binding) {
  GameObject* target = binding.target.get();
  if (!target) {
    world.log().Warning("ENGINE: command " + binding.component + "." + binding.command +
                        ": its object is gone");
    return;
  }
  for (auto& c : target->components()) {
    if (!c->type() || c->type()->name != binding.component) continue;
    if (const CommandInfo* cmd = c->type()->FindCommand(binding.command)) {
      cmd->call(*c, binding.args);
      // Stops at the first match, so a second component of the same type does not run the command
      // too.
      return;
    }
  }
  world.log().Warning("ENGINE: command " + binding.component + "." + binding.command +
                      ": no such component on \"" + target->name() + "\"");
}

std::optional<std::string> CheckReference(const nlohmann::json& j, const CheckContext& ctx) {
  if (!j.is_string()) return "expected an object reference (a string)";
  // Without a lookup only the JSON's form can be checked, so any string passes.
  if (!ctx.lookup) return std::nullopt;
  auto found = ctx.lookup(j.get<std::string>());
  if (auto* err = std::get_if<std::string>(&found)) return *err;
  return std::nullopt;
}

std::optional<std::string> CheckComponentReference(
    const nlohmann::json& j, const CheckContext& ctx,
    const std::function<bool(const Component*)>& is_t, std::string_view what) {
  if (!j.is_string()) return "expected an object reference (a string)";
  if (!ctx.lookup) return std::nullopt;
  auto found = ctx.lookup(j.get<std::string>());
  if (auto* err = std::get_if<std::string>(&found)) return *err;
  const auto& types = std::get<std::vector<std::string>>(found);
  // One fitting component is enough. Each type name is turned into its prototype for is_t to test;
  // with a lookup but no prototype function, nothing fits and the reference is refused.
  const bool ok = std::any_of(types.begin(), types.end(), [&](const std::string& t) {
    return ctx.prototype && is_t(ctx.prototype(t));
  });
  if (!ok) {
    return "object \"" + j.get<std::string>() + "\" has no " + std::string(what) + " component";
  }
  return std::nullopt;
}

std::optional<std::string> FieldCodec<CommandBinding>::Check(const nlohmann::json& j,
                                                             const CheckContext& ctx) {
  if (!j.is_object()) return "expected {\"object\", \"component\", \"command\", \"args\"}";
  for (auto& [k, v] : j.items()) {
    if (k != "object" && k != "component" && k != "command" && k != "args") {
      return "unknown key \"" + k + "\" in a command binding";
    }
    (void)v;
  }
  if (!j.contains("object") || !j.contains("component") || !j.contains("command")) {
    return "a command binding needs \"object\", \"component\" and \"command\"";
  }
  if (!j["component"].is_string() || !j["command"].is_string()) {
    return "\"component\" and \"command\" must be strings";
  }
  const std::string comp = j["component"].get<std::string>();
  const std::string cmd = j["command"].get<std::string>();
  if (auto err = CheckReference(j["object"], ctx)) return err;
  if (ctx.lookup) {
    // std::get would throw on an error string; CheckReference has just returned early for that
    // case.
    auto types = std::get<std::vector<std::string>>(ctx.lookup(j["object"].get<std::string>()));
    if (std::find(types.begin(), types.end(), comp) == types.end()) {
      return "object \"" + j["object"].get<std::string>() + "\" has no " + comp + " component";
    }
  }
  const ComponentType* type = ctx.registry ? ctx.registry->Find(comp) : nullptr;
  if (!type) return "unknown component type \"" + comp + "\"";
  const CommandInfo* info = type->FindCommand(cmd);
  if (!info) return "component " + comp + " has no command \"" + cmd + "\"";
  // Absent "args" count as an empty list, so a command without parameters may omit them; one with
  // two parameters then fails here, as 0 != 2.
  const nlohmann::json args = j.value("args", nlohmann::json::array());
  if (!args.is_array() || args.size() != info->params.size()) {
    return "command \"" + cmd + "\" takes " + std::to_string(info->params.size()) + " argument(s)";
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!ArgFromJson(args[i], info->params[i])) {
      return "command \"" + cmd + "\" argument " + std::to_string(i) + ": expected " +
             ToString(info->params[i]);
    }
  }
  return std::nullopt;
}

// Expects JSON that Check has accepted: the keys are read without testing that they exist.
FieldCodec<CommandBinding>::Stored FieldCodec<CommandBinding>::Decode(const nlohmann::json& j,
                                                                      const DecodeContext& ctx) {
  Stored s;
  if (ctx.place) s.place = ctx.place(j["object"].get<std::string>());
  s.component = j["component"].get<std::string>();
  s.command = j["command"].get<std::string>();
  const ComponentType* type = ctx.registry ? ctx.registry->Find(s.component) : nullptr;
  const CommandInfo* info = type ? type->FindCommand(s.command) : nullptr;
  // Arguments need the command's parameter types to be converted, so they stay empty when the
  // registry, type or command is not found.
  if (auto it = j.find("args"); info && it != j.end() && it->is_array()) {
    for (std::size_t i = 0; i < it->size() && i < info->params.size(); ++i) {
      // A value that does not convert is left out, not held as a gap; positions match the
      // parameters because Check has already converted each one.
      if (auto a = ArgFromJson((*it)[i], info->params[i])) s.args.push_back(*a);
    }
  }
  return s;
}

}  // namespace tb
