/*
 * Opens libcurl with dlopen, looks up its functions by name and fills a table of pointers to call
 * through. Load does this once, and its outcome, good or bad, stays in a static that LoadCurl
 * reads. A failure therefore lasts for the whole process: later calls return null with the same
 * reason, without a retry.
 */
#include "services/http/curl_library.h"

#include <dlfcn.h>

#include <string>

namespace tb {

namespace {

// The library's file: the soname of libcurl 4 (the ABI every libcurl since 7.16 keeps).
constexpr const char* kLibraryFile = "libcurl.so.4";

struct Loaded {
  CurlLibrary functions;
  std::string error;  // why it could not be loaded
  bool ok = false;
};

Loaded Load() {
  Loaded out;
  // RTLD_NOW makes unresolved symbols fail here instead of at some later call.
  void* handle = dlopen(kLibraryFile, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    out.error = std::string("libcurl could not be loaded (") + (why ? why : kLibraryFile) + ")";
    return out;
  }
  bool all = true;
  // The cast takes its type from the slot, so a name paired with the wrong slot still compiles.
  // Once `all` is false, further missing names leave the first error in place.
  const auto find = [&](auto& slot, const char* name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
    if (!slot && all) {
      all = false;
      out.error = std::string("libcurl has no ") + name + " (too old a version)";
    }
  };
  CurlLibrary& f = out.functions;
  find(f.global_init, "curl_global_init");
  find(f.multi_init, "curl_multi_init");
  find(f.multi_cleanup, "curl_multi_cleanup");
  find(f.multi_add_handle, "curl_multi_add_handle");
  find(f.multi_remove_handle, "curl_multi_remove_handle");
  find(f.multi_poll, "curl_multi_poll");
  find(f.multi_perform, "curl_multi_perform");
  find(f.multi_info_read, "curl_multi_info_read");
  find(f.easy_init, "curl_easy_init");
  find(f.easy_setopt, "curl_easy_setopt");
  find(f.easy_getinfo, "curl_easy_getinfo");
  find(f.easy_cleanup, "curl_easy_cleanup");
  find(f.easy_strerror, "curl_easy_strerror");
  find(f.easy_perform, "curl_easy_perform");
  find(f.slist_append, "curl_slist_append");
  find(f.slist_free_all, "curl_slist_free_all");
  find(f.url, "curl_url");
  find(f.url_set, "curl_url_set");
  find(f.url_get, "curl_url_get");
  find(f.url_strerror, "curl_url_strerror");
  find(f.url_cleanup, "curl_url_cleanup");
  find(f.free, "curl_free");
  if (!all) return out;  // the handle stays open: nothing of it is used, and it is small
  // Calls through the table itself, so it has to follow the check that every pointer was found.
  if (f.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    out.error = "libcurl could not be initialised";
    return out;
  }
  out.ok = true;
  return out;
}

const Loaded& Library() {
  static const Loaded loaded = Load();  // thread-safe, once
  return loaded;
}

}  // namespace

const CurlLibrary* LoadCurl(std::string* error) {
  const Loaded& loaded = Library();
  if (!loaded.ok) {
    if (error) *error = loaded.error;
    return nullptr;
  }
  // Points into the static, so callers must not free it.
  return &loaded.functions;
}

}  // namespace tb
