/*
 * Turns a shared library opened at run time into a table of typed function pointers. LoadCurl
 * keeps the outcome in a function-local static, which Open fills on the first call by opening the
 * module and running LookUp for each entry. Later calls read that stored outcome, whether it is
 * the full table or an error text.
 */
#include "Engine/Win/CurlLibrary.h"

#include <mutex>

#include "Engine/Win/DynamicLibrary.h"

namespace Win {

namespace {

// When loaded is true, each pointer in functions is set; when false, error holds the reason.
struct CurlLoad {
    CurlFunctions functions;
    bool loaded = false;
    std::string error;
};

// F is deduced from the table field, so the cast takes its signature from libcurl's header. A name
// paired with a field of another type would still compile.
template <typename F>
bool LookUp(ModuleHandle module, const char* name, F& entry, std::string& error)
{
    entry = reinterpret_cast<F>(GetProcAddress(module, name));
    if (entry == nullptr) error = std::string(kCurlModuleName) + " lacks " + name;
    return entry != nullptr;
}

CurlLoad Open()
{
    CurlLoad load;
    const ModuleHandle module = LoadLibrary(kCurlModuleName);
    if (module == nullptr) {
        load.error = "could not open " + std::string(kCurlModuleName) + ": " + GetLastLibraryError();
        return load;
    }
    CurlFunctions& f = load.functions;
    std::string& e = load.error;
    // Up to the first missing entry, which the error names.
    const bool found = LookUp(module, "curl_global_init", f.global_init, e) &&
                       LookUp(module, "curl_easy_init", f.easy_init, e) &&
                       LookUp(module, "curl_easy_cleanup", f.easy_cleanup, e) &&
                       LookUp(module, "curl_easy_setopt", f.easy_setopt, e) &&
                       LookUp(module, "curl_easy_getinfo", f.easy_getinfo, e) &&
                       LookUp(module, "curl_easy_strerror", f.easy_strerror, e) &&
                       LookUp(module, "curl_multi_init", f.multi_init, e) &&
                       LookUp(module, "curl_multi_cleanup", f.multi_cleanup, e) &&
                       LookUp(module, "curl_multi_setopt", f.multi_setopt, e) &&
                       LookUp(module, "curl_multi_add_handle", f.multi_add_handle, e) &&
                       LookUp(module, "curl_multi_remove_handle", f.multi_remove_handle, e) &&
                       LookUp(module, "curl_multi_perform", f.multi_perform, e) &&
                       LookUp(module, "curl_multi_wait", f.multi_wait, e) &&
                       LookUp(module, "curl_multi_info_read", f.multi_info_read, e) &&
                       LookUp(module, "curl_slist_append", f.slist_append, e) &&
                       LookUp(module, "curl_slist_free_all", f.slist_free_all, e);
    if (!found) {
        FreeLibrary(module);
        // Entries found before the miss point into the module just released, so none may stay in
        // the table.
        load.functions = {};
        return load;
    }
    load.loaded = true;
    return load;
}

} // namespace

const CurlFunctions* LoadCurl(std::string* error)
{
    // Made once for the process; the module is never closed.
    static const CurlLoad load = Open();
    // Written on failure only, and on later calls too; after a success the caller's string keeps
    // its old content.
    if (!load.loaded && error != nullptr) *error = load.error;
    // Points into the static, so callers share one table and must not free it.
    return load.loaded ? &load.functions : nullptr;
}

} // namespace Win
