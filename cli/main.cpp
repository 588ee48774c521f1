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

#include <fcntl.h>
#include <getopt.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "cli/BatchInput.h"
#include "cli/BrowserMode.h"
#include "cli/LocaleText.h"
#include "cli/OutcomeJson.h"
#include "cli/StandardStreams.h"
#include "history/HistoryFormat.h"
#include "history/HistoryLocation.h"
#include "history/HistoryRecorder.h"
#include "history/HistoryStore.h"
#include "history/WatchChange.h"
#include "marrowfen/check/Answer.h"
#include "marrowfen/check/AnswerSubscriber.h"
#include "marrowfen/check/Checker.h"
#include "marrowfen/check/QueryFirstPage.h"
#include "marrowfen/check/SearchAddress.h"
#include "marrowfen/check/TextDecoder.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ExitFound = 0;
constexpr int ExitNotFound = 1;
constexpr int ExitOther = 2;
constexpr int ExitChanged = 3;  // --watch found something changed

constexpr std::u16string_view Help =
    u"用法 / Usage:\n"
    u"  marrowfen-check [OPTION]... ITEM_NAME WANGWANG_ID\n"
    u"  marrowfen-check [OPTION]... --batch FILE     (FILE 为 - 时读标准输入)\n"
    u"  marrowfen-check --login [ITEM_NAME]\n"
    u"  marrowfen-check --history [ITEM_NAME [WANGWANG_ID]]\n"
    u"  marrowfen-check --watch FILE\n"
    u"\n"
    u"Fetches the first page of Taobao's search results for ITEM_NAME and tells\n"
    u"whether WANGWANG_ID occurs on it. The result line goes to standard output:\n"
    u"  淘宝搜索第一页:ITEM_NAME[存在]       the ID is on the page      (exit 0)\n"
    u"  淘宝搜索第一页:ITEM_NAME[不存在]     the ID is not on the page  (exit 1)\n"
    u"  淘宝搜索第一页:ITEM_NAME[查询失败]   the page could not be checked (exit 2);\n"
    u"      the reason goes to standard error, followed by a line with the search\n"
    u"      address, to open in a browser and look.\n"
    u"Blanks at either end of WANGWANG_ID are removed. An ITEM_NAME without a\n"
    u"word (empty or blanks only) or an empty WANGWANG_ID is reported on\n"
    u"standard error (exit 2). An ID that is part of the search words, or of the\n"
    u"page's own text (such as 淘宝), cannot be told from a seller on the page:\n"
    u"[查询失败] (kind ambiguous-id).\n"
    u"\n"
    u"Options (in any order, before or after the operands; -- ends them, so a\n"
    u"name may start with a dash):\n"
    u"  -b, --batch FILE          one query a line from FILE (- for standard input)\n"
    u"      --input-charset NAME  the batch file's character set, e.g. GB18030\n"
    u"      --pace SECONDS        wait between two requests of a batch (default 1,\n"
    u"                            0 to 86400)\n"
    u"      --json                one JSON object a query instead of the line\n"
    u"      --browser             look through a browser engine, with the login\n"
    u"                            kept by --login\n"
    u"      --login               open a browser window to log in to Taobao\n"
    u"      --history             list the stored answers, newest first\n"
    u"      --csv                 with --history: CSV with a header row\n"
    u"      --watch FILE          check FILE's searches, print only what changed\n"
    u"      --no-history          keep no answer in the history\n"
    u"  -h, --help                show this help and exit\n"
    u"      --version             show the version and exit\n"
    u"\n"
    u"Arguments are read in the locale's character set (the first set of LC_ALL,\n"
    u"LC_CTYPE, LANG; the C locale counts as UTF-8) and the line is written in it. A byte that\n"
    u"does not decode, or a name or ID holding a tab or a line break, is an error\n"
    u"(exit 2) and no request is made.\n"
    u"\n"
    u"--batch reads one query a line: item name, one tab, Wangwang ID. The file is\n"
    u"UTF-8 (a byte-order mark is dropped), UTF-16 when a byte-order mark says so,\n"
    u"or the --input-charset. Each line is checked as it is read and its result\n"
    u"printed at once. Empty lines are skipped; trailing carriage returns are\n"
    u"dropped. A line without exactly one tab, or with a byte that does not\n"
    u"decode, is reported on standard error with its number, and the batch goes\n"
    u"on. A directory, an unreadable file or a batch with no line at all is an\n"
    u"error. The exit status is the highest of the single ones.\n"
    u"A batch waits --pace seconds between two requests, so that a long batch does\n"
    u"not look like a crawler to the marketplace.\n"
    u"\n"
    u"--browser looks through a headless browser engine, for results pages the\n"
    u"plain check cannot see (listings drawn by script). It uses the login that\n"
    u"--login keeps; a login or captcha page fails (exit 2). Its searches start at\n"
    u"least 5 s apart, across runs, as a person's would.\n"
    u"--login opens a browser window on the search for ITEM_NAME (default 连衣裙):\n"
    u"log in there, or solve the captcha; it closes by itself once the results\n"
    u"show (exit 0). Closing it first: exit 2.\n"
    u"\n"
    u"Every answer is kept in $XDG_DATA_HOME/marrowfen/history.sqlite3 (default\n"
    u"~/.local/share/marrowfen/), unless --no-history or MARROWFEN_NO_HISTORY=1.\n"
    u"A history that cannot be written costs no answer: one warning goes to\n"
    u"standard error. --history lists it, for one search's words (and ID) when\n"
    u"given, as lines, --json lines or --csv.\n"
    u"--watch FILE checks each line of FILE (the --batch format) at the pace,\n"
    u"keeps the answer and prints only what changed against the last stored\n"
    u"answer for that search: 进入第一页, 离开第一页, 第 7 位 → 第 15 位, or\n"
    u"查询失败（原因） when the last check worked. Exit status: 0 nothing\n"
    u"changed, 3 something did, 2 on errors (a failed check among them).\n"
    u"\n"
    u"--json prints, per query, one line of JSON (UTF-8) with the fields item,\n"
    u"id, result (found, absent, failed, notice), line, reason, kind (a stable\n"
    u"English word for the failure), http_status, address, final_address,\n"
    u"position and ad (the listing's place on the page and whether it is an ad,\n"
    u"known with --browser), seconds, and line_number in a batch.\n"
    u"\n"
    u"Exit status: 0 found, 1 not found, 2 anything else: an empty field, a check\n"
    u"that could not be made, a usage or input error, a closed standard output or\n"
    u"a failed write to it (a full disk). A batch exits with the highest status of\n"
    u"its lines. A reader that went away (| head -1) ends the tool quietly by\n"
    u"SIGPIPE, as it ends grep and curl; where SIGPIPE is ignored, it is a\n"
    u"failed write (exit 2).\n"
    u"\n"
    u"The proxy is taken from http_proxy, https_proxy and no_proxy; one that cannot\n"
    u"be used fails the check (kind proxy, the reason names the variable), and\n"
    u"--browser never goes around it. A query gives\n"
    u"up when connecting (name look-up included) takes over 15 s, when no byte\n"
    u"arrives for 30 s, or after 120 s in all.\n";

