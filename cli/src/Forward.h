// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The parts the commands pass one another by reference, for headers that need
// no more than their names.
namespace marrowfen {
class AnswerSubscriber;
class SellerMemory;
}  // namespace marrowfen

namespace marrowfen::history {
class HistoryRecorder;
}  // namespace marrowfen::history

namespace marrowfen::cli {
class BrowserMode;
class Console;
class EvidenceFolder;
struct Options;
}  // namespace marrowfen::cli
