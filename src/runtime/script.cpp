/*
 * Turns script text into a sorted list of typed steps, or into one error message. LoadScript reads
 * the file and hands it to ParseScript, which runs ParseStep on each element; that picks the
 * action's name and leaves its value to ParseAction. The helpers report bad input by throwing
 * BadStep, which ParseScript catches and prefixes with the step number. The first bad step rejects
 * the whole script.
 */
#include "runtime/script.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/input_file.h"
#include "engine/json_parse.h"
#include "engine/log.h"

namespace toybox::runtime {
namespace {

using nlohmann::json;

// Thrown inside the parser with a message; caught once at the top.
struct BadStep {
  std::string text;
};

// A command takes a few plain values: nothing a script needs nests deeply, and a bound keeps
// every later walk of the arguments short.
constexpr int kMaxArgsDepth = 32;
// The steps hold their arguments two levels down.
constexpr int kMaxScriptDepth = kMaxArgsDepth + 3;

// A name added here needs its own branch in ParseAction, which treats whatever reaches its end as
// "offline".
constexpr const char* kActions[] = {"call", "tap", "down",       "move",   "up",
                                    "drag", "key", "screenshot", "offline"};

bool IsAction(const std::string& key) {
  return std::find(std::begin(kActions), std::end(kActions), key) != std::end(kActions);
}

// An empty name is refused because an empty object is how ScriptRunner::Resolve tells a point from
// a name: [100, 200] leaves object empty and sets point to (100, 200).
Target ParseTarget(const json& j, const std::string& what) {
  Target t;
  if (j.is_string() && !j.get<std::string>().empty()) {
    t.object = j.get<std::string>();
    return t;
  }
  if (j.is_array() && j.size() == 2 && tb::IsFloatNumber(j[0]) && tb::IsFloatNumber(j[1])) {
    t.point = {j[0].get<float>(), j[1].get<float>()};
    return t;
  }
  throw BadStep{what + ": expected an object name or a screen point [x, y]"};
}

// With required false only a missing key is forgiven and gives an empty string; a key that is
// there must still hold text, so "object": "" is an error.
std::string NeedString(const json& obj, const char* key, const std::string& what,
                       bool required = true) {
  if (!obj.contains(key)) {
    if (required) throw BadStep{what + ": missing \"" + key + "\""};
    return {};
  }
  const json& v = obj[key];
  if (!v.is_string() || v.get<std::string>().empty()) {
    throw BadStep{what + ": \"" + key + "\" must be a non-empty string"};
  }
  return v.get<std::string>();
}

// Without this a misspelt field would be ignored: a call with "arg" in place of "args" would run
// with no arguments.
void OnlyKeys(const json& obj, std::initializer_list<const char*> keys, const std::string& what) {
  for (const auto& item : obj.items()) {
    const std::string& k = item.key();
    if (std::none_of(keys.begin(), keys.end(), [&](const char* a) { return k == a; })) {
      throw BadStep{what + ": unknown field \"" + k + "\""};
    }
  }
}

Action ParseAction(const std::string& name, const json& v) {
  if (name == "call") {
    if (!v.is_object()) throw BadStep{"call: expected {\"component\", \"command\", \"args\"}"};
    OnlyKeys(v, {"component", "command", "args", "object"}, "call");
    CallAction a;
    a.component = NeedString(v, "component", "call");
    a.command = NeedString(v, "command", "call");
    a.object = NeedString(v, "object", "call", false);
    if (v.contains("args")) {
      if (!v["args"].is_array()) throw BadStep{"call: \"args\" must be a list"};
      if (tb::JsonDepth(v["args"]) > kMaxArgsDepth) {
        throw BadStep{"call: \"args\" nested deeper than " + std::to_string(kMaxArgsDepth) +
                      " levels"};
      }
      a.args = v["args"];
    }
    return a;
  }
  if (name == "tap") return TapAction{ParseTarget(v, "tap")};
  if (name == "down") return PointerAction{PointerAction::Down, ParseTarget(v, "down")};
  if (name == "move") return PointerAction{PointerAction::Move, ParseTarget(v, "move")};
  if (name == "up") return PointerAction{PointerAction::Up, ParseTarget(v, "up")};
  if (name == "drag") {
    if (!v.is_object()) throw BadStep{"drag: expected {\"from\", \"to\", \"seconds\"}"};
    OnlyKeys(v, {"from", "to", "seconds"}, "drag");
    if (!v.contains("from") || !v.contains("to")) throw BadStep{"drag: needs \"from\" and \"to\""};
    DragAction a;
    a.from = ParseTarget(v["from"], "drag from");
    a.to = ParseTarget(v["to"], "drag to");
    // is_number comes first because get<double> throws the JSON library's own exception on other
    // types, and ParseScript catches only BadStep. Zero is allowed: the runner then ends the drag
    // on its next frame.
    if (!v.contains("seconds") || !v["seconds"].is_number() || !(v["seconds"].get<double>() >= 0) ||
        !std::isfinite(v["seconds"].get<double>())) {
      throw BadStep{"drag: \"seconds\" must be a number >= 0"};
    }
    a.seconds = v["seconds"].get<double>();
    return a;
  }
  if (name == "key") {
    if (!v.is_string() || v.get<std::string>().empty()) {
      throw BadStep{"key: expected a key name such as \"A\""};
    }
    return KeyAction{v.get<std::string>()};
  }
  if (name == "screenshot") {
    if (!v.is_string() || v.get<std::string>().empty()) {
      throw BadStep{"screenshot: expected a file name"};
    }
    return ScreenshotAction{v.get<std::string>()};
  }
  // "offline"
  if (!v.is_boolean()) throw BadStep{"offline: expected true or false"};
  return OfflineAction{v.get<bool>()};
}

Step ParseStep(const json& j) {
  if (!j.is_object()) throw BadStep{"expected an object with \"at\" and one action"};
  if (!j.contains("at")) throw BadStep{"missing \"at\""};
  const json& at = j["at"];
  if (!at.is_number() || !std::isfinite(at.get<double>()) || at.get<double>() < 0) {
    throw BadStep{"\"at\" must be a number of seconds >= 0"};
  }
  std::string action;
  for (const auto& [k, v] : j.items()) {
    if (k == "at") continue;
    if (!IsAction(k)) throw BadStep{"unknown action \"" + k + "\""};
    // action doubles as the mark that one was found. The library keeps object keys sorted, so a
    // step with "tap" and "key" is reported as "key", "tap" whatever order they were written in.
    if (!action.empty()) throw BadStep{"more than one action (\"" + action + "\", \"" + k + "\")"};
    action = k;
  }
  if (action.empty()) throw BadStep{"no action"};
  Step s;
  s.at = at.get<double>();
  s.action = ParseAction(action, j[action]);
  return s;
}

// std::visit needs an overload for each alternative, so an action type added to the variant fails
// to compile until it is named here. PointerAction serves three names, told apart by kind.
const char* ActionName(const Action& a) {
  struct Namer {
    const char* operator()(const CallAction&) const { return "call"; }
    const char* operator()(const TapAction&) const { return "tap"; }
    const char* operator()(const PointerAction& p) const {
      return p.kind == PointerAction::Down ? "down" : p.kind == PointerAction::Move ? "move" : "up";
    }
    const char* operator()(const DragAction&) const { return "drag"; }
    const char* operator()(const KeyAction&) const { return "key"; }
    const char* operator()(const ScreenshotAction&) const { return "screenshot"; }
    const char* operator()(const OfflineAction&) const { return "offline"; }
  };
  return std::visit(Namer{}, a);
}

}  // namespace

std::optional<Script> ParseScript(std::string_view text, std::string* error) {
  std::string why;
  // The whole text may nest 32 + 3 + 1 = 36 levels; ParseAction holds args to 32 by itself, where
  // the error can carry the step number.
  std::optional<json> parsed = tb::ParseJson(text, kMaxScriptDepth + 1, &why);
  if (!parsed) {
    // Depends on the parser's wording: if that message began differently, the hint about args
    // would be left off.
    if (why.starts_with("nested deeper")) {
      why += " (a command's \"args\" may nest " + std::to_string(kMaxArgsDepth) + ")";
    }
    if (error) *error = why;
    return std::nullopt;
  }
  const json root = std::move(*parsed);
  if (!root.is_array()) {
    if (error) *error = "expected a JSON array of steps";
    return std::nullopt;
  }
  Script script;
  for (std::size_t i = 0; i < root.size(); ++i) {
    try {
      Step s = ParseStep(root[i]);
      // Numbered before the sort, so messages point at the place in the file: steps written with
      // "at" 9 then 8 are numbers 1 and 2 but run as 2, 1.
      s.number = static_cast<int>(i) + 1;
      script.steps.push_back(std::move(s));
    } catch (const BadStep& e) {
      if (error) *error = tb::OneLine("step " + std::to_string(i + 1) + ": " + e.text);
      return std::nullopt;
    }
  }
  std::stable_sort(script.steps.begin(), script.steps.end(),
                   [](const Step& a, const Step& b) { return a.at < b.at; });
  return script;
}

std::optional<Script> LoadScript(const std::string& path, std::string* error) {
  std::string err;
  std::optional<std::string> text = tb::ReadInputFile(path, &err);
  if (!text) {
    if (error) *error = tb::OneLine(path) + ": " + err;
    return std::nullopt;
  }
  auto script = ParseScript(*text, &err);
  if (!script && error) *error = tb::OneLine(path) + ": " + err;
  return script;
}

// The stream prints six significant digits, so 12.3456789 reads 12.3457. For a step added by
// ScriptRunner::Append, at already includes the time it was counted from.
std::string Describe(const Step& step) {
  std::ostringstream out;
  out << "step " << step.number << " (at " << step.at << " s, " << ActionName(step.action) << ")";
  return out.str();
}

}  // namespace toybox::runtime
