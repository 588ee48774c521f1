#include "cli/BrowserMode.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>

#include "browser/LoadEngine.h"
#include "check/TextDecoder.h"
#include "cli/BatchInput.h"

namespace marrowfen {

const std::string_view BrowserHelp =
    "\n"
    "  marrowfen-check --browser ITEM_NAME WANGWANG_ID\n"
    "  marrowfen-check --browser --batch FILE\n"
    "  marrowfen-check --login [ITEM_NAME]\n"
    "\n"
    "--browser looks through a browser engine (headless) with the login kept by\n"
    "--login: for results pages the plain check cannot see. A login or captcha\n"
    "page fails with exit 2. Searches start at least 5 s apart, across runs.\n"
    "--login opens a browser window on the search for ITEM_NAME (default\n"
    "连衣裙): log in there (or solve the captcha); it closes by itself once the\n"
    "results show (exit 0). Closing it first: exit 2.\n";

namespace {

constexpr int ExitOther = 2;

int usageError(std::string_view message) {
  std::cerr << "marrowfen-check: " << message << "\n试试 marrowfen-check --help\n";
  return ExitOther;
}

// The test suite's hook for short settle times: --settle-for-tests=QUIET_MS,CAP_MS.
// Deliberately absent from the help, and unable to shorten the pace.
constexpr std::string_view SettleOption = "--settle-for-tests=";

bool parseSettle(std::string_view value, browser::EngineOptions& options) {
  const auto comma = value.find(',');
  if (comma == std::string_view::npos) return false;
  long quiet = 0, cap = 0;
  const auto q = std::from_chars(value.data(), value.data() + comma, quiet);
  const auto c = std::from_chars(value.data() + comma + 1, value.data() + value.size(), cap);
  if (q.ec != std::errc() || c.ec != std::errc() || q.ptr != value.data() + comma ||
      c.ptr != value.data() + value.size() || quiet < 0 || cap <= 0)
    return false;
  options.quiet = std::chrono::milliseconds(quiet);
  options.cap = std::chrono::milliseconds(cap);
  return true;
}

browser::LoadedEngine startEngine(const browser::EngineOptions& options) {
  browser::LoadedEngine loaded = browser::loadEngine(options);
  if (!loaded.engine) std::cerr << "marrowfen-check: " << loaded.error << '\n';
  return loaded;
}

int runBatch(browser::Engine& engine, std::istream& in, const OutcomeReporter& report) {
  int status = 0;
  for (const auto& line : readBatch(in)) {
    const std::string where = "第 " + std::to_string(line.lineNumber) + " 行: ";
    if (!line.query) {
      std::cerr << where << "缺少制表符，应为“宝贝名称<Tab>旺旺”\n";
      status = ExitOther;
      continue;
    }
    const auto& [itemName, wangwangId] = *line.query;
    status = std::max(
        status,
        report(engine.checkHeadless(utf8ToUtf16(itemName), utf8ToUtf16(wangwangId)), where));
    std::cout.flush();
  }
  return status;
}

int runCheck(std::vector<std::string_view> args, browser::EngineOptions options,
             const OutcomeReporter& report) {
  std::ifstream file;
  std::istream* batch = nullptr;
  if (!args.empty() && args[0] == "--batch") {
    if (args.size() != 2) return usageError("--batch 需要一个文件名（或 -）");
    if (args[1] == "-") {
      batch = &std::cin;
    } else {
      file.open(std::string(args[1]));
      if (!file) return usageError("无法打开文件 " + std::string(args[1]));
      batch = &file;
    }
  } else {
    const bool dashes = !args.empty() && args[0] == "--";
    if (dashes) args.erase(args.begin());
    if (args.size() != 2 || (!dashes && args[0].starts_with("--")))
      return usageError("需要两个参数：宝贝名称 旺旺");
  }
  options.offscreen = true;
  auto loaded = startEngine(options);
  if (!loaded.engine) return ExitOther;
  if (batch) return runBatch(*loaded.engine, *batch, report);
  return report(loaded.engine->checkHeadless(utf8ToUtf16(args[0]), utf8ToUtf16(args[1])), "");
}

int runLogin(std::vector<std::string_view> args, browser::EngineOptions options) {
  if (!args.empty() && args[0] == "--") args.erase(args.begin());
  if (args.size() > 1) return usageError("--login 最多一个参数：宝贝名称");
  const std::u16string itemName =
      args.empty() ? std::u16string(browser::DefaultLoginItem) : utf8ToUtf16(args[0]);
  if (itemName.empty()) return usageError("宝贝名称不能为空！");
  options.offscreen = false;
  auto loaded = startEngine(options);
  if (!loaded.engine) return ExitOther;
  if (loaded.engine->logIn(itemName)) {
    std::cerr << "已登录：之后可用 marrowfen-check --browser 查询\n";
    return 0;
  }
  std::cerr << "登录窗口已关闭，未登录\n";
  return ExitOther;
}

}  // namespace

std::optional<int> runBrowserMode(const std::vector<std::string_view>& given,
                                  const OutcomeReporter& report) {
  browser::EngineOptions options;
  std::vector<std::string_view> args;
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (given[i] == "--") {
      args.insert(args.end(), given.begin() + static_cast<std::ptrdiff_t>(i), given.end());
      break;
    }
    if (given[i].starts_with(SettleOption)) {
      if (!parseSettle(given[i].substr(SettleOption.size()), options))
        return usageError(std::string(SettleOption) + "QUIET_MS,CAP_MS");
      continue;
    }
    args.push_back(given[i]);
  }
  if (args.empty()) return std::nullopt;
  const std::vector<std::string_view> rest(args.begin() + 1, args.end());
  if (args[0] == "--browser") return runCheck(rest, options, report);
  if (args[0] == "--login") return runLogin(rest, options);
  return std::nullopt;
}

}  // namespace marrowfen
