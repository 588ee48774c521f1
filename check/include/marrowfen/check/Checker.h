// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "marrowfen/check/Answer.h"
#include "marrowfen/check/AnswerSubscriber.h"
#include "marrowfen/check/FetchSession.h"
#include "marrowfen/check/KnownSeller.h"
#include "marrowfen/check/LookEvidence.h"
#include "marrowfen/check/QueryFirstPage.h"
#include "marrowfen/check/SearchPace.h"
#include "marrowfen/check/SecondLook.h"

namespace marrowfen {

// The clock the pace is kept by; tests put their own in its place.
class PaceClock {
 public:
  virtual ~PaceClock() = default;
  virtual std::chrono::steady_clock::time_point now() = 0;
  // Returns early once `cancel` is asked to stop.
  virtual void sleepUntil(std::chrono::steady_clock::time_point until,
                          const std::stop_token& cancel) = 0;
};

// How the engine is used, when there is one.
enum class EngineUse {
  // The plain check first; the engine looks again when the plain check met a
  // login or captcha page, or a results page that shows no listing.
  SecondLook,
  // The engine is the only look.
  Only,
};

struct CheckerOptions {
  QueryOptions query;  // its session is not used: the checker keeps its own
  // Between the end of one request and the start of the next: the
  // marketplace is a shared service, and a batch must not look like a crawler.
  std::chrono::steady_clock::duration pace{};
  // The engine's searches are further kept the marketplace's
  // engineSearchGap apart, booked in this file (SearchPace) so that the gap
  // holds across runs and front ends; empty: within this checker only.
  std::filesystem::path engineSearchBook;
  // Told on the checker's thread before it waits `wait` for that gap.
  std::function<void(std::chrono::milliseconds wait, std::chrono::milliseconds gap)> enginePaceWait;
  EngineUse engineUse = EngineUse::SecondLook;
  // Keep what each look saw in the report: only when the seller asks, since
  // a page is large and the answer needs none of it.
  bool keepEvidence = false;
  // What earlier answers taught about sellers named by nick, for the engine's
  // listing data without nicks; none when null. Must outlive the checker.
  SellerMemory* memory = nullptr;
};

struct CheckReport {
  // The answer, or the notice for a field with nothing to check; nothing when
  // the check was cancelled, or when the engine was its only look and could
  // not be used.
  std::optional<Answer> answer;
  std::string engineUnavailable;  // why the engine could not look (UTF-8); empty otherwise
  // With CheckerOptions::keepEvidence, what each look made saw, in the order
  // they were made (the plain check's before the engine's second look).
  std::vector<LookEvidence> evidence;
};

// The one road from a search to its answer, for every front end: checks one
// search at a time over one kept-alive session, at the pace (the only one:
// the engine keeps none of its own), lets the engine look (again) when it should, and tells the
// subscribers of each answer before returning it. Notices and cancelled checks are no answers: no
// subscriber hears of them. Not for two threads at once.
class Checker {
 public:
  // `engine` and `clock` must outlive the checker; a null clock is the steady one.
  explicit Checker(CheckerOptions options, SecondLook* engine = nullptr,
                   PaceClock* clock = nullptr);
  ~Checker();
  Checker(const Checker&) = delete;
  Checker& operator=(const Checker&) = delete;

  // Told in the order subscribed; each must outlive the checker.
  void subscribe(AnswerSubscriber& subscriber);

  // `where`: the computer's first page, or the phone's search, which only
  // the engine can read (without one, no answer: engineUnavailable says why).
  CheckReport check(std::u16string_view itemName, std::u16string_view wangwangId,
                    const std::stop_token& cancel = {}, Where where = Where::Pc);

 private:
  struct Looked;
  Looked look(std::u16string_view itemName, const SellerKey& seller, const std::stop_token& cancel);
  // The engine's look alone, at the computer's page or the phone's.
  Looked engineOnly(std::u16string_view itemName, const SellerKey& seller,
                    const std::stop_token& cancel, Where where);
  SellerKey known(const SellerKey& seller) const;
  // Waits for the engine's turn; false when cancelled meanwhile.
  bool awaitEngineTurn(Looked& looked, const std::stop_token& cancel);
  std::optional<QueryOutcome> proxyFailure(const Marketplace& marketplace,
                                           std::u16string_view itemName) const;

  CheckerOptions options_;
  SecondLook* engine_;
  PaceClock* clock_;
  std::vector<AnswerSubscriber*> subscribers_;
  FetchSession session_;
  SearchPace enginePace_;
  std::optional<std::chrono::steady_clock::time_point> lastRequestEnd_;
};

// Whether the engine should look again after the plain check's outcome.
bool needsSecondLook(const QueryOutcome& plain);

}  // namespace marrowfen
