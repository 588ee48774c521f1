// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// libcurl's header, for its types and constants; its functions are called
// through libcurl() only, so only .cpp files include this.
#include <curl/curl.h>

namespace marrowfen {

// The libcurl functions the check code calls. libcurl, with the two dozen
// libraries it brings in (TLS, HTTP/2, IDN, LDAP, Kerberos, SSH …), is loaded
// by the first call that needs it rather than when a program starts: the
// window draws its first frame without them, and a run that asks nothing of
// the network never loads them.
struct CurlLibrary {
  decltype(&::curl_global_init) globalInit;
  decltype(&::curl_easy_init) easyInit;
  decltype(&::curl_easy_cleanup) easyCleanup;
  decltype(&::curl_easy_reset) easyReset;
  decltype(&::curl_easy_setopt) easySetopt;  // pass long, pointers or curl_off_t, as libcurl reads them
  decltype(&::curl_easy_perform) easyPerform;
  decltype(&::curl_easy_getinfo) easyGetinfo;
  decltype(&::curl_easy_strerror) easyStrerror;
  decltype(&::curl_easy_option_by_id) easyOptionById;
  decltype(&::curl_easy_escape) easyEscape;
  decltype(&::curl_free) free;
  decltype(&::curl_slist_append) slistAppend;
  decltype(&::curl_slist_free_all) slistFreeAll;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) urlSet;
  decltype(&::curl_url_get) urlGet;
  decltype(&::curl_url_cleanup) urlCleanup;
};

// Loads libcurl the first time it is called, from any thread. The packages
// depend on it, so a system without it is a broken installation: the
// program says so on standard error and stops.
const CurlLibrary& libcurl();

}  // namespace marrowfen
