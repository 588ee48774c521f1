// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/Charset.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "AsciiCase.h"

namespace marrowfen {
namespace {

constexpr std::size_t PrescanLength = 1024;

bool isAsciiWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool startsWithIgnoringAsciiCase(std::string_view text, std::size_t pos, std::string_view prefix) {
  return pos <= text.size() && text.size() - pos >= prefix.size() &&
         equalsIgnoringAsciiCase(text.substr(pos, prefix.size()), prefix);
}

std::string_view trimAsciiWhitespace(std::string_view text) {
  while (!text.empty() && isAsciiWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isAsciiWhitespace(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<SniffedCharset> sniffBom(std::string_view body) {
  if (body.starts_with("\xEF\xBB\xBF")) return SniffedCharset{Encoding::Utf8, 3};
  if (body.starts_with("\xFE\xFF")) return SniffedCharset{Encoding::Utf16Be, 2};
  if (body.starts_with("\xFF\xFE")) return SniffedCharset{Encoding::Utf16Le, 2};
  return std::nullopt;
}

// The charset parameter of a Content-Type value; empty when there is none.
// Quoted values may hold ';' and backslash escapes, so the value is walked
// rather than split.
std::string headerCharsetLabel(std::string_view contentType) {
  std::size_t pos = contentType.find(';');
  while (pos != std::string_view::npos && pos < contentType.size()) {
    ++pos;  // past ';'
    while (pos < contentType.size() && isAsciiWhitespace(contentType[pos])) ++pos;
    const std::size_t nameStart = pos;
    while (pos < contentType.size() && contentType[pos] != '=' && contentType[pos] != ';') ++pos;
    const std::string_view name =
        trimAsciiWhitespace(contentType.substr(nameStart, pos - nameStart));
    std::string value;
    if (pos < contentType.size() && contentType[pos] == '=') {
      ++pos;
      while (pos < contentType.size() && isAsciiWhitespace(contentType[pos])) ++pos;
      if (pos < contentType.size() && contentType[pos] == '"') {
        ++pos;
        while (pos < contentType.size() && contentType[pos] != '"') {
          if (contentType[pos] == '\\' && pos + 1 < contentType.size()) ++pos;
          value += contentType[pos++];
        }
        pos = contentType.find(';', pos);
      } else {
        const std::size_t end = std::min(contentType.find(';', pos), contentType.size());
        value = trimAsciiWhitespace(contentType.substr(pos, end - pos));
        pos = end;
      }
    }
    if (equalsIgnoringAsciiCase(name, "charset")) return value;
  }
  return {};
}

// What a meta element's content attribute declares ("text/html; charset=gbk"),
// as the HTML standard extracts it; nothing for no label or an unknown one.
std::optional<Encoding> encodingFromMetaContent(std::string_view content) {
  std::size_t pos = 0;
  for (;;) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = pos; i + 7 <= content.size(); ++i) {
      if (startsWithIgnoringAsciiCase(content, i, "charset")) {
        found = i;
        break;
      }
    }
    if (found == std::string_view::npos) return std::nullopt;
    pos = found + 7;
    while (pos < content.size() && isAsciiWhitespace(content[pos])) ++pos;
    if (pos >= content.size() || content[pos] != '=') continue;
    ++pos;
    while (pos < content.size() && isAsciiWhitespace(content[pos])) ++pos;
    if (pos >= content.size()) return std::nullopt;
    const char quote = content[pos];
    if (quote == '"' || quote == '\'') {
      const std::size_t close = content.find(quote, pos + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return encodingForLabel(content.substr(pos + 1, close - pos - 1));
    }
    std::size_t end = pos;
    while (end < content.size() && !isAsciiWhitespace(content[end]) && content[end] != ';') ++end;
    return encodingForLabel(content.substr(pos, end - pos));
  }
}

// The HTML standard's prescan of the first bytes of a page. Running out of
// bytes in the middle of a tag, comment or attribute ends the scan with no
// answer: a declaration cut off there could have gone on to say anything.
class Prescan {
 public:
  explicit Prescan(std::string_view text) : text_(text) {}

  std::optional<Encoding> run() {
    // A UTF-16 XML declaration, the only way such a page can be recognised.
    using namespace std::string_view_literals;
    if (text_.starts_with("<\0?\0x\0"sv)) return Encoding::Utf16Le;
    if (text_.starts_with("\0<\0?\0x"sv)) return Encoding::Utf16Be;

    while (pos_ < text_.size()) {
      if (text_[pos_] != '<') {
        ++pos_;
        continue;
      }
      if (text_.substr(pos_).starts_with("<!--")) {
        // "<!-->" is a whole comment: its dashes may be the opening ones.
        const std::size_t end = text_.find("-->", pos_ + 2);
        if (end == std::string_view::npos) return std::nullopt;
        pos_ = end + 3;
      } else if (startsWithIgnoringAsciiCase(text_, pos_, "<meta") && pos_ + 5 < text_.size() &&
                 (isAsciiWhitespace(text_[pos_ + 5]) || text_[pos_ + 5] == '/')) {
        pos_ += 6;
        const std::optional<Meta> meta = readMeta();
        if (!meta) return std::nullopt;
        if (meta->encoding) return meta->encoding;
        ++pos_;  // past the '>' that ended it
      } else if (pos_ + 1 < text_.size() && (isAsciiAlpha(text_[pos_ + 1]) ||
                                             (text_[pos_ + 1] == '/' && pos_ + 2 < text_.size() &&
                                              isAsciiAlpha(text_[pos_ + 2])))) {
        // Another tag: its attributes are stepped over, since their values
        // may hold anything, a "<meta" included.
        while (pos_ < text_.size() && !isAsciiWhitespace(text_[pos_]) && text_[pos_] != '>') {
          ++pos_;
        }
        for (;;) {
          const Next next = nextAttribute();
          if (next == Next::RanOut) return std::nullopt;
          if (next == Next::None) break;
        }
        ++pos_;
      } else if (pos_ + 1 < text_.size() &&
                 (text_[pos_ + 1] == '!' || text_[pos_ + 1] == '/' || text_[pos_ + 1] == '?')) {
        const std::size_t end = text_.find('>', pos_ + 2);
        if (end == std::string_view::npos) return std::nullopt;
        pos_ = end + 1;
      } else {
        ++pos_;
      }
    }
    return std::nullopt;
  }

 private:
  enum class Next { Attribute, None, RanOut };

  struct Meta {
    std::optional<Encoding> encoding;  // nothing when this meta declares nothing
  };

  // "Get an attribute": the next attribute into name_ and value_, None at the
  // tag's '>', RanOut when the bytes end first.
  Next nextAttribute() {
    name_.clear();
    value_.clear();
    while (pos_ < text_.size() && (isAsciiWhitespace(text_[pos_]) || text_[pos_] == '/')) ++pos_;
    if (pos_ >= text_.size()) return Next::RanOut;
    if (text_[pos_] == '>') return Next::None;
    for (;; ++pos_) {
      if (pos_ >= text_.size()) return Next::RanOut;
      const char c = text_[pos_];
      if (c == '=' && !name_.empty()) {
        ++pos_;
        break;
      }
      if (isAsciiWhitespace(c)) {
        while (pos_ < text_.size() && isAsciiWhitespace(text_[pos_])) ++pos_;
        if (pos_ >= text_.size()) return Next::RanOut;
        if (text_[pos_] != '=') return Next::Attribute;
        ++pos_;
        break;
      }
      if (c == '/' || c == '>') return Next::Attribute;
      name_ += lowerAscii(c);
    }
    while (pos_ < text_.size() && isAsciiWhitespace(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return Next::RanOut;
    const char quote = text_[pos_];
    if (quote == '"' || quote == '\'') {
      for (++pos_;; ++pos_) {
        if (pos_ >= text_.size()) return Next::RanOut;
        if (text_[pos_] == quote) {
          ++pos_;
          return Next::Attribute;
        }
        value_ += lowerAscii(text_[pos_]);
      }
    }
    if (quote == '>') return Next::Attribute;
    for (;; ++pos_) {
      if (pos_ >= text_.size()) return Next::RanOut;
      const char c = text_[pos_];
      if (isAsciiWhitespace(c) || c == '>') return Next::Attribute;
      value_ += lowerAscii(c);
    }
  }

  // The attributes of a <meta> up to its '>', and what they declare; nothing
  // when the bytes end first.
  std::optional<Meta> readMeta() {
    std::vector<std::string> seen;
    bool gotPragma = false;
    std::optional<bool> needPragma;
    bool charsetSeen = false;  // the standard's charset is no longer null
    std::optional<Encoding> charset;
    for (;;) {
      const Next next = nextAttribute();
      if (next == Next::RanOut) return std::nullopt;
      if (next == Next::None) break;
      // Only the first of duplicated attributes counts.
      if (std::find(seen.begin(), seen.end(), name_) != seen.end()) continue;
      seen.push_back(name_);
      if (name_ == "http-equiv") {
        if (value_ == "content-type") gotPragma = true;
      } else if (name_ == "content") {
        const std::optional<Encoding> declared = encodingFromMetaContent(value_);
        if (declared && !charsetSeen) {
          charsetSeen = true;
          charset = declared;
          needPragma = true;
        }
      } else if (name_ == "charset") {
        charsetSeen = true;
        charset = encodingForLabel(value_);
        needPragma = false;
      }
    }
    if (!needPragma || (*needPragma && !gotPragma) || !charset) return Meta{};
    // A page that could be read as ASCII to find its meta is not UTF-16, and
    // x-user-defined is not for pages.
    if (*charset == Encoding::Utf16Be || *charset == Encoding::Utf16Le) return Meta{Encoding::Utf8};
    if (*charset == Encoding::XUserDefined) return Meta{Encoding::Windows1252};
    return Meta{charset};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string name_;
  std::string value_;
};

// The HTML standard's "get an XML encoding": the encoding an XML declaration
// at the very start of the bytes names.
std::optional<Encoding> xmlDeclarationEncoding(std::string_view text) {
  if (!text.starts_with("<?xml")) return std::nullopt;
  const std::size_t declarationEnd = text.find('>');
  if (declarationEnd == std::string_view::npos) return std::nullopt;
  const std::string_view declaration = text.substr(0, declarationEnd);
  std::size_t pos = declaration.find("encoding");
  if (pos == std::string_view::npos) return std::nullopt;
  pos += 8;
  while (pos < declaration.size() && static_cast<unsigned char>(declaration[pos]) <= 0x20) ++pos;
  if (pos >= declaration.size() || declaration[pos] != '=') return std::nullopt;
  ++pos;
  while (pos < declaration.size() && static_cast<unsigned char>(declaration[pos]) <= 0x20) ++pos;
  if (pos >= declaration.size()) return std::nullopt;
  const char quote = declaration[pos];
  if (quote != '"' && quote != '\'') return std::nullopt;
  ++pos;
  const std::size_t end = declaration.find(quote, pos);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view label = declaration.substr(pos, end - pos);
  if (std::any_of(label.begin(), label.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20; })) {
    return std::nullopt;
  }
  const std::optional<Encoding> encoding = encodingForLabel(label);
  if (encoding == Encoding::Utf16Be || encoding == Encoding::Utf16Le) return Encoding::Utf8;
  return encoding;
}

}  // namespace

Encoding charsetForLabel(std::string_view label) {
  return encodingForLabel(label).value_or(DefaultEncoding);
}

SniffedCharset sniffCharset(std::string_view contentType, std::string_view bodyStart) {
  if (const std::optional<SniffedCharset> bom = sniffBom(bodyStart)) return *bom;

  // A label the Standard does not know is ignored, as browsers do, and the
  // page's own declaration decides.
  if (const auto encoding = encodingForLabel(headerCharsetLabel(contentType))) {
    return {*encoding, 0};
  }

  const std::string_view head = bodyStart.substr(0, std::min(bodyStart.size(), PrescanLength));
  std::optional<Encoding> declared = Prescan(head).run();
  if (!declared) declared = xmlDeclarationEncoding(head);
  return {declared.value_or(DefaultEncoding), 0};
}

}  // namespace marrowfen
