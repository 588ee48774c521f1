// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleCheck.h"

#include <optional>
#include <string>
#include <variant>

#include "CheckRun.h"
#include "Console.h"
#include "OperandText.h"
#include "Options.h"
#include "marrowfen/cli/LocaleText.h"

namespace marrowfen::cli {

int runSingleCheck(Console& console, const Options& options, BrowserMode* browser,
                   const AnswerSink& answers) {
  const std::u16string_view labels[] = {u"宝贝名称", u"旺旺"};
  std::u16string fields[2];
  for (std::size_t i = 0; i < 2; ++i) {
    auto text = operandText(console, options.operands[i], labels[i]);
    if (const auto* error = std::get_if<UsageError>(&text))
      return reportUsageError(console, *error);
    fields[i] = std::move(std::get<std::u16string>(text));
    if (holdsLineBreakOrTab(fields[i]))
      return reportUsageError(console, {std::u16string(labels[i]) + u"不能含有制表符或换行符"});
  }
  CheckRun checker(console, options, browser, answers);
  const int status = checker.check(fields[0], fields[1], std::nullopt,
                                   options.phone ? Where::Phone : Where::Pc);
  checker.finish();
  return status;
}

}  // namespace marrowfen::cli