// Standard output and error in the locale's charset. A failed write to
// standard output ends the program: a script must not take a lost answer for
// a given one. Standard error is best effort.
class Console {
 public:
  struct WriteFailed {
    int error;
  };

  // `brokenPipeEnds`: a reader that went away ends the program by SIGPIPE, as
  // the caller's setting at start said; otherwise it is a failed write.
  Console(std::string charset, bool brokenPipeEnds)
      : text_(std::move(charset)), brokenPipeEnds_(brokenPipeEnds) {}

  // The line as the locale shows it.
  void out(std::u16string_view line) { write(STDOUT_FILENO, text_.encode(line) + '\n'); }
  // Bytes as they are (JSON is UTF-8 whatever the locale).
  void outBytes(std::string line) { write(STDOUT_FILENO, line + '\n'); }
  void err(std::u16string_view message, std::string_view raw = {}) {
    std::string bytes = text_.encode(message);
    bytes.append(raw).push_back('\n');
    try {
      write(STDERR_FILENO, bytes);
    } catch (const WriteFailed&) {
    }
  }
  std::optional<std::u16string> decode(std::string_view bytes) { return text_.decode(bytes); }
  const std::string& charset() const { return text_.name(); }

 private:
  void write(int fd, std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        // The engine sets SIGPIPE aside; the caller's choice still holds.
        if (errno == EPIPE && fd == STDOUT_FILENO && brokenPipeEnds_) marrowfen::endAsBrokenPipe();
        throw WriteFailed{errno};
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
  }

