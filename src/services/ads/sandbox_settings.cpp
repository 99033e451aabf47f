/*
 * Turns the JSON text of the sandbox settings into a SandboxSettings whose fields keep their
 * built-in values unless a key replaces them. Load reads a file and hands its text to Parse, which
 * checks values with small helpers that throw Bad at the first mismatch. Parse catches Bad and the
 * JSON library's exceptions and answers none with a message, so a half-filled result never gets
 * out. The default unit has to be read before the named units, since they start as copies of it.
 */
#include "services/ads/sandbox_settings.h"

#include <nlohmann/json.hpp>
#include <set>

#include "engine/input_file.h"
#include "engine/json_parse.h"
#include "engine/log.h"

namespace tb::ads {
namespace {

using nlohmann::json;

// The settings are a few levels deep (units.NAME.fill); more is never meant.
constexpr int kMaxSettingsDepth = 8;

// Carries a helper's message up to the catch in Parse, so the helpers can return plain values.
struct Bad {
  std::string what;
};

// Also vouches that `j` is an object, which the contains and [] calls after it rely on: [] on a
// const object must not be given a missing key.
void OnlyKeys(const json& j, const std::set<std::string>& keys, const std::string& where) {
  if (!j.is_object()) throw Bad{where + ": expected an object"};
  for (const auto& [k, v] : j.items())
    if (!keys.count(k)) throw Bad{where + ": unknown key \"" + k + "\""};
}

// Both bounds are allowed, and a JSON integer is accepted too. The message prints six decimals: a
// fill of 1.5 gives "default_unit.fill: expected a number from 0.000000 to 1.000000".
double Number(const json& j, const std::string& where, double lo, double hi) {
  if (!j.is_number()) throw Bad{where + ": expected a number"};
  const double v = j.get<double>();
  if (v < lo || v > hi)
    throw Bad{where + ": expected a number from " + std::to_string(lo) + " to " +
              std::to_string(hi)};
  return v;
}

bool Bool(const json& j, const std::string& where) {
  if (!j.is_boolean()) throw Bad{where + ": expected true or false"};
  return j.get<bool>();
}

std::string Text(const json& j, const std::string& where) {
  if (!j.is_string()) throw Bad{where + ": expected a string"};
  return j.get<std::string>();
}

// `u` comes in by value holding the starting values; a key that is absent leaves its field as the
// caller passed it.
UnitSettings ReadUnit(const json& j, const std::string& where, UnitSettings u) {
  OnlyKeys(j, {"fill", "latency", "show_failure", "format"}, where);
  if (j.contains("fill")) u.fill = Number(j["fill"], where + ".fill", 0, 1);
  if (j.contains("latency")) u.latency = Number(j["latency"], where + ".latency", 0, 3600);
  if (j.contains("show_failure"))
    u.show_failure = Number(j["show_failure"], where + ".show_failure", 0, 1);
  if (j.contains("format")) u.format = Text(j["format"], where + ".format");
  return u;
}

}  // namespace

// An unlisted unit is no error. The reference points into these settings, so it must not outlive
// them.
const UnitSettings& SandboxSettings::Unit(const std::string& unit) const {
  auto it = units.find(unit);
  return it == units.end() ? default_unit : it->second;
}

// `error` must not be null: both failure paths read the message left there and put the file's path
// in front of it.
std::optional<SandboxSettings> SandboxSettings::Load(const std::string& path, std::string* error) {
  std::optional<std::string> text = ReadInputFile(path, error);
  if (!text) {
    *error = OneLine(path) + ": " + *error;
    return std::nullopt;
  }
  auto s = Parse(*text, error);
  if (!s) *error = OneLine(path) + ": " + *error;
  return s;
}

std::optional<SandboxSettings> SandboxSettings::Parse(const std::string& text, std::string* error) {
  SandboxSettings s;
  try {
    std::optional<json> parsed = ParseJson(text, kMaxSettingsDepth, error);
    if (!parsed) return std::nullopt;
    const json& j = *parsed;
    OnlyKeys(j,
             {"seed", "reachability", "adapters", "init_latency", "fallback_init_latency",
              "fallback_init_fails", "default_unit", "units", "full_screen_seconds", "auto_close",
              "test_units", "consent"},
             "settings");
    // The upper bound is the largest 32-bit value, so the cast stays in range; a fraction is cut
    // off, 7.9 giving 7.
    if (j.contains("seed"))
      s.seed = static_cast<std::uint32_t>(Number(j["seed"], "seed", 0, 4294967295.0));
    if (j.contains("reachability")) {
      const std::string r = Text(j["reachability"], "reachability");
      if (r == "wifi")
        s.reachability = Reachability::ViaLocalAreaNetwork;
      else if (r == "carrier")
        s.reachability = Reachability::ViaCarrierDataNetwork;
      else if (r == "none")
        s.reachability = Reachability::NotReachable;
      else
        throw Bad{"reachability: expected \"wifi\", \"carrier\" or \"none\""};
    }
    if (j.contains("adapters")) {
      if (!j["adapters"].is_array()) throw Bad{"adapters: expected an array"};
      // A given list replaces the built-in adapter instead of adding to it, so an empty array
      // means no adapters.
      s.adapters.clear();
      for (const auto& a : j["adapters"]) {
        OnlyKeys(a, {"name", "ready"}, "adapters[]");
        // A missing name becomes a JSON null, which Text refuses with the usual message; a missing
        // "ready" counts as true.
        s.adapters.push_back({Text(a.value("name", json()), "adapters[].name"),
                              a.contains("ready") ? Bool(a["ready"], "adapters[].ready") : true});
      }
    }
    if (j.contains("init_latency"))
      s.init_latency = Number(j["init_latency"], "init_latency", 0, 3600);
    if (j.contains("fallback_init_latency"))
      s.fallback_init_latency =
          Number(j["fallback_init_latency"], "fallback_init_latency", 0, 3600);
    if (j.contains("fallback_init_fails"))
      s.fallback_init_fails = Bool(j["fallback_init_fails"], "fallback_init_fails");
    // Starts from the built-in values: {"fill": 0.2} still has a latency of 0.5.
    if (j.contains("default_unit"))
      s.default_unit = ReadUnit(j["default_unit"], "default_unit", {});
    if (j.contains("units")) {
      if (!j["units"].is_object()) throw Bad{"units: expected an object"};
      // The order here counts, not the order in the file. With a default_unit latency of 2, a unit
      // given as {"fill": 0.5} gets fill 0.5 and latency 2.
      for (const auto& [unit, u] : j["units"].items())
        s.units[unit] = ReadUnit(u, "units." + unit, s.default_unit);
    }
    if (j.contains("full_screen_seconds"))
      s.full_screen_seconds = Number(j["full_screen_seconds"], "full_screen_seconds", 0, 600);
    if (j.contains("auto_close")) s.auto_close = Bool(j["auto_close"], "auto_close");
    if (j.contains("test_units")) {
      OnlyKeys(j["test_units"], {"interstitial", "rewarded", "rewarded_interstitial", "app_open"},
               "test_units");
      for (const auto& [k, v] : j["test_units"].items())
        s.test_units[k] = Text(v, "test_units." + k);
    }
    if (j.contains("consent")) {
      const json& c = j["consent"];
      OnlyKeys(c, {"status", "form_available", "latency", "update_error"}, "consent");
      if (c.contains("status")) {
        const std::string st = Text(c["status"], "consent.status");
        bool found = false;
        // Compares with the names ToString gives, so the spelling must match exactly, capitals
        // included.
        for (auto v : {ConsentStatus::Unknown, ConsentStatus::NotRequired, ConsentStatus::Required,
                       ConsentStatus::Obtained}) {
          if (st == ToString(v)) {
            s.consent_status = v;
            found = true;
          }
        }
        if (!found)
          throw Bad{
              "consent.status: expected \"Unknown\", \"NotRequired\", \"Required\" or "
              "\"Obtained\""};
      }
      if (c.contains("form_available"))
        s.consent_form_available = Bool(c["form_available"], "consent.form_available");
      if (c.contains("latency"))
        s.consent_latency = Number(c["latency"], "consent.latency", 0, 3600);
      if (c.contains("update_error"))
        s.consent_update_error = Text(c["update_error"], "consent.update_error");
    }
  } catch (const Bad& b) {
    *error = OneLine(b.what);
    // The first bad value ends the reading; later ones are not reported until it is corrected.
    return std::nullopt;
  } catch (const nlohmann::json::exception& e) {
    *error = std::string("not valid JSON: ") + e.what();
    return std::nullopt;
  }
  return s;
}

}  // namespace tb::ads
