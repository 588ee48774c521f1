// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "marrowfen/check/LookEvidence.h"
#include "marrowfen/check/QueryFirstPage.h"
#include "marrowfen/check/SellerKey.h"

namespace marrowfen {

// What the browser engine saw, or why it could not look at all.
struct EngineLook {
  std::optional<QueryOutcome> outcome;  // nothing when the engine could not be used
  std::string unavailable;              // why not (UTF-8); empty when it looked
};

// A look at a search through the browser engine, which sees what the plain
// check cannot: listings drawn by script, and past a login or captcha page
// with the seller's help. The checker calls it from its own thread.
class SecondLook {
 public:
  virtual ~SecondLook() = default;
  // `seller` is not empty, and knows what the checker's memory keeps of a
  // nick. A look that is cancelled may return at once, with anything. `evidence`,
  // when given, receives the page and the listing answers it saw, as far as
  // this engine keeps them; the checker sets its way and outcome.
  virtual EngineLook look(std::u16string_view itemName, const SellerKey& seller,
                          const std::stop_token& cancel, LookEvidence* evidence) = 0;
  // The same look at the phone's search, read as a buyer scrolls it. An
  // engine that cannot look as a phone says so, and gives no outcome.
  virtual EngineLook lookOnPhone(std::u16string_view itemName, const SellerKey& seller,
                                 const std::stop_token& cancel, LookEvidence* evidence);
};

}  // namespace marrowfen
