#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

namespace marrowfen {

// One line of a batch file: "item name<TAB>Wangwang ID".
struct BatchLine {
  int lineNumber = 0;                                        // 1-based, as an editor shows it
  std::optional<std::pair<std::string, std::string>> query;  // empty when the line has no tab
};

// Reads every non-empty line of `in` (UTF-8). A trailing carriage return is
// dropped so files saved on Windows read the same; the ID is everything after
// the first tab.
std::vector<BatchLine> readBatch(std::istream& in);

}  // namespace marrowfen
