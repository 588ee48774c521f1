// SPDX-License-Identifier: GPL-3.0-or-later
#include "CheckRun.h"

#include <string>
#include <thread>

#include "AsciiText.h"
#include "BrowserMode.h"
#include "Console.h"
#include "ExitStatus.h"
#include "Options.h"
#include "OutcomeJson.h"
#include "marrowfen/check/Answer.h"
#include "marrowfen/check/AnswerSubscriber.h"
#include "marrowfen/check/ProxyVariables.h"
#include "marrowfen/check/SearchAddress.h"

namespace marrowfen::cli {

int exitStatusFor(QueryOutcome::Kind kind) {
  switch (kind) {
    case QueryOutcome::Kind::Found:
      return ExitFound;
    case QueryOutcome::Kind::NotFound:
      return ExitNotFound;
    default:
      return ExitOther;
  }
}

int Checker::check(std::u16string_view itemName, std::u16string_view wangwangId,
                   std::optional<long> lineNumber) {
  const std::u16string where =
      lineNumber ? u"第 " + ascii(std::to_string(*lineNumber)) + u" 行: " : u"";
  // A field with nothing to check yields its notice without a request, for both ways.
  const bool requests = !fieldNotice(itemName, wangwangId);
  if (requests && lastRequestEnd_) {
    // The marketplace is a shared service; a batch must not look like a crawler.
    std::this_thread::sleep_until(*lastRequestEnd_ +
                                  std::chrono::duration_cast<Clock::duration>(options_.pace));
  }
  QueryOptions query;
  query.session = &session_;
  const auto start = Clock::now();
  std::optional<QueryOutcome> checked;
  if (browser_ != nullptr && requests) {
    checked = proxyFailure(itemName);
    if (!checked) checked = browser_->check(itemName, trimmedWangwangId(wangwangId));
    if (!checked) {
      engineMissing_ = true;
      console_.err(u"marrowfen-check: ", browser_->loadError());
      return ExitOther;
    }
  } else {
    checked = QueryFirstPage(itemName, wangwangId, query);
  }
  const QueryOutcome& outcome = *checked;
  const auto end = Clock::now();
  if (requests) lastRequestEnd_ = end;

  if (answers_ != nullptr) {
    const auto way = browser_ != nullptr ? CheckWay::Engine : CheckWay::Plain;
    if (auto answer =
            answerOf(itemName, wangwangId, outcome, way, std::chrono::system_clock::now()))
      answers_->answered(*answer);
  }
  if (options_.watch && !outcome.isNotice()) {
    // The watch prints what changed, not the answer.
  } else if (options_.json) {
    console_.outBytes(outcomeJson(itemName, wangwangId, outcome, end - start, lineNumber));
  } else if (outcome.isNotice()) {
    console_.err(where + outcome.text);
  } else {
    console_.out(outcome.text);
    if (!outcome.reason.empty()) {
      console_.err(where + outcome.reason);
      if (!outcome.address.empty()) console_.err(where + u"搜索地址: ", outcome.address);
    }
  }
  return exitStatusFor(outcome.kind);
}

// A proxy setting the plain check could not use fails the engine's check in
// the same words, before the engine starts: it must never go around the proxy.
std::optional<QueryOutcome> Checker::proxyFailure(std::u16string_view itemName) {
  const std::string address = taobao().engineSearchAddress(itemName);
  const auto proxy = proxyVariableFor(address);
  if (!proxy || proxyValueUsable(proxy->value)) return std::nullopt;
  QueryOutcome outcome =
      outcomeOf(itemName, {Presence::Failed, FailureKind::Proxy, unusableProxyReason(proxy->name)});
  outcome.address = address;
  return outcome;
}

}  // namespace marrowfen::cli
