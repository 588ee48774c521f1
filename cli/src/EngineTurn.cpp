// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineTurn.h"

#include <cstdio>
#include <string>

#include "Console.h"
#include "marrowfen/history/HistoryLocation.h"

namespace marrowfen::cli {

namespace {

// Seconds, with `decimals` places; digits only, so as UTF-16 as they are.
std::u16string seconds(std::chrono::milliseconds time, int decimals) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%.*f", decimals,
                                   static_cast<double>(time.count()) / 1000.0);
  return {text, text + (length > 0 ? length : 0)};
}

}  // namespace

std::filesystem::path engineSearchBook() {
  return history::defaultSearchPaceFile().value_or(std::filesystem::path());
}

void tellEngineWait(Console& console, std::chrono::milliseconds wait,
                    std::chrono::milliseconds gap) {
  console.err(u"marrowfen-check: 两次搜索至少相隔 " + seconds(gap, 0) + u" 秒，等待 " +
              seconds(wait, 1) + u" 秒");
}

}  // namespace marrowfen::cli
