// Saved preferences in the browser's localStorage, durable per write: each Put or Remove is
// one synchronous localStorage call, so a value written is there after a reload or a crash
// of the tab. (Emscripten's IndexedDB file system would sync later, not per write.)
//
// Every key is stored under "<prefix>/<key>"; the value is "i:<decimal>" for an int and
// "s:<text>" for a string, so the types come back as they went in. Entries under the prefix
// that are not of that shape are left alone and skipped, with one log line. Storage that
// refuses a write (full, or disabled by the browser) costs that write, with one log line
// starting "PREFS: "; the game goes on with the value held by `Prefs`.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/prefs.h"

namespace tb {

class LocalStoragePrefsStore final : public PrefsStore {
 public:
  using Log = std::function<void(const std::string& line)>;

  LocalStoragePrefsStore(std::string prefix, Log log);

  std::map<std::string, PrefValue, std::less<>> LoadAll() override;
  PrefWrite Put(std::string_view key, const PrefValue& value) override;
  PrefWrite Remove(std::string_view key) override;

  // The stored text of a value, and back (nothing for text of another shape).
  static std::string Encode(const PrefValue& value);
  static std::optional<PrefValue> Decode(std::string_view text);

 private:
  std::string prefix_;
  Log log_;
  bool warned_ = false;
};

}  // namespace tb
