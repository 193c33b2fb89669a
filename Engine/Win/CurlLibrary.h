#pragma once
// libcurl ("libcurl.so.4"), opened at the first web request rather than
// linked, so that a program that never makes one neither loads it nor the
// many libraries it depends on at start-up.
//
// The library is opened once for the process (safe from any thread) and
// every entry the web requests use is looked up; when it cannot be opened
// or an entry is missing the load fails for good (not retried) and says
// why. The module stays open until exit, as libcurl's global state does.
#include <curl/curl.h>

#include <string>

namespace Win {

inline constexpr const char* kCurlModuleName = "libcurl.so.4";

// The looked-up entries, each the library's function of the same name
// after "curl_".
struct CurlFunctions {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_setopt) multi_setopt = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_wait) multi_wait = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// The entries, loaded on the first call; null when the library is not
// available, `error` (if given) then saying why.
const CurlFunctions* LoadCurl(std::string* error = nullptr);

} // namespace Win
