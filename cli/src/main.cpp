// SPDX-License-Identifier: GPL-3.0-or-later
// marrowfen-check: the first-page check from the command line.
//
//   marrowfen-check [OPTION]... ITEM_NAME WANGWANG_ID
//
// The plain check first, and the browser engine's second look when the plain
// page is a wall or shows no seller (--browser: the engine alone; --plain:
// never the engine).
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

#include <csignal>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "AsciiText.h"
#include "BatchRun.h"
#include "BrowserMode.h"
#include "CommandChoice.h"
#include "Console.h"
#include "EvidenceFolder.h"
#include "ExitStatus.h"
#include "HelpText.h"
#include "HistoryCommand.h"
#include "LoginCommand.h"
#include "OptionParser.h"
#include "SingleCheck.h"
#include "StandardStreams.h"
#include "WatchCommand.h"
#include "marrowfen/cli/LocaleText.h"
#include "marrowfen/history/HistoryLocation.h"
#include "marrowfen/history/HistoryRecorder.h"
#include "marrowfen/check/MarketplaceFile.h"
#include "marrowfen/check/TextDecoder.h"

namespace {

using namespace marrowfen::cli;

// Every answer is kept, unless asked not to; a history that cannot be written
// warns once and costs no answer.
std::optional<marrowfen::history::HistoryRecorder> recorderFor(Console& console,
                                                               const Options& options) {
  std::optional<marrowfen::history::HistoryRecorder> recorder;
  if (options.noHistory || marrowfen::history::historyTurnedOff()) return recorder;
  if (auto file = marrowfen::history::defaultHistoryFile()) {
    recorder.emplace(*file, [&console](const std::string& message) {
      console.err(u"marrowfen-check: 无法写入历史记录（答案照常给出）：", message);
    });
  }
  return recorder;
}

// What each check saw, kept only when asked; a folder that is not the
// seller's own to write in is refused before any check. Writing that fails
// later warns once and costs no answer.
std::variant<std::optional<EvidenceFolder>, UsageError> evidenceFor(Console& console,
                                                                    const Options& options) {
  if (!options.evidence) return std::optional<EvidenceFolder>();
  auto opened = EvidenceFolder::open(
      *options.evidence, [&console](const std::string& path, std::error_code why) {
        console.err(u"marrowfen-check: 无法保存查询所见（答案照常给出）：", path + ": ", why);
      });
  if (auto* error = std::get_if<UsageError>(&opened)) return std::move(*error);
  return std::optional<EvidenceFolder>(std::move(std::get<EvidenceFolder>(opened)));
}

int run(Console& console, Options& options, Command command) {
  switch (command) {
    case Command::Help:
      return console.out(helpText(chineseMessages())) ? ExitOther : ExitFound;
    case Command::Version:
      return console.out(u"marrowfen-check " + ascii(MARROWFEN_VERSION)) ? ExitOther : ExitFound;
    case Command::History:
      return runHistory(console, options);
    default:
      break;
  }
  // A broken override is the seller's to mend: checking with the shipped data
  // instead would answer from facts the seller has said are out of date.
  auto marketplace = marrowfen::loadMarketplace(marrowfen::history::defaultMarketplaceFile());
  if (const auto* error = std::get_if<marrowfen::MarketplaceFileError>(&marketplace)) {
    console.err(u"marrowfen-check: " + marrowfen::utf8ToUtf16(error->message()));
    return ExitOther;
  }
  options.marketplace = std::get<marrowfen::Marketplace>(std::move(marketplace));
  auto evidenceOpened = evidenceFor(console, options);
  if (const auto* error = std::get_if<UsageError>(&evidenceOpened))
    return reportUsageError(console, *error);
  auto& evidenceFolder = std::get<std::optional<EvidenceFolder>>(evidenceOpened);
  EvidenceFolder* evidence = evidenceFolder ? &*evidenceFolder : nullptr;
  // The engine's plug-in is loaded only when a look needs it.
  std::optional<BrowserMode> browser;
  if (!options.plain) browser.emplace(options.marketplace);
  if (command == Command::Login) return runLogin(console, options, *browser);
  BrowserMode* engine = browser ? &*browser : nullptr;
  if (command == Command::Watch) return runWatch(console, options, engine, evidence);
  auto recorder = recorderFor(console, options);
  marrowfen::history::HistoryRecorder* history = recorder ? &*recorder : nullptr;
  AnswerSink answers{.subscribers = {}, .evidence = evidence, .memory = history};
  if (history != nullptr) answers.subscribers.push_back(history);
  if (command == Command::Batch)
    return runBatchFile(console, options, engine, answers, *options.batch);
  return runSingleCheck(console, options, engine, answers);
}

// For what comes before the console, or is beyond it.
void writeError(std::string_view message) {
  [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, message.data(), message.size());
}

}  // namespace

int main(int argc, char** argv) {
  const ClosedStreams closed = reopenClosedStandardStreams();
  if (closed.output) {
    // The answer would go nowhere; a script must not take silence for one.
    writeError("marrowfen-check: 标准输出已关闭\n");
    return ExitOther;
  }
  // Past a file-size limit (ulimit -f) a write fails with EFBIG, which is met
  // as a full disk is, instead of the signal ending the batch unheard.
  std::signal(SIGXFSZ, SIG_IGN);
  ::setlocale(LC_ALL, "");
  try {
    Console console(localeCharset(), brokenPipeEndsProgram());
    const auto parsed = parseOptions(argc, argv);
    if (const auto* error = std::get_if<UsageError>(&parsed))
      return reportUsageError(console, *error);
    Options options = std::get<Options>(parsed);
    console.keepSystemWords(options.json);
    const auto command = chooseCommand(options);
    if (const auto* error = std::get_if<UsageError>(&command))
      return reportUsageError(console, *error);
    const int status = run(console, options, std::get<Command>(command));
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
