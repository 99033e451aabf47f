#include "services/prefs/local_storage_prefs_store.h"

#include <emscripten/emscripten.h>

#include <cstdlib>

#include "services/prefs/storage_entries.h"

namespace tb {
namespace {

// Frames between tries at writes the storage refused (about two seconds).
constexpr int kRetryFrames = 120;

// Answers 1 when stored, 0 when the browser refused (quota, storage disabled).
// clang-format off
EM_JS(int, tb_storage_set, (const char* key, const char* value, int size), {
  try {
    localStorage.setItem(UTF8ToString(key), UTF8ToString(value, size));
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

// Every entry under the prefix, as JSON [[key, value], ...] (any character, NUL included,
// comes through); malloc'd, the caller frees.
// clang-format off
EM_JS(char*, tb_storage_entries, (const char* prefix), {
  var p = UTF8ToString(prefix);
  var pairs = [];
  try {
    for (var i = 0; i < localStorage.length; i++) {
      var k = localStorage.key(i);
      if (k != null && k.startsWith(p)) pairs.push([k.substring(p.length), localStorage.getItem(k)]);
    }
  } catch (e) {
  }
  pairs.sort(function(a, b) { return a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0; });
  var text = JSON.stringify(pairs);
  var size = lengthBytesUTF8(text) + 1;
  var out = _malloc(size);
  stringToUTF8(text, out, size);
  return out;
});
// clang-format on

// Asks for the store's lock, without waiting for it; the answer comes a moment later.
// clang-format off
EM_JS(void, tb_storage_claim, (const char* name), {
  var lockName = UTF8ToString(name);
  Module.toyboxStoreOwner = Module.toyboxStoreOwner || {};
  var owners = Module.toyboxStoreOwner;
  if (!navigator.locks || !navigator.locks.request) {
    owners[lockName] = 1;
    return;
  }
  owners[lockName] = 0;
  navigator.locks.request(lockName, {ifAvailable: true}, function(lock) {
    if (!lock) {
      owners[lockName] = -1;
      return;
    }
    owners[lockName] = 1;
    return new Promise(function() {});  // held for as long as the page lives
  }).catch(function() { owners[lockName] = -1; });
});
// clang-format on

// 1: this tab holds the lock, -1: another does, 0: not known yet.
// clang-format off
EM_JS(int, tb_storage_owner, (const char* name), {
  var owners = Module.toyboxStoreOwner || {};
  return owners[UTF8ToString(name)] | 0;
});
// clang-format on

}  // namespace

LocalStoragePrefsStore::LocalStoragePrefsStore(std::string prefix, Log log)
    : prefix_(std::move(prefix) + "/"), log_(std::move(log)) {
  tb_storage_claim(("toybox-store:" + prefix_).c_str());
  read_at_start_ = Snapshot();
}

std::string LocalStoragePrefsStore::Snapshot() const {
  char* entries = tb_storage_entries(prefix_.c_str());
  std::string text = entries ? entries : "";
  std::free(entries);
  return text;
}

std::map<std::string, PrefValue, std::less<>> LocalStoragePrefsStore::LoadAll() {
  StorageEntries entries = ParseStorageEntries(read_at_start_);
  if (entries.skipped && log_) {
    log_("PREFS: " + std::to_string(entries.skipped) + " stored value(s) under \"" + prefix_ +
         "\" are not of this game's form; left alone");
  }
  return std::move(entries.values);
}

bool LocalStoragePrefsStore::Write(const std::string& key, const std::optional<PrefValue>& value) {
  const std::string full = prefix_ + key;
  if (!value) return tb_storage_remove(full.c_str()) != 0;
  const std::string text = EncodeStoredValue(*value);
  return tb_storage_set(full.c_str(), text.c_str(), static_cast<int>(text.size())) != 0;
}

PrefWrite LocalStoragePrefsStore::Change(std::string_view key, std::optional<PrefValue> value) {
  if (owner_ == Owner::kAsking) Settle();
  if (owner_ == Owner::kOtherTab) return PrefWrite::kRunOnly;
  // Behind writes still held, never ahead of them.
  if (owner_ == Owner::kMine && held_.empty() && Write(std::string(key), value))
    return PrefWrite::kStored;
  held_.insert_or_assign(std::string(key), std::move(value));
  if (owner_ == Owner::kMine) {
    refused_ = true;
    if (!said_refused_ && log_) {
      said_refused_ = true;
      log_(
          "PREFS: the browser's storage refused a write (full or disabled); progress is not "
          "kept on this device until it takes it, tried again every few seconds");
    }
  }
  return PrefWrite::kLater;
}

PrefWrite LocalStoragePrefsStore::Put(std::string_view key, const PrefValue& value) {
  return Change(key, value);
}

PrefWrite LocalStoragePrefsStore::Remove(std::string_view key) {
  return Change(key, std::nullopt);
}

void LocalStoragePrefsStore::Settle() {
  if (owner_ == Owner::kAsking) {
    const int answer = tb_storage_owner(("toybox-store:" + prefix_).c_str());
    if (answer == 0) return;
    // Granted only after another tab let go: if it changed the store since this tab read it,
    // this tab's values are older and must not go over it.
    if (answer > 0 && Snapshot() == read_at_start_) {
      owner_ = Owner::kMine;
      frames_to_retry_ = 0;
    } else {
      owner_ = Owner::kOtherTab;
      held_.clear();
      if (log_)
        log_(
            "PREFS: the game is open in another tab of this browser, which keeps its progress; "
            "this tab plays with the values saved before it opened, changes are kept for this "
            "visit only");
      return;
    }
  }
  if (owner_ != Owner::kMine || held_.empty() || --frames_to_retry_ > 0) return;
  frames_to_retry_ = kRetryFrames;
  for (auto it = held_.begin(); it != held_.end();) {
    if (!Write(it->first, it->second)) {
      refused_ = true;
      return;
    }
    it = held_.erase(it);
  }
  if (refused_ && log_) log_("PREFS: the browser's storage took the held writes again");
  refused_ = false;
  said_refused_ = false;
}

PrefsTrouble LocalStoragePrefsStore::trouble() const {
  if (owner_ == Owner::kOtherTab) return PrefsTrouble::kOtherCopy;
  return refused_ ? PrefsTrouble::kCannotWrite : PrefsTrouble::kNone;
}

}  // namespace tb
