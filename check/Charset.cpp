/*
 * Chooses the ICU converter that decodes a page body and reports how many leading bytes are its
 * byte-order mark. sniffCharset asks one source after another and the first that answers ends the
 * search. The header and meta parsers yield only a raw label, which charsetForLabel turns into a
 * converter name through the fixed table. The parsers walk views with a position that moves
 * forward and keep no state between calls. They have no error result: input that breaks off yields
 * what was read so far or no label.
 */
#include "check/Charset.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

namespace marrowfen {
namespace {

// ICU converter names, spelled once so the label table and the special cases
// below cannot drift apart.
constexpr std::string_view Utf8 = "UTF-8";
constexpr std::string_view Utf16Le = "UTF-16LE";
constexpr std::string_view Utf16Be = "UTF-16BE";
constexpr std::string_view Gb18030 = "gb18030";
constexpr std::string_view Big5 = "windows-950-2000";
// Labels such as ascii and iso-8859-1 land here too, as in the Encoding Standard: windows-1252 has
// printable characters in 0x80 to 0x9F, where ISO 8859-1 has controls.
constexpr std::string_view Windows1252 = "windows-1252";
constexpr std::string_view ShiftJis = "windows-31j";
constexpr std::string_view EucJp = "EUC-JP";
constexpr std::string_view EucKr = "windows-949-2000";

struct LabelEntry {
  std::string_view label;  // lower case, as the Encoding Standard lists it
  std::string_view icuName;
};

// The Encoding Standard's labels for the encodings a Chinese storefront is
// likely to declare, plus the common Western and East Asian ones. ICU's own
// aliases differ from these (its "gb2312" is a smaller table than what
// browsers use), so labels are only ever resolved here.
constexpr std::array LabelTable{
    LabelEntry{"unicode-1-1-utf-8", Utf8},
    LabelEntry{"unicode11utf8", Utf8},
    LabelEntry{"unicode20utf8", Utf8},
    LabelEntry{"utf-8", Utf8},
    LabelEntry{"utf8", Utf8},
    LabelEntry{"x-unicode20utf8", Utf8},

    LabelEntry{"chinese", DefaultCodePage},
    LabelEntry{"csgb2312", DefaultCodePage},
    LabelEntry{"csiso58gb231280", DefaultCodePage},
    LabelEntry{"gb2312", DefaultCodePage},
    LabelEntry{"gb_2312", DefaultCodePage},
    LabelEntry{"gb_2312-80", DefaultCodePage},
    LabelEntry{"gbk", DefaultCodePage},
    LabelEntry{"iso-ir-58", DefaultCodePage},
    LabelEntry{"x-gbk", DefaultCodePage},

    LabelEntry{"gb18030", Gb18030},

    LabelEntry{"big5", Big5},
    LabelEntry{"big5-hkscs", Big5},
    LabelEntry{"cn-big5", Big5},
    LabelEntry{"csbig5", Big5},
    LabelEntry{"x-x-big5", Big5},

    LabelEntry{"ansi_x3.4-1968", Windows1252},
    LabelEntry{"ascii", Windows1252},
    LabelEntry{"cp1252", Windows1252},
    LabelEntry{"cp819", Windows1252},
    LabelEntry{"csisolatin1", Windows1252},
    LabelEntry{"ibm819", Windows1252},
    LabelEntry{"iso-8859-1", Windows1252},
    LabelEntry{"iso-ir-100", Windows1252},
    LabelEntry{"iso8859-1", Windows1252},
    LabelEntry{"iso88591", Windows1252},
    LabelEntry{"iso_8859-1", Windows1252},
    LabelEntry{"iso_8859-1:1987", Windows1252},
    LabelEntry{"l1", Windows1252},
    LabelEntry{"latin1", Windows1252},
    LabelEntry{"us-ascii", Windows1252},
    LabelEntry{"windows-1252", Windows1252},
    LabelEntry{"x-cp1252", Windows1252},

    LabelEntry{"csshiftjis", ShiftJis},
    LabelEntry{"ms932", ShiftJis},
    LabelEntry{"ms_kanji", ShiftJis},
    LabelEntry{"shift-jis", ShiftJis},
    LabelEntry{"shift_jis", ShiftJis},
    LabelEntry{"sjis", ShiftJis},
    LabelEntry{"windows-31j", ShiftJis},
    LabelEntry{"x-sjis", ShiftJis},

    LabelEntry{"cseucpkdfmtjapanese", EucJp},
    LabelEntry{"euc-jp", EucJp},
    LabelEntry{"x-euc-jp", EucJp},

    LabelEntry{"cseuckr", EucKr},
    LabelEntry{"csksc56011987", EucKr},
    LabelEntry{"euc-kr", EucKr},
    LabelEntry{"iso-ir-149", EucKr},
    LabelEntry{"korean", EucKr},
    LabelEntry{"ks_c_5601-1987", EucKr},
    LabelEntry{"ks_c_5601-1989", EucKr},
    LabelEntry{"ksc5601", EucKr},
    LabelEntry{"ksc_5601", EucKr},
    LabelEntry{"windows-949", EucKr},

    LabelEntry{"unicodefffe", Utf16Be},
    LabelEntry{"utf-16be", Utf16Be},

    LabelEntry{"csunicode", Utf16Le},
    LabelEntry{"iso-10646-ucs-2", Utf16Le},
    LabelEntry{"ucs-2", Utf16Le},
    LabelEntry{"unicode", Utf16Le},
    LabelEntry{"unicodefeff", Utf16Le},
    LabelEntry{"utf-16", Utf16Le},
    LabelEntry{"utf-16le", Utf16Le},
};

constexpr std::size_t PrescanLength = 1024;

bool isAsciiWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char toAsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return toAsciiLower(x) == toAsciiLower(y);
         });
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::size_t pos, std::string_view prefix) {
  // The test of pos comes first: the sizes are unsigned, so with pos past the end the subtraction
  // would wrap to a huge length.
  return pos <= text.size() && text.size() - pos >= prefix.size() &&
         equalsIgnoringAsciiCase(text.substr(pos, prefix.size()), prefix);
}

