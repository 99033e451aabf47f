// libcurl, loaded when the HTTP client first needs it rather than with the program: with its
// thirty-odd libraries (TLS, name look-ups, compression) loaded at start-up, the program
// starts later and bigger, and every library loaded after them (the GL driver above all) is
// linked against a longer list, for runs that may not fetch anything for a while or at all.
// The HTTP client starts the loading on a helper thread of its own once start-up is over
// (CurlHttpClient::Prepare), so that the first request finds it ready.
#pragma once

#include <curl/curl.h>

#include <string>

namespace tb {

// The functions of libcurl the client calls, with the header's own types.
struct CurlLibrary {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_easy_perform) easy_perform = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_set) url_set = nullptr;
  decltype(&curl_url_get) url_get = nullptr;
  decltype(&curl_url_strerror) url_strerror = nullptr;
  decltype(&curl_url_cleanup) url_cleanup = nullptr;
  decltype(&curl_free) free = nullptr;
};

// The library, loaded and globally initialised on the first call from any thread (later
// calls wait for that one); null when it cannot be loaded, with why in `error`.
const CurlLibrary* LoadCurl(std::string* error = nullptr);

}  // namespace tb
