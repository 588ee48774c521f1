// SPDX-License-Identifier: GPL-3.0-or-later
#include "BodyInflater.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <string>

#include "AsciiCase.h"

namespace marrowfen {

struct BodyInflater::Stream {
  z_stream z{};
  bool open = false;

  // 15 + 32 reads a gzip or a zlib header; -15 a raw deflate stream, which
  // some servers send as "deflate".
  bool start(int windowBits) {
    end();
    z = z_stream{};
    open = inflateInit2(&z, windowBits) == Z_OK;
    return open;
  }
  void end() {
    if (open) inflateEnd(&z);
    open = false;
  }
  ~Stream() { end(); }
};

BodyInflater::BodyInflater(Coding coding) : stream_(std::make_unique<Stream>()), coding_(coding) {
  if (!stream_->start(15 + 32)) throw std::bad_alloc();
}

BodyInflater::~BodyInflater() = default;

std::optional<BodyInflater::Coding> BodyInflater::codingOf(std::string_view contentEncoding) {
  std::string value;
  for (char c : contentEncoding) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    value += lowerAscii(c);
  }
  if (value == "gzip" || value == "x-gzip") return Coding::Gzip;
  if (value == "deflate") return Coding::Deflate;
  return std::nullopt;
}

BodyInflater::Status BodyInflater::take(std::string_view bytes,
                                        const std::function<bool(std::string_view)>& out) {
  if (ended_ || bytes.empty()) return Status::Ok;
  const bool first = !started_;
  started_ = true;
  z_stream& z = stream_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  char buffer[65536];
  while (true) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    const int result = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = sizeof buffer - z.avail_out;
    if (result == Z_DATA_ERROR && coding_ == Coding::Deflate && first && !triedRaw_ &&
        z.total_out == 0) {
      // "deflate" without its zlib wrapper: start again, reading it raw.
      triedRaw_ = true;
      if (!stream_->start(-15)) return Status::OutOfMemory;
      started_ = false;
      return take(bytes, out);
    }
    if (produced > 0 && !out(std::string_view(buffer, produced))) return Status::Ok;
    if (result == Z_STREAM_END) {
      ended_ = true;
      return Status::Ok;
    }
    if (result == Z_MEM_ERROR) return Status::OutOfMemory;
    if (result != Z_OK && result != Z_BUF_ERROR) return Status::Corrupt;
    if (z.avail_in == 0 && z.avail_out != 0) return Status::Ok;
  }
}

}  // namespace marrowfen
