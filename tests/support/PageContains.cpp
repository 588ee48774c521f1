// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PageContains.h"

#include <new>

#include "NeedleSearch.h"
#include "marrowfen/check/Encoding.h"
#include "marrowfen/check/FetchSession.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen::testing {

// Fetches a page while searching it for a needle and turns the outcome into a verdict, or fetches
// it whole and decodes its text. The overloads that take a session do the work; the others make a
// session for one call and turn exceptions into error codes.
PageCheck PageContains(FetchSession& session, std::string_view address, std::u16string_view needle,
                       const FetchOptions& options) {
  NeedleSearch search(needle);
  FetchResult page = FetchPageInto(session, address, search, options);
  PageCheck check;
  check.error = page.error;
  check.detail = std::move(page.detail);
  check.httpStatus = page.httpStatus;
  check.finalAddress = std::move(page.finalAddress);

  if (page.httpStatus >= 400) {
    // An error page is no result page, whatever it contains.
    check.error = FetchError::HttpError;
    return check;
  }
  const bool partial = keepsPartialPage(page.error, page.bodyStarted);
  if (!page.ok() && !partial) return check;

  // A hit in a partial page is conclusive and clears the error. A miss there proves nothing, as
  // the needle may lie in the part not received, so NotFound needs a complete page.
  if (search.found(0)) {
    check.presence = Presence::Found;
    check.error = FetchError::None;
  } else if (page.ok()) {
    check.presence = Presence::NotFound;
  }
  return check;
}

PageCheck PageContains(std::string_view address, std::u16string_view needle,
                       const FetchOptions& options) {
  PageCheck check;
  try {
    // Made inside the try block, so a failure to set up the session is reported as an error code
    // too.
    FetchSession session;
    return PageContains(session, address, needle, options);
  } catch (const std::bad_alloc&) {
    check.error = FetchError::OutOfMemory;
  } catch (...) {
    check.error = FetchError::Other;
  }
  return check;
}

KeptPage FetchKept(FetchSession& session, std::string_view address, const FetchOptions& options) {
  // A needle no decoder yields (a lone surrogate): the search never settles,
  // so the charset is decided as for any page and every byte is read.
  NeedleSearch never(std::u16string(1, char16_t{0xDC00}));
  FetchOptions keeping = options;
  keeping.keepBody = true;
  KeptPage page{FetchPageInto(session, address, never, keeping), {}};
  // With a charset name that is not recognised, text stays empty and only the raw body is
  // available.
  if (const auto encoding = encodingForName(page.charset)) {
    TextDecoder(*encoding).decode(page.body, true, page.text);
  }
  return page;
}

KeptPage FetchKept(std::string_view address, const FetchOptions& options) {
  KeptPage page;
  try {
    FetchSession session;
    return FetchKept(session, address, options);
  } catch (const std::bad_alloc&) {
    page.error = FetchError::OutOfMemory;
  } catch (...) {
    page.error = FetchError::Other;
  }
  return page;
}

}  // namespace marrowfen::testing
