// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryCommand.h"

#include <string_view>
#include <variant>

#include "Console.h"
#include "ExitStatus.h"
#include "OperandText.h"
#include "Options.h"
#include "marrowfen/history/HistoryFormat.h"
#include "marrowfen/history/HistoryLocation.h"

namespace marrowfen::cli {

std::optional<history::HistoryStore> openHistory(Console& console) {
  const auto file = history::defaultHistoryFile();
  if (!file) {
    console.err(u"marrowfen-check: 无法打开历史记录：没有主目录");
    return std::nullopt;
  }
  auto opened = history::HistoryStore::open(*file);
  if (const auto* error = std::get_if<history::HistoryError>(&opened)) {
    console.err(u"marrowfen-check: 无法打开历史记录：", file->string() + ": " + error->message);
    return std::nullopt;
  }
  return std::move(std::get<history::HistoryStore>(opened));
}

int runHistory(Console& console, const Options& options) {
  history::HistoryFilter filter;
  const std::u16string_view labels[] = {u"宝贝名称", u"旺旺"};
  for (std::size_t i = 0; i < options.operands.size(); ++i) {
    auto text = operandText(console, options.operands[i], labels[i]);
    if (const auto* error = std::get_if<UsageError>(&text))
      return reportUsageError(console, *error);
    (i == 0 ? filter.words : filter.wangwangId) = std::move(std::get<std::u16string>(text));
  }
  const auto file = history::defaultHistoryFile();
  if (!file) {
    console.err(u"marrowfen-check: 无法打开历史记录：没有主目录");
    return ExitOther;
  }
  // Reading makes nothing: no file is no history yet.
  auto opened = history::HistoryStore::openExisting(*file);
  if (const auto* error = std::get_if<history::HistoryError>(&opened)) {
    console.err(u"marrowfen-check: 无法打开历史记录：", file->string() + ": " + error->message);
    return ExitOther;
  }
  if (std::holds_alternative<history::NoHistory>(opened)) {
    console.err(u"没有历史记录");
    return ExitFound;
  }
  auto& store = std::get<history::HistoryStore>(opened);
  if (options.csv && console.outRaw(history::historyCsvStart())) return ExitOther;
  bool listed = false;
  const auto error = store.forEach(filter, [&](const history::StoredAnswer& stored) {
    listed = true;
    std::error_code written;
    if (options.csv) {
      written = console.outRaw(history::historyCsvRecord(stored.answer));
    } else if (options.json) {
      written = console.outBytes(history::historyJson(stored.answer));
    } else {
      written = console.out(history::historyLine(stored.answer));
    }
    return !written;
  });
  if (console.failed()) return ExitOther;
  if (error) {
    console.err(u"marrowfen-check: 无法读取历史记录：", error->message);
    return ExitOther;
  }
  if (!listed) console.err(u"没有历史记录");
  return ExitFound;
}

}  // namespace marrowfen::cli
