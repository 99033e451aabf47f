// Saved preferences: a persistent key-value store of 32-bit ints and text strings.
//
// `Prefs` is what game code talks to. Reads come from an in-memory copy; every write goes
// through to the backing `PrefsStore` at once, so the process dying loses nothing that was
// written. `Sync` (the session calls it at pause, quit and scene changes) asks the store to
// make that survive a power loss too.
// A key holds one value of one type; writing the other type replaces it. Reading a key as the
// wrong type answers the reader's default, like reading an absent key.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace tb {

using PrefValue = std::variant<std::int32_t, std::string>;

// What became of one write.
enum class PrefWrite {
  kStored,   // committed: it survives the process being killed
  kLater,    // the store cannot take it just now (the browser's storage refused it): held in
             // memory and committed as soon as the store can be had
  kRunOnly,  // the store cannot keep it (read-only, full, another copy of the game holds
             // it): the value lasts for this run only
};

// Why the player's progress is not being kept, for a notice on screen.
enum class PrefsTrouble {
  kNone,
  kOtherCopy,    // another copy of the game (or another tab) holds the store
  kCannotWrite,  // the store is read-only, its disk or the browser's storage is full
};

// Where the values live between runs. Implementations: MemoryPrefsStore (tests),
// SqlitePrefsStore (src/services/prefs).
class PrefsStore {
 public:
  virtual ~PrefsStore() = default;
  // Every stored key and value, read once when `Prefs` is made.
  virtual std::map<std::string, PrefValue, std::less<>> LoadAll() = 0;
  // Insert or replace; committed when it returns (survives the process being killed)
  // unless the answer says otherwise.
  virtual PrefWrite Put(std::string_view key, const PrefValue& value) = 0;
  // Remove the key if present; as Put.
  virtual PrefWrite Remove(std::string_view key) = 0;
  // Starts making every committed change survive a power loss as well; may finish later,
  // off the caller's thread. Stores with nothing to sync ignore it.
  virtual void Sync() {}
  // Called once a frame: a store that works off the caller's thread reports here (on the
  // caller's thread) what it finished since.
  virtual void Settle() {}
  // Why the player's progress is not being kept now; kNone for a store that keeps it, and
  // for memory stores, which were asked to keep nothing.
  virtual PrefsTrouble trouble() const { return PrefsTrouble::kNone; }
};

// Keeps everything in memory; for tests and for runs that must not touch the disk.
class MemoryPrefsStore final : public PrefsStore {
 public:
  std::map<std::string, PrefValue, std::less<>> LoadAll() override { return values_; }
  PrefWrite Put(std::string_view key, const PrefValue& value) override {
    values_.insert_or_assign(std::string(key), value);
    return PrefWrite::kStored;
  }
  PrefWrite Remove(std::string_view key) override {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
    return PrefWrite::kStored;
  }
  const std::map<std::string, PrefValue, std::less<>>& values() const { return values_; }

 private:
  std::map<std::string, PrefValue, std::less<>> values_;
};

class Prefs {
 public:
  // Told of every write: op is "set" or "delete"; value is null for "delete"; `write` says
  // whether the store has it.
  using Observer = std::function<void(std::string_view op, std::string_view key,
                                      const PrefValue* value, PrefWrite write)>;

  explicit Prefs(PrefsStore& store);

  std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const;
  void SetInt(std::string_view key, std::int32_t value);
  std::string GetString(std::string_view key, std::string_view fallback = {}) const;
  void SetString(std::string_view key, std::string_view value);
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  // See PrefsStore::Sync.
  void Sync() { store_.Sync(); }
  // See PrefsStore::Settle and PrefsStore::trouble.
  void Settle() { store_.Settle(); }
  PrefsTrouble trouble() const { return store_.trouble(); }

  void SetObserver(Observer observer) { observer_ = std::move(observer); }

 private:
  void Write(std::string_view key, PrefValue value);

  PrefsStore& store_;
  std::map<std::string, PrefValue, std::less<>> values_;
  Observer observer_;
};

}  // namespace tb
