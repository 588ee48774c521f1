// SPDX-License-Identifier: GPL-3.0-or-later
// The command line read in-process: argv to options and a command, or to the
// usage error the tool would print.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "CommandChoice.h"
#include "OptionParser.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen::cli {
namespace {

// What a command line comes to: a command, or a usage error's message and the
// bytes shown after it.
struct Reading {
  std::optional<Command> command;
  std::u16string message;
  std::string raw;
  Options options;
};

Reading read(std::vector<std::string> args) {
  args.insert(args.begin(), "marrowfen-check");
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  Reading reading;
  const auto parsed = parseOptions(static_cast<int>(args.size()), argv.data());
  if (const auto* error = std::get_if<UsageError>(&parsed)) {
    reading.message = error->message;
    reading.raw = error->raw;
    return reading;
  }
  reading.options = std::get<Options>(parsed);
  const auto chosen = chooseCommand(reading.options);
  if (const auto* error = std::get_if<UsageError>(&chosen)) {
    reading.message = error->message;
    reading.raw = error->raw;
  } else {
    reading.command = std::get<Command>(chosen);
  }
  return reading;
}

using Operands = std::vector<std::string>;

struct Accepted {
  const char* name;
  std::vector<std::string> args;
  Command command;
  Operands operands;
};

TEST(CommandLineOptions, OperandsAndOptionsInAnyOrder) {
  const Accepted cases[] = {
      {"operands alone", {"连衣裙", "shop-a"}, Command::Single, {"连衣裙", "shop-a"}},
      {"options after the operands", {"a", "b", "--json"}, Command::Single, {"a", "b"}},
      {"options between the operands", {"a", "--no-history", "b"}, Command::Single, {"a", "b"}},
      {"-- makes dashes operands", {"--", "-a", "--json"}, Command::Single, {"-a", "--json"}},
      {"operands on both sides of --", {"a", "--", "-b"}, Command::Single, {"a", "-b"}},
      {"a lone dash is an operand", {"-", "b"}, Command::Single, {"-", "b"}},
      {"short batch", {"-b", "list.tsv"}, Command::Batch, {}},
      {"short batch, value attached", {"-blist.tsv"}, Command::Batch, {}},
      {"unique abbreviation", {"--bat=list.tsv"}, Command::Batch, {}},
      {"help wins over a wrong combination", {"--csv", "--help"}, Command::Help, {}},
      {"short help", {"-h", "a"}, Command::Help, {"a"}},
      {"version", {"--version"}, Command::Version, {}},
      {"history with words and ID", {"--history", "a", "b"}, Command::History, {"a", "b"}},
      {"history as CSV", {"--csv", "--history"}, Command::History, {}},
      {"watch", {"--watch", "w.tsv", "--json"}, Command::Watch, {}},
      {"login with an item", {"--login", "T恤"}, Command::Login, {"T恤"}},
      {"browser check", {"--browser", "a", "b"}, Command::Single, {"a", "b"}},
      {"plain check", {"--plain", "a", "b"}, Command::Single, {"a", "b"}},
      {"plain batch", {"-b", "-", "--plain"}, Command::Batch, {}},
      {"plain watch", {"--plain", "--watch", "w.tsv"}, Command::Watch, {}},
      {"phone check", {"a", "--phone", "b"}, Command::Single, {"a", "b"}},
      {"phone batch", {"--phone", "-b", "-"}, Command::Batch, {}},
      {"phone check through the engine alone", {"--browser", "--phone", "a", "b"},
       Command::Single, {"a", "b"}},
      {"evidence of a check", {"a", "b", "--evidence", "kept"}, Command::Single, {"a", "b"}},
      {"evidence of a batch", {"--evidence=kept", "-b", "-"}, Command::Batch, {}},
      {"evidence of a watch", {"--evidence", "kept", "--watch", "w.tsv"}, Command::Watch, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading r = read(c.args);
    ASSERT_TRUE(r.command.has_value()) << utf16ToUtf8(r.message) << r.raw;
    EXPECT_EQ(*r.command, c.command);
    EXPECT_EQ(r.options.operands, c.operands);
  }
}

TEST(CommandLineOptions, OptionValues) {
  const Reading batch =
      read({"--input-charset", "GB18030", "--batch=-", "--pace", "0.25", "--evidence", "kept"});
  ASSERT_TRUE(batch.command.has_value()) << utf16ToUtf8(batch.message) << batch.raw;
  EXPECT_EQ(batch.options.batch, "-");
  EXPECT_EQ(batch.options.evidence, "kept");
  EXPECT_EQ(batch.options.inputCharset, "GB18030");
  EXPECT_EQ(batch.options.pace.count(), 0.25);

  const Reading plain = read({"a", "b"});
  EXPECT_EQ(plain.options.pace.count(), 1.0);  // a second between requests unless asked
  EXPECT_FALSE(plain.options.json || plain.options.noHistory || plain.options.browser);
  EXPECT_FALSE(plain.options.evidence);  // nothing is kept unless asked
}

struct Refused {
  const char* name;
  std::vector<std::string> args;
  std::u16string message;
  std::string raw;
};

TEST(CommandLineOptions, UsageErrors) {
  const std::u16string pace = u"--pace 需要 0 到 86400 之间的秒数，而不是 ";
  const Refused cases[] = {
      {"ambiguous abbreviation", {"--b", "x"}, u"选项有歧义：", "--b（--batch、--browser）"},
      {"ambiguous with a value", {"--b=x"}, u"选项有歧义：", "--b=x（--batch、--browser）"},
      {"ambiguous --h", {"--h"}, u"选项有歧义：", "--h（--help、--history）"},
      {"unknown long option", {"a", "--nope", "b"}, u"未知选项：", "--nope"},
      {"unknown short option", {"-x"}, u"未知选项：", "-x"},
      {"value for a flag", {"--json=yes"}, u"未知选项：", "--json=yes"},
      {"missing value at the end", {"a", "b", "--batch"}, u"选项缺少参数：", "--batch"},
      {"missing short value", {"-b"}, u"选项缺少参数：", "-b"},
      {"negative pace", {"--pace", "-1", "a", "b"}, pace, "-1"},
      {"pace over a day", {"--pace=86400.5"}, pace, "86400.5"},
      {"pace that overflows", {"--pace", "1e400"}, pace, "1e400"},
      {"pace not a number", {"--pace", "nan"}, pace, "nan"},
      {"infinite pace", {"--pace", "inf"}, pace, "inf"},
      {"pace with a unit", {"--pace", "2s"}, pace, "2s"},
      {"pace with a blank", {"--pace", " 1"}, pace, " 1"},
      {"empty pace", {"--pace="}, pace, ""},
      {"no operands", {}, u"需要两个参数：宝贝名称 旺旺", ""},
      {"one operand", {"a"}, u"需要两个参数：宝贝名称 旺旺", ""},
      {"three operands", {"a", "b", "c"}, u"需要两个参数：宝贝名称 旺旺", ""},
      {"batch with operands", {"-b", "-", "a"}, u"--batch 不能与宝贝名称、旺旺同用：", "a"},
      {"input charset without a batch",
       {"--input-charset=GBK", "a", "b"},
       u"--input-charset 只用于 --batch",
       ""},
      {"csv without history", {"--csv", "a", "b"}, u"--csv 只用于 --history", ""},
      {"history with three operands",
       {"--history", "a", "b", "c"},
       u"--history 最多两个参数：宝贝名称 旺旺",
       ""},
      {"history as JSON and CSV",
       {"--history", "--json", "--csv"},
       u"--json 与 --csv 只能选一个",
       ""},
      {"history with a batch",
       {"--history", "-b", "-"},
       u"--history 不能与 --batch、--watch、--login、--browser 或 --no-history 同用",
       ""},
      {"watch with operands",
       {"--watch", "w.tsv", "a"},
       u"--watch 不能与宝贝名称、旺旺同用：",
       "a"},
      {"watch without history",
       {"--watch", "w.tsv", "--no-history"},
       u"--watch 不能与 --batch、--login 或 --no-history 同用",
       ""},
      {"login with two operands", {"--login", "a", "b"}, u"--login 最多一个参数：宝贝名称", ""},
      {"login with JSON",
       {"--login", "--json"},
       u"--login 不能与 --browser、--batch 或 --json 同用",
       ""},
      {"plain and browser", {"--plain", "--browser", "a", "b"},
       u"--plain 不能与 --browser 或 --login 同用", ""},
      {"plain login", {"--login", "--plain"}, u"--plain 不能与 --browser 或 --login 同用", ""},
      // Only the engine reads the phone's search, and --history lists every answer.
      {"plain phone", {"--plain", "--phone", "a", "b"},
       u"--phone 不能与 --plain、--login 或 --history 同用", ""},
      {"phone login", {"--login", "--phone"}, u"--phone 不能与 --plain、--login 或 --history 同用",
       ""},
      {"phone history", {"--history", "--phone"},
       u"--phone 不能与 --plain、--login 或 --history 同用", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading r = read(c.args);
    EXPECT_FALSE(r.command.has_value());
    EXPECT_EQ(utf16ToUtf8(r.message), utf16ToUtf8(c.message));
    EXPECT_EQ(r.raw, c.raw);
  }
}

// The bounds of the pace are seconds as typed, both ends included.
TEST(CommandLineOptions, PaceBounds) {
  for (const char* seconds : {"0", "0.0", "86400", "1e-3"}) {
    SCOPED_TRACE(seconds);
    const Reading r = read({"--pace", seconds, "a", "b"});
    ASSERT_TRUE(r.command.has_value()) << r.raw;
    EXPECT_EQ(r.options.pace.count(), std::stod(seconds));
  }
}

// POSIXLY_CORRECT stops getopt at the first operand; options after the
// operands must still be options, and a second parse must not keep the first
// one's place in argv.
TEST(CommandLineOptions, OptionsFollowOperandsUnderPosixlyCorrect) {
  ASSERT_EQ(::setenv("POSIXLY_CORRECT", "1", 1), 0);
  const Reading first = read({"a", "b", "--json", "--pace=0"});
  const Reading second = read({"c", "d", "--no-history"});
  ::unsetenv("POSIXLY_CORRECT");
  ASSERT_TRUE(first.command.has_value()) << utf16ToUtf8(first.message) << first.raw;
  EXPECT_EQ(first.options.operands, (Operands{"a", "b"}));
  EXPECT_TRUE(first.options.json);
  EXPECT_EQ(first.options.pace.count(), 0.0);
  ASSERT_TRUE(second.command.has_value()) << utf16ToUtf8(second.message) << second.raw;
  EXPECT_EQ(second.options.operands, (Operands{"c", "d"}));
  EXPECT_TRUE(second.options.noHistory);
}

}  // namespace
}  // namespace marrowfen::cli
