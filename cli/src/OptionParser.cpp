// SPDX-License-Identifier: GPL-3.0-or-later
#include "OptionParser.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace marrowfen::cli {

namespace {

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
  OptPlain,
  OptLogin,
  OptPhone,
  OptHistory,
  OptCsv,
  OptWatch,
  OptNoHistory,
  OptNoNotify,
  OptEvidence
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

}  // namespace

std::variant<Options, UsageError> parseOptions(int argc, char** argv) {
  static const option longOptions[] = {
      {"batch", required_argument, nullptr, 'b'},
      {"input-charset", required_argument, nullptr, OptInputCharset},
      {"pace", required_argument, nullptr, OptPace},
      {"json", no_argument, nullptr, OptJson},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, OptVersion},
      {"browser", no_argument, nullptr, OptBrowser},
      {"plain", no_argument, nullptr, OptPlain},
      {"phone", no_argument, nullptr, OptPhone},
      {"login", no_argument, nullptr, OptLogin},
      {"history", no_argument, nullptr, OptHistory},
      {"csv", no_argument, nullptr, OptCsv},
      {"watch", required_argument, nullptr, OptWatch},
      {"no-history", no_argument, nullptr, OptNoHistory},
      {"no-notify", no_argument, nullptr, OptNoNotify},
      {"evidence", required_argument, nullptr, OptEvidence},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  opterr = 0;  // the messages below are ours
  optind = 0;  // scans from the start, whatever an earlier parse left
  for (;;) {
    // Where the option being read starts (0 stands for 1 before the first call).
    const int previous = std::max(optind, 1);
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
      case OptPlain:
        options.plain = true;
        break;
      case OptPhone:
        options.phone = true;
        break;
      case OptLogin:
        options.login = true;
        break;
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
      case OptNoNotify:
        options.noNotify = true;
        break;
      case OptEvidence:
        options.evidence = optarg;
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
}  // namespace marrowfen::cli
