// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/Checker.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "marrowfen/check/ProxyVariables.h"
#include "marrowfen/check/SearchAddress.h"

namespace marrowfen {

namespace {

class SteadyClock final : public PaceClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleepUntil(std::chrono::steady_clock::time_point until,
                  const std::stop_token& cancel) override {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_until(lock, cancel, until, [] { return false; });
  }
};

SteadyClock steadyClock;

}  // namespace

bool needsSecondLook(const QueryOutcome& plain) {
  // The plain check cannot see past a login or captcha page, nor listings
  // drawn by script (the words are there, the listings not).
  return plain.result == QueryOutcome::Result::Failed &&
         (isWall(plain.failure) || plain.failure == FailureKind::NoListings);
}

struct Checker::Looked {
  std::optional<QueryOutcome> outcome;  // nothing when no look could be made
  CheckWay way = CheckWay::Plain;
  std::string engineUnavailable;
  std::vector<LookEvidence> evidence;
  // Spent waiting for the engine's turn: no part of how long the check took.
  std::chrono::steady_clock::duration paced{};

  // A place for what the next look sees, when it is to be kept.
  LookEvidence* keep(bool keeping, CheckWay lookWay) {
    if (!keeping) return nullptr;
    LookEvidence& kept = evidence.emplace_back();
    kept.way = lookWay;
    return &kept;
  }
  // The look ended with `concluded`; one that gave no outcome saw nothing to keep.
  void concluded(LookEvidence* kept, const std::optional<QueryOutcome>& lookOutcome) {
    if (kept == nullptr) return;
    if (lookOutcome) {
      kept->outcome = *lookOutcome;
    } else {
      evidence.pop_back();
    }
  }
};

Checker::Checker(CheckerOptions options, SecondLook* engine, PaceClock* clock)
    : options_(std::move(options)),
      engine_(engine),
      clock_(clock ? clock : &steadyClock),
      enginePace_(options_.engineSearchBook, options_.query.marketplace.engineSearchGap) {}

Checker::~Checker() = default;

void Checker::subscribe(AnswerSubscriber& subscriber) { subscribers_.push_back(&subscriber); }

CheckReport Checker::check(std::u16string_view itemName, std::u16string_view wangwangId,
                           const std::stop_token& cancel, Where where) {
  CheckReport report;
  const SellerKey seller = SellerKey::read(wangwangId);
  // A field with nothing to check yields its notice without a request, and
  // without waiting for the pace, whichever way would have looked.
  if (auto notice = fieldNotice(itemName, seller)) {
    report.answer =
        answerOf(itemName, wangwangId, *notice, CheckWay::Plain, std::chrono::system_clock::now());
    return report;
  }
  if (lastRequestEnd_) clock_->sleepUntil(*lastRequestEnd_ + options_.pace, cancel);
  const auto start = clock_->now();
  Looked looked = where == Where::Phone ? engineOnly(itemName, seller, cancel, Where::Phone)
                                         : look(itemName, seller, cancel);
  const auto end = clock_->now();
  lastRequestEnd_ = end;
  report.engineUnavailable = std::move(looked.engineUnavailable);
  if (!looked.outcome || cancel.stop_requested()) return report;
  report.evidence = std::move(looked.evidence);
  Answer answer =
      answerOf(itemName, wangwangId, *looked.outcome, looked.way, std::chrono::system_clock::now());
  answer.took = end - start - looked.paced;
  answer.where = where;
  for (AnswerSubscriber* subscriber : subscribers_) subscriber->answered(answer);
  report.answer = std::move(answer);
  return report;
}

Checker::Looked Checker::look(std::u16string_view itemName, const SellerKey& seller,
                              const std::stop_token& cancel) {
  if (engine_ != nullptr && options_.engineUse == EngineUse::Only)
    return engineOnly(itemName, seller, cancel, Where::Pc);
  Looked looked;
  // Room for both looks, so that the first one's place stays where it is.
  if (options_.keepEvidence) looked.evidence.reserve(2);
  QueryOptions query = options_.query;
  query.session = &session_;
  query.fetch.cancel = cancel;
  query.evidence = looked.keep(options_.keepEvidence, CheckWay::Plain);
  QueryOutcome plain = QueryFirstPage(itemName, seller, query);
  looked.concluded(query.evidence, plain);
  if (engine_ != nullptr && needsSecondLook(plain) && awaitEngineTurn(looked, cancel)) {
    LookEvidence* evidence = looked.keep(options_.keepEvidence, CheckWay::Engine);
    EngineLook seen = engine_->look(itemName, known(seller), cancel, evidence);
    looked.concluded(evidence, seen.outcome);
    if (seen.outcome) {
      looked.way = CheckWay::Engine;
      looked.outcome = std::move(*seen.outcome);
      return looked;
    }
    // The plain answer stands.
    looked.engineUnavailable = std::move(seen.unavailable);
  }
  looked.outcome = std::move(plain);
  return looked;
}

Checker::Looked Checker::engineOnly(std::u16string_view itemName, const SellerKey& seller,
                                    const std::stop_token& cancel, Where where) {
  Looked looked;
  looked.way = CheckWay::Engine;
  if (engine_ == nullptr) {
    looked.engineUnavailable = "手机搜索只能用浏览器引擎查询";
    return looked;
  }
  const bool phone = where == Where::Phone;
  const Marketplace& marketplace = options_.query.marketplace;
  if ((looked.outcome = proxyFailure(phone ? marketplace.onPhone() : marketplace, itemName)))
    return looked;
  if (!awaitEngineTurn(looked, cancel)) return looked;
  LookEvidence* evidence = looked.keep(options_.keepEvidence, CheckWay::Engine);
  EngineLook seen = phone ? engine_->lookOnPhone(itemName, known(seller), cancel, evidence)
                          : engine_->look(itemName, known(seller), cancel, evidence);
  looked.outcome = std::move(seen.outcome);
  looked.concluded(evidence, looked.outcome);
  looked.engineUnavailable = std::move(seen.unavailable);
  return looked;
}

bool Checker::awaitEngineTurn(Looked& looked, const std::stop_token& cancel) {
  if (cancel.stop_requested()) return false;
  const std::chrono::milliseconds wait = enginePace_.reserve();
  if (wait.count() > 0) {
    if (options_.enginePaceWait) options_.enginePaceWait(wait, enginePace_.pace());
    const auto before = clock_->now();
    clock_->sleepUntil(before + wait, cancel);
    looked.paced += clock_->now() - before;
  }
  return !cancel.stop_requested();
}

// Only the engine reads listing data, which may carry no nick: it is told
// what the memory keeps of a nick; the plain check is not.
SellerKey Checker::known(const SellerKey& seller) const {
  if (options_.memory == nullptr || seller.isItem()) return seller;
  return seller.knowing(options_.memory->recall(seller.text()));
}

// A proxy setting the plain check could not use fails the engine's check in
// the same words, before the engine starts: it must never go around the proxy.
std::optional<QueryOutcome> Checker::proxyFailure(const Marketplace& marketplace,
                                                  std::u16string_view itemName) const {
  const std::string address = marketplace.engineSearchAddress(itemName);
  const auto proxy = proxyVariableFor(address);
  if (!proxy || proxyValueUsable(proxy->value)) return std::nullopt;
  QueryOutcome outcome =
      outcomeOf(marketplace, itemName,
                {Presence::Failed, FailureKind::Proxy, unusableProxyReason(proxy->name)});
  outcome.address = address;
  return outcome;
}

}  // namespace marrowfen
