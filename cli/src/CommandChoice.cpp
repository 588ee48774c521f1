// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandChoice.h"


namespace marrowfen::cli {

std::variant<Command, UsageError> chooseCommand(const Options& options) {
  if (options.help) return Command::Help;
  if (options.version) return Command::Version;
  if (options.plain && (options.browser || options.login))
    return UsageError{u"--plain 不能与 --browser 或 --login 同用"};
  // Only the engine reads the phone's search.
  if (options.phone && (options.plain || options.login || options.history))
    return UsageError{u"--phone 不能与 --plain、--login 或 --history 同用"};
  // Neither looks at a search of the seller's.
  if (options.evidence && (options.history || options.login))
    return UsageError{u"--evidence 不能与 --history 或 --login 同用"};
  if (options.history) {
    if (options.batch || options.watch || options.login || options.browser || options.noHistory)
      return UsageError{
          u"--history 不能与 --batch、--watch、--login、--browser 或 --no-history 同用"};
    if (options.json && options.csv) return UsageError{u"--json 与 --csv 只能选一个"};
    if (options.operands.size() > 2) return UsageError{u"--history 最多两个参数：宝贝名称 旺旺"};
    return Command::History;
  }
  if (options.csv) return UsageError{u"--csv 只用于 --history"};
  if (options.noNotify && !options.watch) return UsageError{u"--no-notify 只用于 --watch"};
  if (options.watch && (options.batch || options.login || options.noHistory))
    return UsageError{u"--watch 不能与 --batch、--login 或 --no-history 同用"};
  if (options.watch && !options.operands.empty())
    return UsageError{u"--watch 不能与宝贝名称、旺旺同用：", options.operands.front()};
  if (options.login) {
    if (options.browser || options.batch || options.json)
      return UsageError{u"--login 不能与 --browser、--batch 或 --json 同用"};
    if (options.operands.size() > 1) return UsageError{u"--login 最多一个参数：宝贝名称"};
    return Command::Login;
  }
  if (options.watch) return Command::Watch;
  if (options.batch) {
    if (!options.operands.empty())
      return UsageError{u"--batch 不能与宝贝名称、旺旺同用：", options.operands.front()};
    return Command::Batch;
  }
  if (options.inputCharset) return UsageError{u"--input-charset 只用于 --batch"};
  if (options.operands.size() != 2) return UsageError{u"需要两个参数：宝贝名称 旺旺"};
  return Command::Single;
}

}  // namespace marrowfen::cli