// The result is a view into the argument's storage and must not outlive it; all-blank input gives
// an empty view.
std::string_view trimAsciiWhitespace(std::string_view text) {
  while (!text.empty() && isAsciiWhitespace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isAsciiWhitespace(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::string_view> lookUpLabel(std::string_view label) {
  label = trimAsciiWhitespace(label);
  // A linear scan, so the table needs no particular order; of two equal labels the first would
  // win.
  const auto* found = std::find_if(LabelTable.begin(), LabelTable.end(), [&](const LabelEntry& e) {
    return equalsIgnoringAsciiCase(e.label, label);
  });
  if (found == LabelTable.end()) return std::nullopt;
  return found->icuName;
}

// A bomLength of 0 means that no mark was found; the name is then empty.
SniffedCharset sniffBom(std::string_view body) {
  if (body.starts_with("\xEF\xBB\xBF")) return {std::string(Utf8), 3};
  if (body.starts_with("\xFE\xFF")) return {std::string(Utf16Be), 2};
  if (body.starts_with("\xFF\xFE")) return {std::string(Utf16Le), 2};
  return {};
}

// The charset parameter of a Content-Type value; empty when there is none.
// Quoted values may hold ';' and backslash escapes, so the value is walked
// rather than split.
std::string headerCharsetLabel(std::string_view contentType) {
  // Starting at the first ';' passes over the media type; without one the result is empty. In
  // "text/html; charset=gbk" the ';' is at 9, the name spans 11 to 17, the '=' is at 18 and the
  // value starts at 19.
  std::size_t pos = contentType.find(';');
  // At the top of a round pos is on a ';', at the end or npos, which is why the body can step over
  // one byte at once.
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
          // The backslash is dropped and the byte after it taken literally, so an escaped quote
          // does not end the value.
          if (contentType[pos] == '\\' && pos + 1 < contentType.size()) ++pos;
          value += contentType[pos++];
        }
        // Whatever stands between the closing quote and the next ';' is ignored; without a further
        // ';' pos becomes npos and the loop ends.
        pos = contentType.find(';', pos);
      } else {
        const std::size_t end = std::min(contentType.find(';', pos), contentType.size());
        value = trimAsciiWhitespace(contentType.substr(pos, end - pos));
        pos = end;
      }
    }
    // The first charset parameter decides, even when its value is empty; sniffCharset then treats
    // the header as silent.
    if (equalsIgnoringAsciiCase(name, "charset")) return value;
  }
  return {};
}

