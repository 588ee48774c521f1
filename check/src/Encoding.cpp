// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/Encoding.h"

#include <algorithm>

#include "AsciiCase.h"
#include "EncodingData.h"

namespace marrowfen {
namespace {

// Turns a charset label or an encoding's name into an Encoding, or nothing when unknown. Labels
// are trimmed, lower-cased and found by binary search; names are compared in turn, untrimmed.
bool isAsciiWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// No label is longer than this; anything longer is unknown.
constexpr std::size_t MaxLabelLength = 32;

}  // namespace

std::optional<Encoding> encodingForLabel(std::string_view label) {
  while (!label.empty() && isAsciiWhitespace(label.front())) label.remove_prefix(1);
  while (!label.empty() && isAsciiWhitespace(label.back())) label.remove_suffix(1);
  // Keeps the copy below inside `buffer`: 32 characters fit, 33 are turned away.
  if (label.empty() || label.size() > MaxLabelLength) return std::nullopt;
  char buffer[MaxLabelLength];
  std::transform(label.begin(), label.end(), buffer, lowerAscii<char>);
  const std::string_view key(buffer, label.size());

  const auto& labels = encoding_data::Labels;
  const auto* found = std::lower_bound(
      labels.begin(), labels.end(), key,
      [](const encoding_data::LabelEntry& entry, std::string_view k) { return entry.label < k; });
  // lower_bound stops at the first label not below the key, which may be another label or the end.
  if (found == labels.end() || found->label != key) return std::nullopt;
  return found->encoding;
}

std::optional<Encoding> encodingForName(std::string_view name) {
  for (std::size_t i = 0; i < EncodingNames.size(); ++i) {
    // The index becomes the enum value, so EncodingNames must keep Encoding's order.
    if (equalsIgnoringAsciiCase(EncodingNames[i], name)) return static_cast<Encoding>(i);
  }
  return std::nullopt;
}

}  // namespace marrowfen
