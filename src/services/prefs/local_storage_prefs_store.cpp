#include "services/prefs/local_storage_prefs_store.h"

#include <emscripten/emscripten.h>

#include <charconv>
#include <cstdlib>
#include <optional>

namespace tb {
namespace {

// Answers 1 when stored, 0 when the browser refused (quota, storage disabled).
// clang-format off
EM_JS(int, tb_storage_set, (const char* key, const char* value), {
  try {
    localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
    return 1;
  } catch (e) {
    return 0;
  }
});
// clang-format on

// clang-format off
EM_JS(int, tb_storage_remove, (const char* key), {
  try {
    localStorage.removeItem(UTF8ToString(key));
    return 1;
  } catch (e) {
    return 0;
  }
});
// clang-format on

// Every entry under the prefix as one text: key NUL value NUL ..., malloc'd (the caller frees).
// clang-format off
EM_JS(char*, tb_storage_entries, (const char* prefix), {
  var p = UTF8ToString(prefix);
  var parts = [];
  try {
    for (var i = 0; i < localStorage.length; i++) {
      var k = localStorage.key(i);
      if (k != null && k.startsWith(p))
        parts.push(k.substring(p.length), localStorage.getItem(k));
    }
  } catch (e) {
  }
  var nul = String.fromCharCode(0);
  var text = parts.join(nul) + nul;
  var size = lengthBytesUTF8(text) + 1;
  var out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});
// clang-format on

}  // namespace

LocalStoragePrefsStore::LocalStoragePrefsStore(std::string prefix, Log log)
    : prefix_(std::move(prefix) + "/"), log_(std::move(log)) {}

std::string LocalStoragePrefsStore::Encode(const PrefValue& value) {
  if (const auto* i = std::get_if<std::int32_t>(&value)) return "i:" + std::to_string(*i);
  return "s:" + std::get<std::string>(value);
}

std::optional<PrefValue> LocalStoragePrefsStore::Decode(std::string_view text) {
  if (text.size() < 2 || text[1] != ':') return std::nullopt;
  const std::string_view body = text.substr(2);
  if (text[0] == 's') return PrefValue(std::string(body));
  if (text[0] != 'i' || body.empty()) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (error != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return PrefValue(value);
}

std::map<std::string, PrefValue, std::less<>> LocalStoragePrefsStore::LoadAll() {
  std::map<std::string, PrefValue, std::less<>> values;
  char* entries = tb_storage_entries(prefix_.c_str());
  // Keys and values alternate, each ended by NUL; a string value may hold no NUL itself
  // (the store never writes one: Prefs' strings come from the game's texts).
  const char* p = entries;
  int skipped = 0;
  while (*p) {
    std::string key = p;
    p += key.size() + 1;
    std::string text = p;
    p += text.size() + 1;
    if (auto value = Decode(text)) {
      values.insert_or_assign(std::move(key), std::move(*value));
    } else {
      ++skipped;
    }
  }
  std::free(entries);
  if (skipped && log_) {
    log_("PREFS: " + std::to_string(skipped) + " stored value(s) under \"" + prefix_ +
         "\" are not of this game's form; left alone");
  }
  return values;
}

PrefWrite LocalStoragePrefsStore::Put(std::string_view key, const PrefValue& value) {
  const std::string full = prefix_ + std::string(key);
  if (tb_storage_set(full.c_str(), Encode(value).c_str())) return PrefWrite::kStored;
  if (log_ && !warned_) {
    warned_ = true;
    log_(
        "PREFS: the browser's storage refused a write (full or disabled); values are kept "
        "for this visit only");
  }
  return PrefWrite::kRunOnly;
}

PrefWrite LocalStoragePrefsStore::Remove(std::string_view key) {
  const std::string full = prefix_ + std::string(key);
  return tb_storage_remove(full.c_str()) ? PrefWrite::kStored : PrefWrite::kRunOnly;
}

}  // namespace tb
