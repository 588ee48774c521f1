#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "check/QueryFirstPage.h"

namespace marrowfen {

// Prints an outcome the way the plain check's are printed and gives its exit
// status; `where` prefixes messages on standard error.
using OutcomeReporter = std::function<int(const QueryOutcome&, std::string_view where)>;

// The command line's browser modes:
//   --browser ITEM_NAME WANGWANG_ID       (or --browser -- ITEM_NAME WANGWANG_ID)
//   --browser --batch FILE|-
//   --login [ITEM_NAME]
// The exit status when `args` ask for one of them; nothing otherwise.
std::optional<int> runBrowserMode(const std::vector<std::string_view>& args,
                                  const OutcomeReporter& report);

extern const std::string_view BrowserHelp;

}  // namespace marrowfen
