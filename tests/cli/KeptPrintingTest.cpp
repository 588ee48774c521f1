// SPDX-License-Identifier: GPL-3.0-or-later
// Answers are printed only once the history holds them; quick ones are kept
// in groups. Each answer says how long its look took, and a fake clock stands
// for the time that passes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AnswerPrinter.h"
#include "Console.h"
#include "KeptPrinting.h"
#include "marrowfen/history/HistoryRecorder.h"
#include "marrowfen/history/HistoryStore.h"
#include "marrowfen/check/TextDecoder.h"
#include "support/TestFolder.h"

namespace marrowfen::cli {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// What the console wrote, read back from a file.
std::vector<std::string> linesOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Case {
  const char* name;
  bool history;
  bool brokenHistory;
  bool group;
  std::vector<milliseconds> checks;  // how long each check takes
  std::vector<std::size_t> printed;  // answers printed after each check
};

class KeptPrintingTest : public marrowfen::testing::TestFolder,
                         public ::testing::WithParamInterface<Case> {
 protected:
  KeptPrintingTest() : TestFolder("marrowfen-kept-printing") {}
};

TEST_P(KeptPrintingTest, PrintsOnlyWhatIsKept) {
  const Case& c = GetParam();
  const auto historyFile = dir / "history.sqlite3";
  if (c.brokenHistory) std::ofstream(historyFile) << std::string(8192, 'x');
  const auto outFile = dir / "out.txt";
  const auto errFile = dir / "err.txt";
  const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(out, 0);
  ASSERT_GE(err, 0);
  {
    Console console("UTF-8", false, out, err);
    AnswerPrinter printer(console, false);
    std::vector<std::string> warnings;
    history::HistoryRecorder recorder(historyFile,
                                      [&](const std::string& w) { warnings.push_back(w); });
    Clock::time_point now{};
    std::vector<AnswerSubscriber*> subscribers;
    if (c.history) subscribers.push_back(&recorder);
    KeptPrinting kept(&printer, subscribers, c.group, [&] { return now; });

    std::vector<std::string> expected;
    for (std::size_t i = 0; i < c.checks.size(); ++i) {
      kept.setLineNumber(static_cast<long>(i + 1));
      now += c.checks[i];
      Answer answer;
      answer.words = u"item" + std::u16string(1, static_cast<char16_t>(u'a' + i));
      answer.wangwangId = u"shop";
      answer.result = AnswerResult::Found;
      answer.line = answer.words + u"[存在]";
      answer.took = c.checks[i];
      expected.push_back(utf16ToUtf8(answer.line));
      kept.answered(answer);
      kept.settle();

      const auto printed = linesOf(outFile);
      EXPECT_EQ(printed.size(), c.printed[i]) << "after check " << i + 1;
      EXPECT_EQ(printed, std::vector<std::string>(expected.begin(),
                                                  expected.begin() + static_cast<std::ptrdiff_t>(
                                                                         printed.size())));
      // Printed means kept.
      if (c.history && !c.brokenHistory) {
        auto* store = recorder.store();
        ASSERT_NE(store, nullptr);
        std::size_t rows = 0;
        EXPECT_FALSE(store->forEach({}, [&](const history::StoredAnswer&) {
          ++rows;
          return true;
        }));
        EXPECT_EQ(rows, printed.size()) << "after check " << i + 1;
      }
    }
    kept.flush();
    EXPECT_EQ(linesOf(outFile), expected) << "the last flush prints the rest, in order";
    EXPECT_EQ(warnings.size(), c.brokenHistory ? 1u : 0u);
  }
  ::close(out);
  ::close(err);
  if (!c.history) {
    EXPECT_FALSE(std::filesystem::exists(historyFile));
  }
}

const milliseconds quick{5};
const milliseconds slow{30};

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptPrintingTest,
    ::testing::Values(
        // The first answer held at 5 ms has waited 50 ms at the eleventh.
        Case{"QuickChecksAreKeptTogetherOnceTheFirstHasWaitedTheSpan", true, false, true,
             std::vector<milliseconds>(12, quick), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11, 11}},
        Case{"ASlowCheckBringsOutWhatIsHeldWithItsOwnAnswer", true, false, true,
             {quick, quick, slow, slow, quick}, {0, 0, 3, 4, 4}},
        Case{"UngroupedAnswersArePrintedOneByOne", true, false, false, {quick, quick, quick},
             {1, 2, 3}},
        Case{"WithoutAHistoryNothingIsHeld", false, false, true, {quick, quick, quick}, {1, 2, 3}},
        Case{"AHistoryThatCannotBeWrittenCostsNoAnswer", true, true, true,
             std::vector<milliseconds>(12, quick), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11, 11}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace marrowfen::cli
