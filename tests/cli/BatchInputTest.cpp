// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "marrowfen/cli/BatchInput.h"

namespace marrowfen::cli {
namespace {

using namespace std::chrono_literals;
using Problem = BatchLine::Problem;

struct Expected {
  long lineNumber;
  Problem problem;
  std::u16string itemName;
  std::u16string wangwangId;
  std::vector<marrowfen::Where> wheres{};
};

Expected query(long number, std::u16string name, std::u16string id) {
  return {number, Problem::None, std::move(name), std::move(id)};
}
Expected problem(long number, Problem problem) { return {number, problem, {}, {}}; }

// The bytes in a memory file, read from its start.
int memoryFile(const std::string& bytes) {
  const int fd = ::memfd_create("batch", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      ::lseek(fd, 0, SEEK_SET) != 0) {
    ADD_FAILURE() << "cannot make a memory file";
  }
  return fd;
}

std::vector<BatchLine> readAll(BatchInput& input) {
  std::vector<BatchLine> lines;
  while (auto line = input.next()) lines.push_back(std::move(*line));
  return lines;
}

void expectLines(const std::vector<BatchLine>& lines, const std::vector<Expected>& expected) {
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].lineNumber, expected[i].lineNumber);
    EXPECT_EQ(lines[i].problem, expected[i].problem);
    EXPECT_TRUE(lines[i].itemName == expected[i].itemName);
    EXPECT_TRUE(lines[i].wangwangId == expected[i].wangwangId);
    EXPECT_EQ(lines[i].wheres, expected[i].wheres);
  }
}

struct Case {
  const char* name;
  std::string input;
  std::vector<Expected> expected;
  std::string charset = {};
};

const std::string LongName(BatchInput::MaxLineUnits + 10, 'x');

const Case Cases[] = {
    {"empty input", "", {}},
    {"one line without final newline", "连衣裙\tshop1", {query(1, u"连衣裙", u"shop1")}},
    {"empty lines skipped, numbers kept",
     "\n连衣裙\tshop1\n\n\n男鞋\tshop2\n",
     {query(2, u"连衣裙", u"shop1"), query(5, u"男鞋", u"shop2")}},
    {"every trailing carriage return dropped",
     "a\tb\r\nc\td\r\r\ne\tf\r",
     {query(1, u"a", u"b"), query(2, u"c", u"d"), query(3, u"e", u"f")}},
    {"a line of carriage returns is empty", "\r\r\na\tb\n", {query(2, u"a", u"b")}},
    {"blank-only line is a line, without a tab", "  \n", {problem(1, Problem::NoTab)}},
    {"missing tab reported, the rest kept",
     "no tab here\nx\ty\n",
     {problem(1, Problem::NoTab), query(2, u"x", u"y")}},
    {"a third column that names no search is an error, not part of the ID",
     "a\tb\tc\nd\te\n",
     {problem(1, Problem::NoSuchWhere), query(2, u"d", u"e")}},
    {"a third column names where to look",
     "a\tb\tpc\nc\td\tphone\ne\tf\tboth\r\n",
     {{1, Problem::None, u"a", u"b", {marrowfen::Where::Pc}},
      {2, Problem::None, u"c", u"d", {marrowfen::Where::Phone}},
      {3, Problem::None, u"e", u"f", {marrowfen::Where::Pc, marrowfen::Where::Phone}}}},
    {"a third column as typed only", "a\tb\tPhone\nc\td\t phone\ne\tf\t\n",
     {problem(1, Problem::NoSuchWhere), problem(2, Problem::NoSuchWhere),
      problem(3, Problem::NoSuchWhere)}},
    {"a third tab is an error", "a\tb\tpc\tx\n", {problem(1, Problem::ExtraTab)}},
    {"a carriage return inside a line", "a\rb\tc\n", {problem(1, Problem::LineBreak)}},
    {"a line separator inside the ID", "a\tb\u2028c\n", {problem(1, Problem::LineBreak)}},
    {"a NUL byte is refused like a line break",
     std::string("a\0b\tc\nd\te\0\nf\tg\n", 15),
     {problem(1, Problem::LineBreak), problem(2, Problem::LineBreak), query(3, u"f", u"g")}},
    {"empty fields survive for the query to judge",
     "\tid\nname\t\n",
     {query(1, u"", u"id"), query(2, u"name", u"")}},
    {"blanks are kept as typed", " 连衣裙 夏\t shop \n", {query(1, u" 连衣裙 夏", u" shop ")}},
    {"UTF-8 byte-order mark dropped",
     "\xEF\xBB\xBF连衣裙\tshop1\n",
     {query(1, u"连衣裙", u"shop1")}},
    {"UTF-16LE by its byte-order mark",
     std::string("\xFF\xFE\xDE\x8F\x63\x88\xD9\x88\t\0s\0\n\0b\0\t\0c\0", 20),
     {query(1, u"连衣裙", u"s"), query(2, u"b", u"c")}},
    {"UTF-16BE by its byte-order mark",
     std::string("\xFE\xFF\x8F\xDE\0\t\0s\0\r\0\n", 12),
     {query(1, u"连", u"s")}},
    {"an invalid byte fails its own line only",
     "a\tb\nc\xFF\td\ne\tf\n",
     {query(1, u"a", u"b"), problem(2, Problem::Undecodable), query(3, u"e", u"f")}},
    {"invalid bytes at a line's start and end",
     "\x80"
     "a\tb\nc\td\xC0\n",
     {problem(1, Problem::Undecodable), problem(2, Problem::Undecodable)}},
    {"a character cut off by the end of input",
     "a\tb\nc\td\xE8\xBF",
     {query(1, u"a", u"b"), problem(2, Problem::Undecodable)}},
    {"a cut character alone after the last line feed",
     "a\tb\n\xE8",
     {query(1, u"a", u"b"), problem(2, Problem::Undecodable)}},
    {"an encoded surrogate is no UTF-8", "a\t\xED\xA0\x80\n", {problem(1, Problem::Undecodable)}},
    {"an unpaired surrogate is no UTF-16",
     std::string("\xFF\xFE"
                 "a\0\t\0\x00\xD8\n\0b\0\t\0c\0",
                 16),
     {problem(1, Problem::Undecodable), query(2, u"b", u"c")}},
    {"GBK as asked for", "\xC1\xAC\xD2\xC2\xC8\xB9\tshop\n", {query(1, u"连衣裙", u"shop")}, "GBK"},
    {"GBK's invalid bytes",
     "a\tb\n\x81\x20\tc\n",
     {query(1, u"a", u"b"), problem(2, Problem::Undecodable)},
     "GBK"},
    {"a line too long is refused, the next one read",
     LongName + "\tid\nx\ty\n",
     {problem(1, Problem::TooLong), query(2, u"x", u"y")}},
};

