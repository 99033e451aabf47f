// Saved preferences in the browser's localStorage, durable per write: each Put or Remove is
// one synchronous localStorage call, so a value written is there after a reload or a crash
// of the tab. (Emscripten's IndexedDB file system would sync later, not per write.)
//
// Every key is stored under "<prefix>/<key>"; the value is "i:<decimal>" for an int and
// "s:<text>" for a string, so the types come back as they went in (storage_entries.h reads
// them back; an entry not of that shape is skipped alone, with one log line).
//
// One tab writes an origin's store at a time. Two tabs would each keep what they read at
// start and write their own next values over the other's (progress going backwards), so a
// tab asks the browser for an exclusive lock named after the store (the Web Locks API) and
// holds it while the page lives; the browser lets it go when the tab closes or crashes. A tab
// that finds it held plays with the values saved so far, writes nothing, and says so in
// pictures and in one log line. Until the browser answers (a moment after start-up) writes
// are held and go in once the lock is had; a tab granted the lock only after another one
// has changed the store since this one read it plays read-only too, rather than write older
// values over newer ones. Browsers without the API (none current) write as before.
//
// Storage that refuses a write (full, or disabled) keeps the write held and tries again every
// few seconds; while anything is held, the player is told in pictures that progress cannot be
// kept on this device, and one log line says so.
#pragma once

#include <functional>
#include <map>
#include <optional>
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
  // Learns whether this tab holds the store, and retries writes the storage refused.
  void Settle() override;
  PrefsTrouble trouble() const override;

 private:
  enum class Owner { kAsking, kMine, kOtherTab };

  // Writes `value` (or removes the key) now; false when the storage refused.
  bool Write(const std::string& key, const std::optional<PrefValue>& value);
  PrefWrite Change(std::string_view key, std::optional<PrefValue> value);
  // The whole store as a text, to tell whether another tab changed it.
  std::string Snapshot() const;

  std::string prefix_;
  Log log_;
  Owner owner_ = Owner::kAsking;
  std::string read_at_start_;
  // Writes not in the storage yet: waiting for the lock, or refused by a full storage.
  std::map<std::string, std::optional<PrefValue>, std::less<>> held_;
  bool refused_ = false;  // the last try at the held writes was refused
  bool said_refused_ = false;
  int frames_to_retry_ = 0;
};

}  // namespace tb
