// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the C++ source of check/src/EncodingData.h's tables from the Encoding
// Standard's encodings.json and indexes.json. Run by the build:
//   generate_encoding_data encodings.json indexes.json EncodingData.cpp
// The output is checked against the header's shapes when it is compiled, so
// data that no longer fits the decoders stops the build instead of decoding
// wrongly.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

json readJson(const char* path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  return json::parse(in);
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// One index as an initializer list; null (unmapped) becomes 0.
void writeIndex(std::ostream& out, const char* type, const char* name, const json& index,
                std::size_t expectedSize, std::uint32_t maxCodePoint) {
  if (!index.is_array() || index.size() != expectedSize) {
    throw std::runtime_error(std::string("index of unexpected size for ") + name);
  }
  out << "constinit const std::array<" << type << ", " << expectedSize << "> " << name << "{";
  std::size_t column = 0;
  for (const json& entry : index) {
    const std::uint32_t codePoint = entry.is_null() ? 0 : entry.get<std::uint32_t>();
    if (codePoint > maxCodePoint)
      throw std::runtime_error(std::string("code point too large in ") + name);
    out << (column++ % 12 == 0 ? "\n    " : " ") << "0x" << std::hex << codePoint << std::dec
        << ",";
  }
  out << "\n};\n\n";
}

// The encoder's way through index gb18030: each code point with the first
// pointer that maps to it, sorted by code point for a binary search.
void writeGb18030Pointers(std::ostream& out, const json& index) {
  std::map<std::uint32_t, std::size_t> firstPointer;
  for (std::size_t pointer = 0; pointer < index.size(); ++pointer) {
    if (!index[pointer].is_null())
      firstPointer.emplace(index[pointer].get<std::uint32_t>(), pointer);
  }
  out << "constinit const std::array<Gb18030Pointer, " << firstPointer.size()
      << "> Gb18030Pointers{{";
  std::size_t column = 0;
  for (const auto& [codePoint, pointer] : firstPointer) {
    out << (column++ % 6 == 0 ? "\n    " : " ") << "{0x" << std::hex << codePoint << std::dec
        << ", " << pointer << "},";
  }
  out << "\n}};\n\n";
}

void writeTables(const json& encodings, const json& indexes, std::ostream& out) {
  out << "// Generated from the Encoding Standard's encodings.json and indexes.json.\n"
         "// Do not edit; see check/generate/GenerateEncodingData.cpp.\n\n"
         "#include \"EncodingData.h\"\n\n"
         "namespace marrowfen::encoding_data {\n\n";

  std::vector<std::pair<std::string, std::string>> labels;  // label, encoding name
  std::vector<std::string> singleByte;
  for (const json& group : encodings) {
    const bool isSingleByteGroup = group.at("heading") == "Legacy single-byte encodings";
    for (const json& encoding : group.at("encodings")) {
      const std::string name = encoding.at("name");
      for (const json& label : encoding.at("labels")) labels.emplace_back(label, name);
      if (isSingleByteGroup) singleByte.push_back(name);
    }
  }
  std::sort(labels.begin(), labels.end());
  out << "constinit const std::array<LabelEntry, " << labels.size() << "> Labels{{\n";
  for (const auto& [label, name] : labels) {
    out << "    {\"" << label << "\", encodingNamed(\"" << name << "\")},\n";
  }
  out << "}};\n\n";

  writeIndex(out, "char16_t", "Gb18030Index", indexes.at("gb18030"), 126 * 190, 0xFFFF);
  writeIndex(out, "char32_t", "Big5Index", indexes.at("big5"), 126 * 157, 0x10FFFF);
  writeIndex(out, "char16_t", "Jis0208Index", indexes.at("jis0208"), 94 * 120, 0xFFFF);
  writeIndex(out, "char16_t", "Jis0212Index", indexes.at("jis0212"), 94 * 94, 0xFFFF);
  writeIndex(out, "char16_t", "EucKrIndex", indexes.at("euc-kr"), 126 * 190, 0xFFFF);

  writeGb18030Pointers(out, indexes.at("gb18030"));

  const json& ranges = indexes.at("gb18030-ranges");
  out << "constinit const std::array<Gb18030Range, " << ranges.size() << "> Gb18030Ranges{{\n";
  for (const json& range : ranges) {
    out << "    {" << range.at(0).get<std::uint32_t>() << ", 0x" << std::hex
        << range.at(1).get<std::uint32_t>() << std::dec << "},\n";
  }
  out << "}};\n\n";

  out << "constinit const std::array<std::array<char16_t, 128>, " << singleByte.size()
      << "> SingleByteIndexes{{\n";
  for (std::size_t slot = 0; slot < singleByte.size(); ++slot) {
    const std::string& name = singleByte[slot];
    // The Standard gives ISO-8859-8-I the index of ISO-8859-8; the two differ
    // only in how text direction is guessed.
    const std::string indexName = name == "ISO-8859-8-I" ? "iso-8859-8" : lower(name);
    std::ostringstream table;
    writeIndex(table, "char16_t", "x", indexes.at(indexName), 128, 0xFFFF);
    const std::string text = table.str();
    // Only the initializer of the table just written.
    const std::size_t open = text.find('{');
    const std::size_t close = text.rfind('}');
    out << "    // " << name << "\n    {" << text.substr(open + 1, close - open - 1) << "},\n";
  }
  out << "}};\n\n";
  for (std::size_t slot = 0; slot < singleByte.size(); ++slot) {
    out << "static_assert(singleByteSlot(encodingNamed(\"" << singleByte[slot] << "\")) == " << slot
        << ");\n";
  }
  out << "\n}  // namespace marrowfen::encoding_data\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: " << argv[0] << " encodings.json indexes.json output.cpp\n";
    return 2;
  }
  try {
    std::ostringstream text;
    writeTables(readJson(argv[1]), readJson(argv[2]), text);
    std::ofstream out(argv[3], std::ios::binary);
    out << text.str();
    if (!out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[3]);
  } catch (const std::exception& e) {
    std::cerr << argv[0] << ": " << e.what() << '\n';
    return 1;
  }
  return 0;
}