TEST(BatchInput, ReadsLinesAsTheyAreWritten) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.name);
    const int fd = memoryFile(c.input);
    auto input = BatchInput::open(fd, c.charset);
    ASSERT_TRUE(input.has_value());
    expectLines(readAll(*input), c.expected);
    ::close(fd);
  }
}

// The same inputs through a pipe that hands over one byte a read: a character,
// a byte-order mark or a CRLF cut between two reads reads the same.
TEST(BatchInput, ReadsTheSameWhateverTheReadsCut) {
  for (const Case& c : Cases) {
    if (c.input.size() > 64) continue;
    SCOPED_TRACE(c.name);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::thread writer([&] {
      for (char byte : c.input) {
        [[maybe_unused]] const auto written = ::write(pipeFds[1], &byte, 1);
        std::this_thread::sleep_for(1ms);
      }
      ::close(pipeFds[1]);
    });
    auto input = BatchInput::open(pipeFds[0], c.charset);
    ASSERT_TRUE(input.has_value());
    const auto lines = readAll(*input);
    writer.join();
    ::close(pipeFds[0]);
    expectLines(lines, c.expected);
  }
}

// A line is handed out as soon as its line feed arrives, not when input ends.
TEST(BatchInput, HandsOutALineBeforeTheInputEnds) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const std::string first = "a\tb\n";
  ASSERT_EQ(::write(pipeFds[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  auto input = BatchInput::open(pipeFds[0]);
  ASSERT_TRUE(input.has_value());
  const auto line = input->next();  // would block for ever if it waited for the end
  ASSERT_TRUE(line.has_value());
  EXPECT_TRUE(line->itemName == u"a");
  ::close(pipeFds[1]);
  EXPECT_FALSE(input->next().has_value());
  EXPECT_FALSE(input->readError());
  ::close(pipeFds[0]);
}

TEST(BatchInput, RefusesAnUnknownCharset) {
  EXPECT_FALSE(BatchInput::open(0, "no-such-charset").has_value());
}

// A read that fails ends the lines with its error, not as a quiet end of input.
TEST(BatchInput, ReportsAFailedRead) {
  const int directory = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  auto input = BatchInput::open(directory);
  ASSERT_TRUE(input.has_value());
  EXPECT_FALSE(input->next().has_value());
  EXPECT_EQ(input->readError(), std::errc::is_a_directory);
  ::close(directory);
}

}  // namespace
}  // namespace marrowfen::cli
