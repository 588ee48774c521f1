// SPDX-License-Identifier: GPL-3.0-or-later
#include "BrowserMode.h"

#include "marrowfen/browser/LoadEngine.h"

namespace marrowfen::cli {

struct BrowserMode::Settings {
  browser::EngineOptions options;
};

BrowserMode::BrowserMode(const Marketplace& marketplace) : settings_(std::make_unique<Settings>()) {
  settings_->options.marketplace = marketplace;
}
BrowserMode::~BrowserMode() = default;

// One engine a run: headless for checks, visible for the login.
browser::Engine* BrowserMode::engine(bool offscreen) {
  if (engine_ || !loadError_.empty()) return engine_.get();  // loaded once, or never
  settings_->options.offscreen = offscreen;
  browser::LoadedEngine loaded = browser::loadEngine(settings_->options);
  loadError_ = std::move(loaded.error);
  engine_ = std::move(loaded.engine);
  return engine_.get();
}

std::optional<QueryOutcome> BrowserMode::check(std::u16string_view itemName,
                                               const SellerKey& seller, LookEvidence* evidence) {
  browser::Engine* running = engine(true);
  if (running == nullptr) return std::nullopt;
  return running->checkHeadless(itemName, seller, evidence);
}

EngineLook BrowserMode::look(std::u16string_view itemName, const SellerKey& seller,
                             const std::stop_token&, LookEvidence* evidence) {
  EngineLook seen;
  seen.outcome = check(itemName, seller, evidence);
  if (!seen.outcome) seen.unavailable = loadError_;
  return seen;
}

EngineLook BrowserMode::lookOnPhone(std::u16string_view itemName, const SellerKey& seller,
                                    const std::stop_token&, LookEvidence* evidence) {
  EngineLook seen;
  if (browser::Engine* running = engine(true)) {
    seen.outcome = running->checkOnPhone(itemName, seller, evidence);
  } else {
    seen.unavailable = loadError_;
  }
  return seen;
}

bool BrowserMode::logIn(std::u16string_view itemName) {
  browser::Engine* running = engine(false);
  return running != nullptr && running->logIn(itemName);
}

std::u16string_view defaultLoginItem() { return browser::DefaultLoginItem; }

}  // namespace marrowfen::cli
