// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "FetchError.h"
#include "marrowfen/check/FetchOptions.h"

namespace marrowfen {

class FetchSession;
class NeedleSearch;

// How one fetch ended. The page itself went to a search, and is kept only
// when asked (FetchOptions::keepBody).
struct FetchResult {
  FetchError error = FetchError::None;
  std::string detail;   // libcurl's own words on the failure (see failureDetail)
  long httpStatus = 0;  // of the last response (the proxy's when it refused); 0 when none arrived
  std::string finalAddress;  // where the redirects ended, or the address a redirect was refused to
  bool bodyStarted = false;  // some body bytes arrived before a failure
  // With FetchOptions::keepBody: the body's bytes, Content-Encoding undone,
  // up to the size limit; and the encoding they were read in.
  std::string body;
  std::string charset;
  bool ok() const { return error == FetchError::None; }
};

// One GET of `address` through libcurl: the options' user-agent, proxy from
// the environment, redirects followed to http and https only, no request
// headers of our own. The body is looked at as it arrives, with the charset it
// declares (see sniffCharset), for the needles of `sink`: in its bytes where
// that is exact, else in its text, where a character cut between two reads
// decodes as one. Once the search is settled the rest of the body is read but
// no longer searched. An option libcurl refuses ends the fetch before any
// request as FetchError::Setup (or OutOfMemory), naming the option in the
// detail. Never throws.
FetchResult FetchPageInto(FetchSession& session, std::string_view address, NeedleSearch& sink,
                          const FetchOptions& options = {});

}  // namespace marrowfen
