// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/QueryFirstPage.h"

#include <new>
#include <optional>
#include <string>

#include "CurlTransfer.h"
#include "FetchError.h"
#include "marrowfen/check/FetchSession.h"
#include "marrowfen/check/LookEvidence.h"
#include "marrowfen/check/PageVerdict.h"
#include "marrowfen/check/ProxyVariables.h"
#include "marrowfen/check/SearchAddress.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen {

namespace {

std::u16string resultLine(std::u16string_view head, std::u16string_view itemName,
                          std::u16string_view mark) {
  std::u16string line;
  line.reserve(head.size() + itemName.size() + mark.size());
  line.append(head).append(itemName).append(mark);
  return line;
}

QueryOutcome failed(const Marketplace& marketplace, std::u16string_view itemName, FailureKind kind,
                    std::u16string reason) {
  QueryOutcome outcome;
  outcome.result = QueryOutcome::Result::Failed;
  outcome.line = resultLine(marketplace.lineHead, itemName, FailedMark);
  outcome.failure = kind;
  outcome.reason = std::move(reason);
  return outcome;
}

QueryOutcome runQuery(std::u16string_view itemName, const SellerKey& seller,
                      const QueryOptions& options) {
  const Marketplace& marketplace = options.marketplace;
  const std::string address = marketplace.plainSearchAddress(itemName);
  const std::optional<ProxyVariable> proxy = proxyVariableFor(address);
  if (proxy && !proxyValueUsable(proxy->value)) {
    // libcurl would say it cannot resolve a server; the seller's setting is at fault.
    QueryOutcome outcome =
        failed(marketplace, itemName, FailureKind::Proxy, unusableProxyReason(proxy->name));
    outcome.address = address;
    return outcome;
  }
  PageVerdict verdict(itemName, seller, options.marketplace);
  std::optional<FetchSession> ownSession;
  FetchSession& session = options.session ? *options.session : ownSession.emplace();
  FetchOptions fetching = options.fetch;
  fetching.keepBody = options.evidence != nullptr;
  fetching.userAgent = marketplace.userAgent;
  FetchResult page = FetchPageInto(session, address, verdict.search(), fetching);

  PageFacts facts;
  facts.httpStatus = page.httpStatus;
  facts.finalAddress = page.finalAddress;
  facts.finalHost = hostOf(page.finalAddress);
  facts.finalPath = pathOf(page.finalAddress);
  facts.finalQuery = queryOf(page.finalAddress);
  const bool partial = keepsPartialPage(page.error, page.bodyStarted);
  facts.complete = page.ok();

  const auto reason = [&] {
    return describeFetchError(page.error, page.httpStatus, options.fetch.maxBodyBytes,
                              page.detail);
  };
  QueryOutcome outcome = [&] {
    // A response that landed on a login or block page explains any failure
    // that followed better than the failure itself.
    if (page.error == FetchError::UnsupportedRedirect) {
      return failed(marketplace, itemName, FailureKind::Redirects,
                    u"被重定向到不支持的地址（" + utf8ToUtf16(schemeOf(page.finalAddress)) + u"）");
    }
    // The proxy's refusal is no answer from the search site.
    if (page.error == FetchError::ProxyRefused) {
      return failed(marketplace, itemName, FailureKind::Proxy, reason());
    }
    if (page.error == FetchError::ProxyNotFound || page.error == FetchError::ProxyUnreachable ||
        page.error == FetchError::ProxyTimedOut) {
      // A redirect may have moved the search to another scheme's proxy.
      const auto used = page.finalAddress.empty() ? proxy : proxyVariableFor(page.finalAddress);
      return failed(marketplace, itemName, FailureKind::Proxy,
                    used ? proxyFailureReason(fetchErrorReason(page.error), *used) : reason());
    }
    if (page.httpStatus != 0) {
      if (auto misplaced = verdict.placeFailure(facts))
        return outcomeOf(marketplace, itemName, *misplaced);
    }
    if (!page.ok() && !partial) {
      return failed(marketplace, itemName, failureKindOf(page.error), reason());
    }
    Verdict decided = verdict.decide(facts);
    // A page that broke off keeps the reason the fetch gave.
    if (decided.failure == FailureKind::BrokenOff && page.error != FetchError::BrokenOff) {
      decided.failure = failureKindOf(page.error);
      decided.reason = reason();
    }
    return outcomeOf(marketplace, itemName, decided);
  }();
  outcome.address = address;
  outcome.finalAddress = page.finalAddress;
  outcome.httpStatus = page.httpStatus;
  if (LookEvidence* evidence = options.evidence) {
    evidence->pageForm = LookEvidence::PageForm::Bytes;
    evidence->page = std::move(page.body);
    evidence->charset = std::move(page.charset);
    // An error status still came with its whole body.
    evidence->pageComplete =
        page.ok() || page.error == FetchError::HttpError || page.error == FetchError::ProxyRefused;
  }
  return outcome;
}

}  // namespace

QueryOutcome outcomeOf(const Marketplace& marketplace, std::u16string_view itemName,
                       const Verdict& verdict) {
  if (verdict.presence == Presence::Failed)
    return failed(marketplace, itemName, verdict.failure, verdict.reason);
  QueryOutcome outcome;
  const bool found = verdict.presence == Presence::Found;
  outcome.result = found ? QueryOutcome::Result::Found : QueryOutcome::Result::NotFound;
  outcome.line = resultLine(marketplace.lineHead, itemName, found ? FoundMark : NotFoundMark);
  return outcome;
}

std::optional<QueryOutcome> fieldNotice(std::u16string_view itemName, const SellerKey& seller) {
  QueryOutcome outcome;
  // Blanks alone name no word, so every page would "name every word".
  if (searchWords(itemName).empty()) {
    outcome.result = QueryOutcome::Result::EmptyItemName;
    outcome.notice = EmptyItemNameNotice;
    return outcome;
  }
  if (seller.empty()) {
    outcome.result = QueryOutcome::Result::EmptyWangwang;
    outcome.notice = EmptyWangwangNotice;
    return outcome;
  }
  return std::nullopt;
}

QueryOutcome QueryFirstPage(std::u16string_view itemName, std::u16string_view wangwangId,
                            const QueryOptions& options) {
  try {
    return QueryFirstPage(itemName, SellerKey::read(wangwangId), options);
  } catch (...) {
    // Reading the field ran out of memory: told as the query below tells it.
  }
  QueryOutcome outcome;
  outcome.failure = failureKindOf(FetchError::OutOfMemory);
  outcome.reason = fetchErrorReason(FetchError::OutOfMemory);
  return outcome;
}

QueryOutcome QueryFirstPage(std::u16string_view itemName, const SellerKey& seller,
                            const QueryOptions& options) {
  FetchError error = FetchError::Other;
  try {
    if (auto notice = fieldNotice(itemName, seller)) return std::move(*notice);
    return runQuery(itemName, seller, options);
  } catch (const std::bad_alloc&) {
    error = FetchError::OutOfMemory;
  } catch (...) {
    // Not a shortage of memory: some other fault, told as what it is.
    error = FetchError::Other;
  }
  try {
    return failed(options.marketplace, itemName, failureKindOf(error),
                  describeFetchError(error, 0));
  } catch (...) {
  }
  // Not even the line could be built; the short reason fits without allocating.
  QueryOutcome outcome;
  outcome.failure = failureKindOf(error);
  outcome.reason = fetchErrorReason(error);
  return outcome;
}

}  // namespace marrowfen
