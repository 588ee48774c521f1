// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AnswerSink.h"
#include "Forward.h"

namespace marrowfen::cli {

// ITEM_NAME WANGWANG_ID: one query from the two operands (chooseCommand saw
// to their count). A byte that does not decode, a tab or a line break is a
// usage error, and no request is made.
int runSingleCheck(Console& console, const Options& options, BrowserMode* browser,
                   const AnswerSink& answers);

}  // namespace marrowfen::cli
