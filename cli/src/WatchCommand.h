// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Forward.h"

namespace marrowfen::cli {

// --watch FILE: checks each line of FILE at the pace, keeps the answer and
// prints only what changed against the last stored answer for that search.
// ExitFound when nothing changed, ExitChanged when something did.
// With `evidence`, what each check saw is kept there too.
int runWatch(Console& console, const Options& options, BrowserMode* browser,
             EvidenceFolder* evidence);

}  // namespace marrowfen::cli
