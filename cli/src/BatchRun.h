// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace marrowfen {
class AnswerSubscriber;
class BrowserMode;
}  // namespace marrowfen

namespace marrowfen::cli {

class Console;
struct Options;

// Checks each line of the batch file at `path` ("-" for standard input) as
// it is read, and returns the highest of the lines' exit statuses. A file that
// cannot be a list of lines is refused before any query.
int runBatchFile(Console& console, const Options& options, BrowserMode* browser,
                 AnswerSubscriber* answers, const std::string& path);

}  // namespace marrowfen::cli