  marrowfen::CharsetText text_;
  bool brokenPipeEnds_;
};

std::u16string ascii(std::string_view text) { return {text.begin(), text.end()}; }

// Every option, as parsed in one place.
struct Options {
  std::optional<std::string> batch;
  std::optional<std::string> inputCharset;
  bool json = false;
  bool browser = false;
  bool login = false;
  bool history = false;
  bool csv = false;
  bool noHistory = false;
  std::optional<std::string> watch;
  std::optional<std::string> settleForTests;  // the engine's settle times, for the test suite
  std::chrono::duration<double> pace{1.0};
  bool help = false;
  bool version = false;
  std::vector<std::string> operands;
};

struct UsageError {
  std::u16string message;
  std::string raw;  // bytes from the command line, shown as they are
};

// A day: beyond it a pace is a typing error, and a duration that large would
// overflow the clock's ticks and turn pacing off.
constexpr double MaxPaceSeconds = 86'400;

std::optional<std::chrono::duration<double>> parseSeconds(std::string_view text) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
      seconds < 0 || seconds > MaxPaceSeconds)
    return std::nullopt;
  return std::chrono::duration<double>(seconds);
}

enum LongOnly {
  OptInputCharset = 256,
  OptPace,
  OptJson,
  OptVersion,
  OptBrowser,
  OptLogin,
  OptSettleForTests,
  OptHistory,
  OptCsv,
  OptWatch,
  OptNoHistory
};

// The long options `given` ("--b", "--b=x") abbreviates, when it abbreviates
// more than one: getopt reports that as an unknown option.
std::optional<std::string> ambiguousCandidates(std::string_view given, const option* longOptions) {
  if (!given.starts_with("--")) return std::nullopt;
  std::string_view name = given.substr(2);
  name = name.substr(0, name.find('='));
  if (name.empty()) return std::nullopt;
  std::string candidates;
  int count = 0;
  for (const option* o = longOptions; o->name != nullptr; ++o) {
    if (!std::string_view(o->name).starts_with(name)) continue;
    if (count++ > 0) candidates += "、";
    candidates += "--" + std::string(o->name);
  }
  if (count < 2) return std::nullopt;
  return candidates;
}

