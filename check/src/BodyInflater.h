// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace marrowfen {

// Undoes a body's gzip or deflate Content-Encoding as the bytes arrive, and
// knows whether the compressed stream reached its end: a body cut short
// inside its stream can arrive under a Content-Length that matches, and only
// the stream itself then tells that the page is not whole.
class BodyInflater {
 public:
  enum class Coding { Gzip, Deflate };
  enum class Status { Ok, Corrupt, OutOfMemory };

  explicit BodyInflater(Coding coding);
  ~BodyInflater();
  BodyInflater(const BodyInflater&) = delete;
  BodyInflater& operator=(const BodyInflater&) = delete;

  // Inflates `bytes` and hands what comes out to `out`, piece by piece; `out`
  // returns false to stop. Bytes after the stream's end are ignored.
  Status take(std::string_view bytes, const std::function<bool(std::string_view)>& out);
  // The compressed stream ended (or nothing at all arrived).
  bool finished() const { return ended_ || !started_; }

  // The coding a Content-Encoding value names, or nothing for identity and
  // for codings this class does not undo.
  static std::optional<Coding> codingOf(std::string_view contentEncoding);

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
  Coding coding_;
  bool started_ = false;
  bool ended_ = false;
  bool triedRaw_ = false;
};

}  // namespace marrowfen
