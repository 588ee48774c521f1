// SPDX-License-Identifier: GPL-3.0-or-later
#include "LoginCommand.h"

#include <string>
#include <thread>
#include <variant>

#include "BrowserMode.h"
#include "Console.h"
#include "EngineTurn.h"
#include "ExitStatus.h"
#include "OperandText.h"
#include "Options.h"
#include "marrowfen/check/SearchPace.h"

namespace marrowfen::cli {

int runLogin(Console& console, const Options& options, BrowserMode& browser) {
  std::u16string itemName(defaultLoginItem());
  if (!options.operands.empty()) {
    auto text = operandText(console, options.operands[0], u"宝贝名称");
    if (const auto* error = std::get_if<UsageError>(&text))
      return reportUsageError(console, *error);
    itemName = std::move(std::get<std::u16string>(text));
    if (itemName.empty()) return reportUsageError(console, {u"宝贝名称不能为空！"});
  }
  // The login window opens on a search, made with the seller's login like
  // any other: it takes its turn.
  SearchPace pace(engineSearchBook(), options.marketplace.engineSearchGap);
  if (const auto wait = pace.reserve(); wait.count() > 0) {
    tellEngineWait(console, wait, pace.pace());
    std::this_thread::sleep_for(wait);
  }
  if (browser.logIn(itemName)) {
    console.err(u"已登录：之后可用 marrowfen-check --browser 查询");
    return ExitFound;
  }
  if (!browser.loadError().empty()) {
    console.err(u"marrowfen-check: ", browser.loadError());
  } else {
    console.err(u"登录窗口已关闭，未登录");
  }
  return ExitOther;
}

}  // namespace marrowfen::cli