std::variant<Options, UsageError> parseOptions(int argc, char** argv) {
  static const option longOptions[] = {
      {"batch", required_argument, nullptr, 'b'},
      {"input-charset", required_argument, nullptr, OptInputCharset},
      {"pace", required_argument, nullptr, OptPace},
      {"json", no_argument, nullptr, OptJson},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, OptVersion},
      {"browser", no_argument, nullptr, OptBrowser},
      {"login", no_argument, nullptr, OptLogin},
      {"history", no_argument, nullptr, OptHistory},
      {"csv", no_argument, nullptr, OptCsv},
      {"watch", required_argument, nullptr, OptWatch},
      {"no-history", no_argument, nullptr, OptNoHistory},
      // Short settle times for the engine's tests; not in the help, and the
      // pace between searches stays as it is.
      {"settle-for-tests", required_argument, nullptr, OptSettleForTests},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  opterr = 0;  // the messages below are ours
  for (;;) {
    const int previous = optind;
    // The leading "-" hands operands over in place (as option 1), so options
    // may follow them whatever POSIXLY_CORRECT says.
    const int option = getopt_long(argc, argv, "-:b:h", longOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case 1:
        options.operands.emplace_back(optarg);
        break;
      case 'b':
        options.batch = optarg;
        break;
      case OptInputCharset:
        options.inputCharset = optarg;
        break;
      case OptPace:
        if (auto pace = parseSeconds(optarg)) {
          options.pace = *pace;
        } else {
          return UsageError{u"--pace 需要 0 到 86400 之间的秒数，而不是 ", optarg};
        }
        break;
      case OptJson:
        options.json = true;
        break;
      case 'h':
        options.help = true;
        break;
      case OptVersion:
        options.version = true;
        break;
      case OptBrowser:
        options.browser = true;
        break;
      case OptLogin:
        options.login = true;
        break;
      case OptSettleForTests:
        options.settleForTests = optarg;
        break;
      case OptHistory:
        options.history = true;
        break;
      case OptCsv:
        options.csv = true;
        break;
      case OptWatch:
        options.watch = optarg;
        break;
      case OptNoHistory:
        options.noHistory = true;
        break;
      case ':':
        return UsageError{u"选项缺少参数：", argv[std::min(previous, argc - 1)]};
      default: {
        const std::string_view given = argv[std::min(previous, argc - 1)];
        if (auto candidates = ambiguousCandidates(given, longOptions))
          return UsageError{u"选项有歧义：", std::string(given) + "（" + *candidates + "）"};
        return UsageError{u"未知选项：", std::string(given)};
      }
    }
  }
  // After "--" every argument is an operand.
  options.operands.insert(options.operands.end(), argv + optind, argv + argc);
  return options;
}

// Prints each answer as it is decided: the result line, with the reason and
// the search address on standard error when the check failed, or one line of
// JSON. A notice goes to standard error (or as JSON) too, though it is no answer.
class AnswerPrinter : public marrowfen::AnswerSubscriber {
 public:
  AnswerPrinter(Console& console, bool json) : console_(console), json_(json) {}

  // The batch line the next answer belongs to, if any.
  void setLineNumber(std::optional<long> lineNumber) { lineNumber_ = lineNumber; }

  void answered(const marrowfen::Answer& answer) override {
    if (json_) {
      console_.outBytes(marrowfen::outcomeJson(answer, lineNumber_));
      return;
    }
    console_.out(answer.line);
    if (answer.reason.empty()) return;
    console_.err(where() + answer.reason);
    if (!answer.address.empty()) console_.err(where() + u"搜索地址: ", answer.address);
  }

  void notice(const marrowfen::Answer& answer) {
    if (json_) {
      console_.outBytes(marrowfen::outcomeJson(answer, lineNumber_));
    } else {
      console_.err(where() + answer.notice);
    }
  }

 private:
  // Prefixes messages on standard error so a batch run can tell which line
  // they belong to.
  std::u16string where() const {
    return lineNumber_ ? u"第 " + ascii(std::to_string(*lineNumber_)) + u" 行: " : u"";
  }

  Console& console_;
  bool json_;
  std::optional<long> lineNumber_;
};

int exitStatusFor(marrowfen::AnswerResult result) {
  switch (result) {
    case marrowfen::AnswerResult::Found:
      return ExitFound;
    case marrowfen::AnswerResult::Absent:
      return ExitNotFound;
    default:
      return ExitOther;
  }
}

marrowfen::CheckerOptions checkerOptions(const Options& options, bool throughEngine) {
  marrowfen::CheckerOptions checking;
  checking.pace = std::chrono::duration_cast<Clock::duration>(options.pace);
  checking.engineUse =
      throughEngine ? marrowfen::EngineUse::Only : marrowfen::EngineUse::SecondLook;
  return checking;
}

// The command line's queries, one at a time through the checker, each answer
// printed as it is decided (but in a watch, which prints what changed).
class Checker {
 public:
  // With a browser mode the checks go through the engine.
  // Each answer goes to `answers` (the history, a watch) before it is printed.
  Checker(Console& console, const Options& options, marrowfen::BrowserMode* browser,
          marrowfen::AnswerSubscriber* answers)
      : console_(console),
        printer_(console, options.json),
        checker_(checkerOptions(options, browser != nullptr), browser) {
    if (answers != nullptr) checker_.subscribe(*answers);
    if (!options.watch) checker_.subscribe(printer_);
  }

