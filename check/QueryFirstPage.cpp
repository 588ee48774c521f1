#include "check/QueryFirstPage.h"

#include <new>
#include <string>

#include "check/FetchSession.h"
#include "check/SearchAddress.h"
#include "check/TextDecoder.h"

namespace marrowfen {

namespace {

std::u16string resultLine(std::u16string_view itemName, std::u16string_view mark) {
  std::u16string line;
  line.reserve(LineHead.size() + itemName.size() + mark.size());
  line.append(LineHead).append(itemName).append(mark);
  return line;
}

QueryOutcome failed(std::u16string_view itemName, std::u16string reason) {
  QueryOutcome outcome;
  outcome.kind = QueryOutcome::Kind::Failed;
  outcome.text = resultLine(itemName, FailedMark);
  outcome.reason = std::move(reason);
  return outcome;
}

QueryOutcome runQuery(std::u16string_view itemName, std::u16string_view wangwangId,
                      const QueryOptions& options) {
  const std::string address = buildSearchAddress(options.searchHost, itemName);
  const PageCheck check = options.session
                              ? PageContains(*options.session, address, wangwangId, options.fetch)
                              : PageContains(address, wangwangId, options.fetch);

  // The marketplace answers anonymous searches with a login page on another
  // host; that page never lists the seller, so it is no answer at all.
  if (check.httpStatus != 0) {
    const std::string landedOn = hostOf(check.finalAddress);
    if (landedOn != hostOf(options.searchHost)) {
      return failed(itemName, u"搜索被转到 " + utf8ToUtf16(landedOn) + u"，可能需要登录");
    }
  }

  QueryOutcome outcome;
  switch (check.presence) {
    case Presence::Found:
      outcome.kind = QueryOutcome::Kind::Found;
      outcome.text = resultLine(itemName, FoundMark);
      return outcome;
    case Presence::NotFound:
      outcome.kind = QueryOutcome::Kind::NotFound;
      outcome.text = resultLine(itemName, NotFoundMark);
      return outcome;
    case Presence::Failed:
      break;
  }
  return failed(itemName, describeFetchError(check.error, check.httpStatus));
}

}  // namespace

QueryOutcome QueryFirstPage(std::u16string_view itemName, std::u16string_view wangwangId,
                            const QueryOptions& options) {
  QueryOutcome outcome;
  try {
    // Only emptiness is checked: blanks are characters a seller may mean.
    if (itemName.empty()) {
      outcome.kind = QueryOutcome::Kind::EmptyItemName;
      outcome.text = EmptyItemNameNotice;
      return outcome;
    }
    if (wangwangId.empty()) {
      outcome.kind = QueryOutcome::Kind::EmptyWangwang;
      outcome.text = EmptyWangwangNotice;
      return outcome;
    }
    return runQuery(itemName, wangwangId, options);
  } catch (const std::bad_alloc&) {
    try {
      return failed(itemName, describeFetchError(FetchError::OutOfMemory, 0));
    } catch (...) {
    }
  } catch (...) {
    try {
      return failed(itemName, describeFetchError(FetchError::Other, 0));
    } catch (...) {
    }
  }
  // Not even the line could be built; the short reason fits without allocating.
  outcome = QueryOutcome();
  outcome.reason = u"内存不足";
  return outcome;
}

}  // namespace marrowfen
