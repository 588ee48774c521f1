// SPDX-License-Identifier: GPL-3.0-or-later
// marrowfen-check: the first-page check from the command line.
//
//   marrowfen-check [OPTION]... ITEM_NAME WANGWANG_ID
//   marrowfen-check [OPTION]... --batch FILE|-
//   marrowfen-check --login [ITEM_NAME]
//   marrowfen-check --history [ITEM_NAME [WANGWANG_ID]]
//   marrowfen-check --watch FILE
//
// Exit status: 0 present, 1 not present, 2 anything else (an empty field, a
// check that could not be made, a usage, input or output error). In batch
// mode the highest of the single statuses. --watch: 0 nothing changed, 3
// something did, 2 on errors.
#include <locale.h>
#include <unistd.h>

#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "cli/BrowserMode.h"
#include "cli/LocaleText.h"
#include "cli/StandardStreams.h"
#include "cli/src/AsciiText.h"
#include "cli/src/BatchRun.h"
#include "cli/src/Console.h"
#include "cli/src/ExitStatus.h"
#include "cli/src/HelpText.h"
#include "cli/src/HistoryCommand.h"
#include "cli/src/LoginCommand.h"
#include "cli/src/OptionParser.h"
#include "cli/src/SingleCheck.h"
#include "cli/src/WatchCommand.h"
#include "history/HistoryLocation.h"
#include "history/HistoryRecorder.h"

namespace {

using namespace marrowfen::cli;

int usageError(Console& console, std::u16string message, std::string raw = {}) {
  return reportUsageError(console, {std::move(message), std::move(raw)});
}

// Which mode the options ask for, in the order that decides between them.
int run(Console& console, const Options& options) {
  if (options.help) return console.out(helpText()) ? ExitOther : ExitFound;
  if (options.version)
    return console.out(u"marrowfen-check " + ascii(MARROWFEN_VERSION)) ? ExitOther : ExitFound;
  if (options.history) {
    if (options.batch || options.watch || options.login || options.browser || options.noHistory)
      return usageError(
          console, u"--history 不能与 --batch、--watch、--login、--browser 或 --no-history 同用");
    if (options.json && options.csv) return usageError(console, u"--json 与 --csv 只能选一个");
    if (options.operands.size() > 2)
      return usageError(console, u"--history 最多两个参数：宝贝名称 旺旺");
    return runHistory(console, options);
  }
  if (options.csv) return usageError(console, u"--csv 只用于 --history");
  if (options.watch && (options.batch || options.login || options.noHistory))
    return usageError(console, u"--watch 不能与 --batch、--login 或 --no-history 同用");
  if (options.watch && !options.operands.empty())
    return usageError(console, u"--watch 不能与宝贝名称、旺旺同用：", options.operands.front());
  std::optional<marrowfen::BrowserMode> browser;
  if (options.browser || options.login) {
    browser.emplace();
    if (options.settleForTests && !browser->setSettleForTests(*options.settleForTests))
      return usageError(console, u"--settle-for-tests 需要 QUIET_MS,CAP_MS");
  }
  if (options.login) return runLogin(console, options, *browser);
  marrowfen::BrowserMode* engine = browser ? &*browser : nullptr;
  if (options.watch) return runWatch(console, options, engine);
  // Every answer is kept, unless asked not to; a history that cannot be
  // written warns once and costs no answer.
  std::optional<marrowfen::history::HistoryRecorder> recorder;
  if (!options.noHistory && !marrowfen::history::historyTurnedOff()) {
    if (auto file = marrowfen::history::defaultHistoryFile()) {
      recorder.emplace(*file, [&console](const std::string& message) {
        console.err(u"marrowfen-check: 无法写入历史记录（答案照常给出）：", message);
      });
    }
  }
  marrowfen::AnswerSubscriber* answers = recorder ? &*recorder : nullptr;
  if (options.batch) {
    if (!options.operands.empty())
      return usageError(console, u"--batch 不能与宝贝名称、旺旺同用：", options.operands.front());
    return runBatchFile(console, options, engine, answers, *options.batch);
  }
  if (options.inputCharset) return usageError(console, u"--input-charset 只用于 --batch");
  return runSingleCheck(console, options, engine, answers);
}

// For what comes before the console, or is beyond it.
void writeError(std::string_view message) {
  [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, message.data(), message.size());
}

}  // namespace

int main(int argc, char** argv) {
  const marrowfen::ClosedStreams closed = marrowfen::reopenClosedStandardStreams();
  if (closed.output) {
    // The answer would go nowhere; a script must not take silence for one.
    writeError("marrowfen-check: 标准输出已关闭\n");
    return ExitOther;
  }
  ::setlocale(LC_ALL, "");
  try {
    Console console(marrowfen::localeCharset(), marrowfen::brokenPipeEndsProgram());
    const auto parsed = parseOptions(argc, argv);
    if (const auto* error = std::get_if<UsageError>(&parsed))
      return reportUsageError(console, *error);
    const int status = run(console, std::get<Options>(parsed));
    if (!console.failed()) return status;
    console.reportOutputError();
  } catch (const std::invalid_argument& unknown) {
    writeError(std::string("marrowfen-check: unknown locale charset ") + unknown.what() + "\n");
  } catch (const std::bad_alloc&) {
    writeError("marrowfen-check: 内存不足\n");
  } catch (const std::exception& failure) {
    // A fault of ours; it still ends with the status and a line, not an abort.
    writeError(std::string("marrowfen-check: 内部错误：") + failure.what() + "\n");
  }
  return ExitOther;
}
