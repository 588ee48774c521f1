// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace marrowfen {

class NeedleSearch;

// Takes a page's text as it arrives, in pieces cut anywhere.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // `text` holds what the sink kept of earlier pieces followed by the newest
  // one; the sink leaves in it only what a later piece may still need.
  virtual void take(std::u16string& text) = 0;
  // No further text can change what the sink will say.
  virtual bool settled() const = 0;
  // When the sink only looks for needles, the search that holds them, so the
  // fetch may look for them in the raw bytes instead of decoding the page.
  virtual NeedleSearch* needleSearch() { return nullptr; }
};

}  // namespace marrowfen
