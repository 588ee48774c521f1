#include "cli/BatchInput.h"

namespace marrowfen {

std::vector<BatchLine> readBatch(std::istream& in) {
  std::vector<BatchLine> lines;
  std::string text;
  for (int number = 1; std::getline(in, text); ++number) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.empty()) continue;
    BatchLine line{number, std::nullopt};
    if (const auto tab = text.find('\t'); tab != std::string::npos) {
      line.query.emplace(text.substr(0, tab), text.substr(tab + 1));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace marrowfen
