// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "AnswerSink.h"
#include "Forward.h"

namespace marrowfen::cli {

// Checks each line of the batch file at `path` ("-" for standard input) as
// it is read, and returns the highest of the lines' exit statuses. A file that
// cannot be a list of lines is refused before any query.
int runBatchFile(Console& console, const Options& options, BrowserMode* browser,
                 const AnswerSink& answers, const std::string& path);

}  // namespace marrowfen::cli
