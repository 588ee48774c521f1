// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace marrowfen {
class AnswerSubscriber;
class BrowserMode;
}  // namespace marrowfen

namespace marrowfen::cli {

class Console;
struct Options;

// ITEM_NAME WANGWANG_ID: one query from the operands. A byte that does not
// decode, a tab or a line break is a usage error, and no request is made.
int runSingleCheck(Console& console, const Options& options, BrowserMode* browser,
                   AnswerSubscriber* answers);

}  // namespace marrowfen::cli
