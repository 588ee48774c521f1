#include <gtest/gtest.h>

#include <sstream>

#include "cli/BatchInput.h"

namespace marrowfen {
namespace {

using Query = std::pair<std::string, std::string>;

struct Case {
  const char* name;
  std::string input;
  std::vector<BatchLine> expected;
};

TEST(ReadBatch, SplitsLinesAtTheFirstTab) {
  const Case cases[] = {
      {"empty input", "", {}},
      {"one line without final newline", "连衣裙\tshop1", {{1, Query{"连衣裙", "shop1"}}}},
      {"empty lines skipped, numbers kept",
       "\n连衣裙\tshop1\n\n\n男鞋\tshop2\n",
       {{2, Query{"连衣裙", "shop1"}}, {5, Query{"男鞋", "shop2"}}}},
      {"CRLF line ends", "a\tb\r\nc\td\r\n", {{1, Query{"a", "b"}}, {2, Query{"c", "d"}}}},
      {"blank-only line is a line, without a tab", "  \n", {{1, std::nullopt}}},
      {"missing tab reported, the rest kept",
       "no tab here\nx\ty\n",
       {{1, std::nullopt}, {2, Query{"x", "y"}}}},
      {"ID keeps later tabs", "a\tb\tc\n", {{1, Query{"a", "b\tc"}}}},
      {"empty fields survive for the query to judge",
       "\tid\nname\t\n",
       {{1, Query{"", "id"}}, {2, Query{"name", ""}}}},
      {"blanks are kept as typed", " 连衣裙 夏\t shop \n", {{1, Query{" 连衣裙 夏", " shop "}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.input);
    const auto lines = readBatch(in);
    ASSERT_EQ(lines.size(), c.expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].lineNumber, c.expected[i].lineNumber);
      EXPECT_EQ(lines[i].query, c.expected[i].query);
    }
  }
}

}  // namespace
}  // namespace marrowfen