  // The engine could not be started: no further check can be made.
  bool engineMissing() const { return engineMissing_; }

  int check(std::u16string_view itemName, std::u16string_view wangwangId,
            std::optional<long> lineNumber) {
    printer_.setLineNumber(lineNumber);
    const marrowfen::CheckReport report = checker_.check(itemName, wangwangId);
    if (!report.answer) {
      engineMissing_ = true;
      console_.err(u"marrowfen-check: ", report.engineUnavailable);
      return ExitOther;
    }
    if (report.answer->isNotice()) printer_.notice(*report.answer);
    return exitStatusFor(report.answer->result);
  }

 private:
  Console& console_;
  AnswerPrinter printer_;
  marrowfen::Checker checker_;
  bool engineMissing_ = false;
};

std::u16string problemText(marrowfen::BatchLine::Problem problem, const std::string& charset) {
  using Problem = marrowfen::BatchLine::Problem;
  switch (problem) {
    case Problem::NoTab:
      return u"缺少制表符，应为“宝贝名称<Tab>旺旺”";
    case Problem::ExtraTab:
      return u"制表符多于一个，应为“宝贝名称<Tab>旺旺”";
    case Problem::Undecodable:
      return u"含有不能按 " + ascii(charset) + u" 解码的字节，未查询";
    case Problem::LineBreak:
      return u"宝贝名称或旺旺中含有回车或换行符，未查询";
    case Problem::TooLong:
      return u"行过长（超过 " + ascii(std::to_string(marrowfen::BatchInput::MaxLineUnits)) +
             u" 个字符），未查询";
    case Problem::None:
      break;
  }
  return {};
}

int runBatch(Console& console, const Options& options, marrowfen::BrowserMode* browser,
             marrowfen::AnswerSubscriber* answers, int fd, const std::string& name) {
  std::optional<marrowfen::BatchInput> input;
  try {
    input.emplace(fd, options.inputCharset.value_or(""));
  } catch (const std::invalid_argument&) {
    console.err(u"marrowfen-check: 未知的字符集：", *options.inputCharset);
    return ExitOther;
  }
  Checker checker(console, options, browser, answers);
  int status = ExitFound;
  bool anyLine = false;
  try {
    while (auto line = input->next()) {
      anyLine = true;
      if (line->problem != marrowfen::BatchLine::Problem::None) {
        console.err(u"第 " + ascii(std::to_string(line->lineNumber)) + u" 行: " +
                    problemText(line->problem, input->charset()));
        status = ExitOther;
        continue;
      }
      status = std::max(status, checker.check(line->itemName, line->wangwangId, line->lineNumber));
      if (checker.engineMissing()) return ExitOther;
    }
  } catch (const std::system_error& error) {
    console.err(u"marrowfen-check: 读取出错：", name + ": " + error.code().message());
    return ExitOther;
  }
  if (!anyLine) {
    console.err(u"marrowfen-check: 批量输入中没有查询：", name);
    return ExitOther;
  }
  return status;
}

// The batch file, refused before any query when it cannot be a list of lines.
int runBatchFile(Console& console, const Options& options, marrowfen::BrowserMode* browser,
                 marrowfen::AnswerSubscriber* answers, const std::string& path) {
  if (path == "-") return runBatch(console, options, browser, answers, STDIN_FILENO, "标准输入");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    console.err(u"marrowfen-check: 无法打开文件 ", path + ": " + std::strerror(errno));
    return ExitOther;
  }
  struct stat info {};
  int status = ExitOther;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    console.err(u"marrowfen-check: 是目录，不是文件：", path);
  } else {
    status = runBatch(console, options, browser, answers, fd, path);
  }
  ::close(fd);
  return status;
}

int usageError(Console& console, const std::u16string& message, std::string_view raw = {}) {
  console.err(u"marrowfen-check: " + message, raw);
  console.err(u"试试 marrowfen-check --help");
  return ExitOther;
}

