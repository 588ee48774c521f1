// SPDX-License-Identifier: GPL-3.0-or-later
#include "WatchListFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "marrowfen/cli/LocaleText.h"
#include "marrowfen/check/PrivateFolder.h"
#include "marrowfen/check/SearchKey.h"
#include "marrowfen/check/TextDecoder.h"

namespace marrowfen::app {

namespace {

std::string systemText(const std::string& what, const std::filesystem::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

// Whether the file is UTF-16: lines are then no byte runs between line feeds,
// and the window leaves such a file to an editor.
bool isUtf16(const std::string& bytes) {
  return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

// The file's lines as BatchInput numbers them: split at line feeds.
std::vector<std::string> rawLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::optional<std::string> WatchListFile::readBytes(std::string& bytes) const {
  std::ifstream in(file_, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return std::nullopt;  // no list yet
    return systemText("无法读取", file_);
  }
  std::ostringstream text;
  text << in.rdbuf();
  bytes = text.str();
  return std::nullopt;
}

std::optional<std::vector<WatchListFile::Entry>> WatchListFile::read(std::string* error) const {
  std::vector<Entry> entries;
  std::string bytes;
  if (auto failed = readBytes(bytes)) {
    if (error) *error = *failed;
    return std::nullopt;
  }
  if (bytes.empty()) return entries;
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (error) *error = systemText("无法读取", file_);
    return std::nullopt;
  }
  auto input = cli::BatchInput::open(fd);
  const auto raw = rawLines(bytes);
  while (input) {
    auto line = input->next();
    if (!line) break;
    Entry entry{std::move(*line), {}};
    const auto index = static_cast<std::size_t>(entry.line.lineNumber - 1);
    if (!isUtf16(bytes) && index < raw.size()) entry.text = raw[index];
    entries.push_back(std::move(entry));
  }
  ::close(fd);
  return entries;
}

std::optional<std::string> WatchListFile::add(std::u16string_view itemName,
                                              std::u16string_view wangwangId,
                                              const std::vector<Where>& wheres) {
  if (itemName.empty() || wangwangId.empty()) return "宝贝名称和旺旺都要填写";
  if (cli::holdsLineBreakOrTab(itemName) || cli::holdsLineBreakOrTab(wangwangId))
    return "宝贝名称或旺旺中含有制表符或换行符";
  std::string error;
  const auto entries = read(&error);
  if (!entries) return error;
  // Typed with other blanks it is the same search: the watch would check it
  // twice and compare both with the same answers.
  const auto search = marrowfen::SearchKey::of(itemName, wangwangId);
  for (const Entry& entry : *entries)
    if (marrowfen::SearchKey::of(entry.line.itemName, entry.line.wangwangId) == search)
      return "这个搜索已在关注列表中";
  std::string bytes;
  if (auto failed = readBytes(bytes)) return failed;
  if (isUtf16(bytes)) return "关注列表是 UTF-16 编码，请用文本编辑器修改";
  if (!bytes.empty() && !bytes.ends_with('\n')) bytes += '\n';
  bytes += marrowfen::utf16ToUtf8(itemName) + "\t" + marrowfen::utf16ToUtf8(wangwangId);
  if (const std::u16string_view where = cli::whereColumnOf(wheres); !where.empty())
    bytes += "\t" + marrowfen::utf16ToUtf8(where);
  bytes += "\n";
  return replaceWith(bytes);
}

std::optional<std::string> WatchListFile::remove(long lineNumber) {
  std::string bytes;
  if (auto failed = readBytes(bytes)) return failed;
  if (isUtf16(bytes)) return "关注列表是 UTF-16 编码，请用文本编辑器修改";
  auto lines = rawLines(bytes);
  if (lineNumber < 1 || static_cast<std::size_t>(lineNumber) > lines.size())
    return "关注列表已被改动，请重新打开";
  const bool removesTheLast = static_cast<std::size_t>(lineNumber) == lines.size();
  lines.erase(lines.begin() + (lineNumber - 1));
  std::string kept;
  for (const std::string& line : lines) kept += line + '\n';
  // A list whose last line had no line feed keeps it so.
  if (!bytes.ends_with('\n') && !removesTheLast && !kept.empty()) kept.pop_back();
  return replaceWith(kept);
}

std::optional<std::string> WatchListFile::replaceWith(const std::string& bytes) const {
  if (auto error = marrowfen::makePrivateFolders(file_.parent_path()))
    return "无法创建文件夹 " + file_.parent_path().string() + ": " + error.message();
  const std::filesystem::path temporary = file_.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.flush();
    if (!out) {
      const std::string reason = systemText("无法写入", temporary);
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return reason;
    }
  }
  if (::rename(temporary.c_str(), file_.c_str()) != 0) return systemText("无法写入", file_);
  return std::nullopt;
}

}  // namespace marrowfen::app
