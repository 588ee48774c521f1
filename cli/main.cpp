// marrowfen-check: the first-page check from the command line.
//
//   marrowfen-check ITEM_NAME WANGWANG_ID
//   marrowfen-check --batch FILE|-
//
// Exit status: 0 present, 1 not present, 2 anything else (an empty field, a
// check that could not be made, a usage error). In batch mode the highest of
// the single statuses.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "check/FetchSession.h"
#include "check/QueryFirstPage.h"
#include "check/TextDecoder.h"
#include "cli/BatchInput.h"
#include "cli/BrowserMode.h"

namespace {

using marrowfen::QueryOutcome;

constexpr int ExitFound = 0;
constexpr int ExitNotFound = 1;
constexpr int ExitOther = 2;

constexpr std::string_view Help =
    "用法 / Usage:\n"
    "  marrowfen-check ITEM_NAME WANGWANG_ID\n"
    "  marrowfen-check --batch FILE     (FILE 为 - 时读标准输入)\n"
    "  marrowfen-check --help\n"
    "\n"
    "Fetches the first page of Taobao's search results for ITEM_NAME and tells\n"
    "whether WANGWANG_ID occurs on it. The result line goes to standard output:\n"
    "  淘宝搜索第一页:ITEM_NAME[存在]       the ID is on the page      (exit 0)\n"
    "  淘宝搜索第一页:ITEM_NAME[不存在]     the ID is not on the page  (exit 1)\n"
    "  淘宝搜索第一页:ITEM_NAME[查询失败]   the page could not be checked; the\n"
    "                                       reason goes to standard error (exit 2)\n"
    "An empty ITEM_NAME or WANGWANG_ID is reported on standard error (exit 2).\n"
    "\n"
    "--batch reads one query a line, item name and Wangwang ID separated by a\n"
    "tab, runs them one after another and prints one line per query in input\n"
    "order. Empty lines are skipped; a line without a tab is reported on\n"
    "standard error with its number. The exit status is the highest of the\n"
    "single ones.\n"
    "\n"
    "The proxy is taken from http_proxy, https_proxy and no_proxy.\n";

int exitStatusFor(QueryOutcome::Kind kind) {
  switch (kind) {
    case QueryOutcome::Kind::Found:
      return ExitFound;
    case QueryOutcome::Kind::NotFound:
      return ExitNotFound;
    default:
      return ExitOther;
  }
}

// Prints what a query yielded; `where` prefixes messages on standard error
// so a batch run can tell which line they belong to.
int report(const QueryOutcome& outcome, std::string_view where) {
  using marrowfen::utf16ToUtf8;
  if (outcome.isNotice()) {
    std::cerr << where << utf16ToUtf8(outcome.text) << '\n';
  } else {
    std::cout << utf16ToUtf8(outcome.text) << '\n';
    if (!outcome.reason.empty()) std::cerr << where << utf16ToUtf8(outcome.reason) << '\n';
  }
  return exitStatusFor(outcome.kind);
}

QueryOutcome query(std::string_view itemName, std::string_view wangwangId,
                   marrowfen::FetchSession* session) {
  marrowfen::QueryOptions options;
  options.session = session;
  return marrowfen::QueryFirstPage(marrowfen::utf8ToUtf16(itemName),
                                   marrowfen::utf8ToUtf16(wangwangId), options);
}

int runBatch(std::istream& in) {
  // The marketplace is a shared service: one query at a time, over one
  // kept-alive connection.
  marrowfen::FetchSession session;
  int status = ExitFound;
  for (const auto& line : marrowfen::readBatch(in)) {
    const std::string where = "第 " + std::to_string(line.lineNumber) + " 行: ";
    if (!line.query) {
      std::cerr << where << "缺少制表符，应为“宝贝名称<Tab>旺旺”\n";
      status = ExitOther;
      continue;
    }
    const auto& [itemName, wangwangId] = *line.query;
    status = std::max(status, report(query(itemName, wangwangId, &session), where));
    std::cout.flush();  // a reader of the pipe sees each line as it is decided
  }
  return status;
}

int usageError(std::string_view message) {
  std::cerr << "marrowfen-check: " << message << "\n试试 marrowfen-check --help\n";
  return ExitOther;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << Help << marrowfen::BrowserHelp;
    return 0;
  }
  if (const auto status = marrowfen::runBrowserMode(args, report)) return *status;
  if (!args.empty() && args[0] == "--batch") {
    if (args.size() != 2) return usageError("--batch 需要一个文件名（或 -）");
    if (args[1] == "-") return runBatch(std::cin);
    std::ifstream file{std::string(args[1])};
    if (!file) return usageError("无法打开文件 " + std::string(args[1]));
    return runBatch(file);
  }
  // "--" lets an item name start with a dash.
  const bool dashes = !args.empty() && args[0] == "--";
  const auto operands = dashes ? std::vector(args.begin() + 1, args.end()) : args;
  if (operands.size() != 2 || (!dashes && operands[0].starts_with("--")))
    return usageError("需要两个参数：宝贝名称 旺旺");
  return report(query(operands[0], operands[1], nullptr), "");
}