std::optional<marrowfen::history::HistoryStore> openHistory(Console& console) {
  const auto file = marrowfen::history::defaultHistoryFile();
  if (!file) {
    console.err(u"marrowfen-check: 无法打开历史记录：没有主目录");
    return std::nullopt;
  }
  auto opened = marrowfen::history::HistoryStore::open(*file);
  if (const auto* error = std::get_if<marrowfen::history::HistoryError>(&opened)) {
    console.err(u"marrowfen-check: 无法打开历史记录：", file->string() + ": " + error->message);
    return std::nullopt;
  }
  return std::move(std::get<marrowfen::history::HistoryStore>(opened));
}

// The stored answers, newest first, for one search's words (and ID) if given.
int runHistory(Console& console, const Options& options) {
  marrowfen::history::HistoryFilter filter;
  const std::u16string_view labels[] = {u"宝贝名称", u"旺旺"};
  for (std::size_t i = 0; i < options.operands.size(); ++i) {
    auto text = console.decode(options.operands[i]);
    if (!text) {
      return usageError(console, std::u16string(labels[i]) + u"含有不能按 " +
                                     ascii(console.charset()) + u" 解码的字节");
    }
    (i == 0 ? filter.words : filter.wangwangId) = std::move(*text);
  }
  auto store = openHistory(console);
  if (!store) return ExitOther;
  if (options.csv) console.outBytes(marrowfen::history::historyCsvHeader());
  const auto error = store->forEach(filter, [&](const marrowfen::history::StoredAnswer& stored) {
    if (options.csv) {
      console.outBytes(marrowfen::history::historyCsvRecord(stored.answer));
    } else if (options.json) {
      console.outBytes(marrowfen::history::historyJson(stored.answer));
    } else {
      console.out(marrowfen::history::historyLine(stored.answer));
    }
    return true;
  });
  if (error) {
    console.err(u"marrowfen-check: 无法读取历史记录：", error->message);
    return ExitOther;
  }
  return ExitFound;
}

// Compares each answer with the stored ones for its search, keeps it, and
// prints what changed.
class WatchPrinter : public marrowfen::AnswerSubscriber {
 public:
  WatchPrinter(Console& console, const Options& options, marrowfen::history::HistoryStore& store)
      : console_(console), options_(options), store_(store) {}

  bool changed() const { return changed_; }
  bool failed() const { return failed_; }

  void answered(const marrowfen::Answer& answer) override {
    using marrowfen::history::HistoryError;
    auto last = store_.last(answer.words, answer.wangwangId, false);
    auto worked = store_.last(answer.words, answer.wangwangId, true);
    for (const auto* stored : {&last, &worked}) {
      if (const auto* error = std::get_if<HistoryError>(stored)) return fail(error->message);
    }
    if (auto error = store_.record(answer)) return fail(error->message);
    const auto change =
        marrowfen::history::watchChange(std::get<std::optional<marrowfen::Answer>>(last),
                                        std::get<std::optional<marrowfen::Answer>>(worked), answer);
    if (change.kind == marrowfen::history::WatchChange::Kind::None) return;
    changed_ = true;
    if (options_.json) {
      console_.outBytes(changeJson(answer, change));
    } else {
      console_.out(answer.words + u"  " + answer.wangwangId + u"  " + change.text);
    }
  }

 private:
  void fail(const std::string& message) {
    failed_ = true;
    console_.err(u"marrowfen-check: 无法写入历史记录：", message);
  }

  static std::string changeJson(const marrowfen::Answer& answer,
                                const marrowfen::history::WatchChange& change) {
    // The stored answer's fields, with what changed in front.
    auto json = nlohmann::ordered_json::parse(marrowfen::history::historyJson(answer));
    nlohmann::ordered_json line;
    line["change"] = marrowfen::history::watchChangeName(change.kind);
    line["text"] = marrowfen::utf16ToUtf8(change.text);
    line["from_place"] = change.from ? nlohmann::ordered_json(*change.from) : nullptr;
    line["to_place"] = change.to ? nlohmann::ordered_json(*change.to) : nullptr;
    for (auto& [key, value] : json.items()) line[key] = value;
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  }

  Console& console_;
  const Options& options_;
  marrowfen::history::HistoryStore& store_;
  bool changed_ = false;
  bool failed_ = false;
};

