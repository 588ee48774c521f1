// SPDX-License-Identifier: GPL-3.0-or-later
#include "CurlLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace marrowfen {

namespace {

// The library the headers we build with belong to (libcurl4 on Debian).
constexpr char LibraryName[] = "libcurl.so.4";

// Ends the process with abort, so callers need no failure path: `bind` and `load` go on only with
// a usable pointer.
[[noreturn]] void cannotLoad(const char* why) {
  std::fprintf(stderr, "marrowfen: 无法载入 %s（%s）\n", LibraryName, why ? why : "?");
  std::abort();
}

template <class Function>
void bind(void* library, const char* name, Function& function) {
  // The type comes from the field passed in, not from the library: a name paired with the wrong
  // field could still compile, then be called through the wrong signature.
  function = reinterpret_cast<Function>(::dlsym(library, name));
  // dlerror describes the latest failure and clears it once read, so it is read here, before
  // another dl call.
  if (function == nullptr) cannotLoad(::dlerror());
}

CurlLibrary load() {
  // Kept for the rest of the run, as a linked library would be.
  void* library = ::dlopen(LibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) cannotLoad(::dlerror());
  // Starts each pointer at null. A field added to CurlLibrary needs its own `bind` below, or it
  // stays null until something calls through it.
  CurlLibrary curl{};
  bind(library, "curl_global_init", curl.globalInit);
  bind(library, "curl_easy_init", curl.easyInit);
  bind(library, "curl_easy_cleanup", curl.easyCleanup);
  bind(library, "curl_easy_reset", curl.easyReset);
  bind(library, "curl_easy_setopt", curl.easySetopt);
  bind(library, "curl_easy_perform", curl.easyPerform);
  bind(library, "curl_easy_getinfo", curl.easyGetinfo);
  bind(library, "curl_easy_strerror", curl.easyStrerror);
  bind(library, "curl_easy_option_by_id", curl.easyOptionById);
  bind(library, "curl_easy_escape", curl.easyEscape);
  bind(library, "curl_free", curl.free);
  bind(library, "curl_slist_append", curl.slistAppend);
  bind(library, "curl_slist_free_all", curl.slistFreeAll);
  bind(library, "curl_url", curl.url);
  bind(library, "curl_url_set", curl.urlSet);
  bind(library, "curl_url_get", curl.urlGet);
  bind(library, "curl_url_cleanup", curl.urlCleanup);
  return curl;
}

}  // namespace

const CurlLibrary& libcurl() {
  // C++ runs this initialiser once, even when several threads arrive together: the others wait for
  // `load` to finish.
  static const CurlLibrary loaded = load();
  return loaded;
}

}  // namespace marrowfen
