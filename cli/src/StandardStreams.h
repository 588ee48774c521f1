// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace marrowfen::cli {

// Which of standard input, output and error were closed at start.
struct ClosedStreams {
  bool input = false;
  bool output = false;
  bool error = false;
};

// Opens /dev/null in place of each closed standard stream, before anything
// else opens a file: otherwise the next descriptor opened (libcurl's socket
// pair, a batch file) takes the free number and receives what was meant for
// standard output. Call first thing in main.
ClosedStreams reopenClosedStandardStreams() noexcept;

// Whether SIGPIPE ends the program, as the caller left it at start. Read it
// before a library (the browser engine) sets the signal aside.
bool brokenPipeEndsProgram() noexcept;

// Ends the program as a write to a pipe without a reader does by default:
// quietly, by the signal, as grep and curl end. Returns only if the signal
// cannot be delivered.
void endAsBrokenPipe() noexcept;

}  // namespace marrowfen::cli