int runWatch(Console& console, const Options& options, marrowfen::BrowserMode* browser) {
  auto store = openHistory(console);
  if (!store) return ExitOther;
  WatchPrinter printer(console, options, *store);
  const int status = runBatchFile(console, options, browser, &printer, *options.watch);
  if (status == ExitOther || printer.failed()) return ExitOther;
  return printer.changed() ? ExitChanged : ExitFound;
}

int run(Console& console, int argc, char** argv) {
  const auto parsed = parseOptions(argc, argv);
  if (const auto* error = std::get_if<UsageError>(&parsed))
    return usageError(console, error->message, error->raw);
  const Options& options = std::get<Options>(parsed);

  if (options.help) {
    console.out(Help);
    return ExitFound;
  }
  if (options.version) {
    console.out(u"marrowfen-check " + ascii(MARROWFEN_VERSION));
    return ExitFound;
  }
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
  if (options.login) {
    if (options.browser || options.batch || options.json)
      return usageError(console, u"--login 不能与 --browser、--batch 或 --json 同用");
    if (options.operands.size() > 1) return usageError(console, u"--login 最多一个参数：宝贝名称");
    std::u16string itemName(marrowfen::defaultLoginItem());
    if (!options.operands.empty()) {
      auto text = console.decode(options.operands[0]);
      if (!text) {
        return usageError(console,
                          u"宝贝名称含有不能按 " + ascii(console.charset()) + u" 解码的字节");
      }
      if (text->empty()) return usageError(console, u"宝贝名称不能为空！");
      itemName = std::move(*text);
    }
    if (browser->logIn(itemName)) {
      console.err(u"已登录：之后可用 marrowfen-check --browser 查询");
      return ExitFound;
    }
    if (!browser->loadError().empty()) {
      console.err(u"marrowfen-check: ", browser->loadError());
    } else {
      console.err(u"登录窗口已关闭，未登录");
    }
    return ExitOther;
  }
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
  if (options.operands.size() != 2) return usageError(console, u"需要两个参数：宝贝名称 旺旺");

  // The arguments as typed, in the locale's charset; nothing is guessed.
  const std::u16string_view labels[] = {u"宝贝名称", u"旺旺"};
  std::u16string fields[2];
  for (std::size_t i = 0; i < 2; ++i) {
    auto text = console.decode(options.operands[i]);
    if (!text) {
      return usageError(console, std::u16string(labels[i]) + u"含有不能按 " +
                                     ascii(console.charset()) + u" 解码的字节");
    }
    if (marrowfen::holdsLineBreakOrTab(*text))
      return usageError(console, std::u16string(labels[i]) + u"不能含有制表符或换行符");
    fields[i] = std::move(*text);
  }
  Checker checker(console, options, engine, answers);
  return checker.check(fields[0], fields[1], std::nullopt);
}

}  // namespace

int main(int argc, char** argv) {
  const marrowfen::ClosedStreams closed = marrowfen::reopenClosedStandardStreams();
  if (closed.output) {
    // The answer would go nowhere; a script must not take silence for one.
    constexpr std::string_view message = "marrowfen-check: 标准输出已关闭\n";
    [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, message.data(), message.size());
    return ExitOther;
  }
  ::setlocale(LC_ALL, "");
  try {
    Console console(marrowfen::localeCharset(), marrowfen::brokenPipeEndsProgram());
    try {
      return run(console, argc, argv);
    } catch (const Console::WriteFailed& failure) {
      console.err(u"marrowfen-check: 无法写入标准输出：",
                  std::error_code(failure.error, std::generic_category()).message());
      return ExitOther;
    }
  } catch (const std::invalid_argument& unknown) {
    const std::string message =
        std::string("marrowfen-check: unknown locale charset ") + unknown.what() + "\n";
    [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, message.data(), message.size());
  } catch (const std::bad_alloc&) {
    constexpr std::string_view message = "marrowfen-check: 内存不足\n";
    [[maybe_unused]] const auto ignored = ::write(STDERR_FILENO, message.data(), message.size());
  }
  return ExitOther;
}
