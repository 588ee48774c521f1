// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace marrowfen {

// The encodings of the WHATWG Encoding Standard, in the order its
// encodings.json lists them. Pages are decoded as browsers decode them, so
// these are the only encodings there are.
enum class Encoding : std::uint8_t {
  Utf8,
  Ibm866,
  Iso8859_2,
  Iso8859_3,
  Iso8859_4,
  Iso8859_5,
  Iso8859_6,
  Iso8859_7,
  Iso8859_8,
  Iso8859_8I,
  Iso8859_10,
  Iso8859_13,
  Iso8859_14,
  Iso8859_15,
  Iso8859_16,
  Koi8R,
  Koi8U,
  Macintosh,
  Windows874,
  Windows1250,
  Windows1251,
  Windows1252,
  Windows1253,
  Windows1254,
  Windows1255,
  Windows1256,
  Windows1257,
  Windows1258,
  XMacCyrillic,
  Gbk,
  Gb18030,
  Big5,
  EucJp,
  Iso2022Jp,
  ShiftJis,
  EucKr,
  Replacement,
  Utf16Be,
  Utf16Le,
  XUserDefined,
};

// The Standard's name of each encoding, indexed by Encoding.
inline constexpr std::array<std::string_view, 40> EncodingNames{
    "UTF-8",        "IBM866",       "ISO-8859-2",   "ISO-8859-3",     "ISO-8859-4",
    "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",     "ISO-8859-8-I",
    "ISO-8859-10",  "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",    "ISO-8859-16",
    "KOI8-R",       "KOI8-U",       "macintosh",    "windows-874",    "windows-1250",
    "windows-1251", "windows-1252", "windows-1253", "windows-1254",   "windows-1255",
    "windows-1256", "windows-1257", "windows-1258", "x-mac-cyrillic", "GBK",
    "gb18030",      "Big5",         "EUC-JP",       "ISO-2022-JP",    "Shift_JIS",
    "EUC-KR",       "replacement",  "UTF-16BE",     "UTF-16LE",       "x-user-defined",
};

constexpr std::string_view encodingName(Encoding encoding) {
  return EncodingNames[static_cast<std::size_t>(encoding)];
}

// The encoding with exactly this name. Used in constant expressions by the
// generated tables, where an unknown name stops the build.
constexpr Encoding encodingNamed(std::string_view name) {
  for (std::size_t i = 0; i < EncodingNames.size(); ++i) {
    if (EncodingNames[i] == name) return static_cast<Encoding>(i);
  }
  throw std::invalid_argument("not an encoding of the Encoding Standard");
}

// The single-byte encodings sit together, IBM866 to x-mac-cyrillic, and share
// one table per encoding (ISO-8859-8-I shares ISO-8859-8's).
inline constexpr std::size_t SingleByteEncodingCount =
    static_cast<std::size_t>(Encoding::XMacCyrillic) - static_cast<std::size_t>(Encoding::Ibm866) +
    1;

constexpr bool isSingleByte(Encoding encoding) {
  return encoding >= Encoding::Ibm866 && encoding <= Encoding::XMacCyrillic;
}

constexpr std::size_t singleByteSlot(Encoding encoding) {
  return static_cast<std::size_t>(encoding) - static_cast<std::size_t>(Encoding::Ibm866);
}

// Gets an encoding from a label as the Standard does: ASCII whitespace around
// it trimmed, ASCII case ignored. Nothing for a label it does not list.
std::optional<Encoding> encodingForLabel(std::string_view label);

// The encoding of this name, ASCII case ignored; nothing for any other string.
std::optional<Encoding> encodingForName(std::string_view name);

}  // namespace marrowfen
