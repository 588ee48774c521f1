// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "marrowfen/check/QueryFirstPage.h"
#include "marrowfen/check/SecondLook.h"

namespace marrowfen::browser {
class Engine;
}

namespace marrowfen::cli {

// The command line's way into the browser engine (--browser, --login): the
// plug-in is loaded on first use only, so the plain check never pays for it.
class BrowserMode : public SecondLook {
 public:
  explicit BrowserMode(const Marketplace& marketplace = shippedMarketplace());
  ~BrowserMode() override;
  BrowserMode(const BrowserMode&) = delete;
  BrowserMode& operator=(const BrowserMode&) = delete;

  // Checks in the headless engine; a login or block page fails. Nothing when
  // the engine could not be started (loadError() says why). `evidence`, when
  // not null, receives what the page showed.
  std::optional<QueryOutcome> check(std::u16string_view itemName, const SellerKey& seller,
                                    LookEvidence* evidence);
  // The same check, for the checker.
  EngineLook look(std::u16string_view itemName, const SellerKey& seller,
                  const std::stop_token& cancel, LookEvidence* evidence) override;
  // The phone's search, for the checker.
  EngineLook lookOnPhone(std::u16string_view itemName, const SellerKey& seller,
                         const std::stop_token& cancel, LookEvidence* evidence) override;
  // Opens the visible login window on the search for `itemName`; true once
  // the results show there, false when it was closed first or the engine
  // could not be started.
  bool logIn(std::u16string_view itemName);
  const std::string& loadError() const { return loadError_; }

 private:
  browser::Engine* engine(bool offscreen);

  struct Settings;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<browser::Engine> engine_;
  std::string loadError_;
};

// What --login searches for when given no item name.
std::u16string_view defaultLoginItem();

}  // namespace marrowfen::cli