// What a meta element's content attribute declares ("text/html; charset=gbk"),
// following the Encoding Standard's extraction from a meta element.
std::string charsetFromMetaContent(std::string_view content) {
  std::size_t pos = 0;
  for (;;) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = pos; i + 7 <= content.size(); ++i) {
      if (startsWithIgnoringAsciiCase(content, i, "charset")) {
        found = i;
        break;
      }
    }
    if (found == std::string_view::npos) return {};
    pos = found + 7;
    while (pos < content.size() && isAsciiWhitespace(content[pos])) ++pos;
    // The word without an '=' declares nothing, so the search resumes behind it: in "charset
    // charset=gbk" the first hit ends at 7, the byte at 8 is not '=', and the second hit gives
    // gbk.
    if (pos >= content.size() || content[pos] != '=') continue;
    ++pos;
    while (pos < content.size() && isAsciiWhitespace(content[pos])) ++pos;
    if (pos >= content.size()) return {};
    const char quote = content[pos];
    if (quote == '"' || quote == '\'') {
      const std::size_t close = content.find(quote, pos + 1);
      if (close == std::string_view::npos) return {};
      return std::string(content.substr(pos + 1, close - pos - 1));
    }
    std::size_t end = pos;
    while (end < content.size() && !isAsciiWhitespace(content[end]) && content[end] != ';') ++end;
    return std::string(content.substr(pos, end - pos));
  }
}

// Both parts are already lower case when nextAttribute returns them, so metaDeclaration can
// compare them with ==.
struct Attribute {
  std::string name;
  std::string value;
};

// One attribute of a tag, as the HTML prescan reads it; nullopt at the tag's
// end. `pos` is left after the attribute.
std::optional<Attribute> nextAttribute(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && (isAsciiWhitespace(text[pos]) || text[pos] == '/')) ++pos;
  // pos stays on the '>', so a further call would report the end again; metaCharsetLabel later
  // passes it as plain text.
  if (pos >= text.size() || text[pos] == '>') return std::nullopt;
  Attribute attribute;
  for (;;) {
    if (pos >= text.size()) return attribute;
    const char c = text[pos];
    // A '=' in first place belongs to the name. A returned attribute therefore has a non-empty
    // name and has moved pos, so loops over attributes come to an end.
    if (c == '=' && !attribute.name.empty()) {
      ++pos;
      break;
    }
    if (isAsciiWhitespace(c)) {
      while (pos < text.size() && isAsciiWhitespace(text[pos])) ++pos;
      // Blanks may stand between name and '='. If something else follows, the attribute has no
      // value and pos is already at the next one: "a b=c" gives a with an empty value, then b with
      // c.
      if (pos >= text.size() || text[pos] != '=') return attribute;
      ++pos;
      break;
    }
    if (c == '/' || c == '>') return attribute;
    attribute.name += toAsciiLower(c);
    ++pos;
  }
  while (pos < text.size() && isAsciiWhitespace(text[pos])) ++pos;
  if (pos >= text.size()) return attribute;
  const char quote = text[pos];
  if (quote == '"' || quote == '\'') {
    ++pos;
    while (pos < text.size() && text[pos] != quote) attribute.value += toAsciiLower(text[pos++]);
    if (pos < text.size()) ++pos;  // past the closing quote
    return attribute;
  }
  if (quote == '>') return attribute;
  while (pos < text.size() && !isAsciiWhitespace(text[pos]) && text[pos] != '>') {
    attribute.value += toAsciiLower(text[pos++]);
  }
  return attribute;
}

// The label a <meta> declares, or nullopt when this meta declares nothing.
std::optional<std::string> metaDeclaration(std::string_view text, std::size_t& pos) {
  bool gotPragma = false;
  std::optional<bool> needPragma;
  std::string charset;
  std::vector<std::string> seen;
  while (auto attribute = nextAttribute(text, pos)) {
    // Only the first of duplicated attributes counts, as in a browser.
    if (std::find(seen.begin(), seen.end(), attribute->name) != seen.end()) continue;
    seen.push_back(attribute->name);
    if (attribute->name == "http-equiv") {
      gotPragma = gotPragma || attribute->value == "content-type";
    } else if (attribute->name == "content") {
      // A non-empty charset attribute met earlier is kept, and one met later overwrites this
      // value.
      if (charset.empty()) {
        charset = charsetFromMetaContent(attribute->value);
        if (!charset.empty()) needPragma = true;
      }
    } else if (attribute->name == "charset") {
      charset = attribute->value;
      needPragma = false;
    }
  }
  // Decided only after the loop, so http-equiv may stand before or after content.
  if (!needPragma || (*needPragma && !gotPragma) || trimAsciiWhitespace(charset).empty()) {
    return std::nullopt;
  }
  return charset;
}

// A simplified version of the HTML prescan: comments and other tags are
// skipped so that "<meta" inside them does not count.
std::optional<std::string> metaCharsetLabel(std::string_view body) {
  // The scan below is bounded by text, not body, so a tag that straddles the limit is read as
  // ending there.
  const std::string_view text = body.substr(0, std::min(body.size(), PrescanLength));
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] != '<') {
      ++pos;
      continue;
    }
    if (text.substr(pos).starts_with("<!--")) {
      // Searching from pos + 2 lets the opening dashes also close the comment, as HTML parsers do:
      // "<!-->" ends at its own '>'.
      const std::size_t end = text.find("-->", pos + 2);
      if (end == std::string_view::npos) return std::nullopt;
      pos = end + 3;
    } else if (startsWithIgnoringAsciiCase(text, pos, "<meta") && pos + 5 < text.size() &&
               (isAsciiWhitespace(text[pos + 5]) || text[pos + 5] == '/')) {
      // pos lands on the blank or slash behind the name, where nextAttribute can start;
      // "<metadata" fails the test above and is skipped as another tag.
      pos += 5;
      if (auto label = metaDeclaration(text, pos)) return label;
    } else if (pos + 1 < text.size() &&
               (std::isalpha(static_cast<unsigned char>(text[pos + 1])) ||
                (text[pos + 1] == '/' && pos + 2 < text.size() &&
                 std::isalpha(static_cast<unsigned char>(text[pos + 2]))))) {
      // Another tag: step over its name and attributes, whose values may
      // contain anything.
      while (pos < text.size() && !isAsciiWhitespace(text[pos]) && text[pos] != '>') ++pos;
      while (nextAttribute(text, pos)) {
      }
    } else if (pos + 1 < text.size() &&
               (text[pos + 1] == '!' || text[pos + 1] == '/' || text[pos + 1] == '?')) {
      // Doctypes, processing instructions and odd closing tags run to the next '>', with no regard
      // for quotes.
      const std::size_t end = text.find('>', pos);
      if (end == std::string_view::npos) return std::nullopt;
      pos = end + 1;
    } else {
      ++pos;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string charsetForLabel(std::string_view label) {
  return std::string(lookUpLabel(label).value_or(DefaultCodePage));
}

SniffedCharset sniffCharset(std::string_view contentType, std::string_view bodyStart) {
  if (SniffedCharset bom = sniffBom(bodyStart); bom.bomLength != 0) return bom;

  // An unknown label still ends the search with DefaultCodePage: after "charset=foo" in the header
  // no meta is consulted. Only an absent or blank label leads on to the body.
  if (const std::string label = headerCharsetLabel(contentType);
      !trimAsciiWhitespace(label).empty()) {
    return {charsetForLabel(label), 0};
  }

  if (const auto label = metaCharsetLabel(bodyStart)) {
    std::string name = charsetForLabel(*label);
    // A page that could be read as ASCII to find its meta cannot be UTF-16,
    // so browsers take such a declaration to mean UTF-8.
    if (name == Utf16Le || name == Utf16Be) name = Utf8;
    return {std::move(name), 0};
  }

  return {std::string(DefaultCodePage), 0};
}

}  // namespace marrowfen
