// SPDX-License-Identifier: GPL-3.0-or-later
#include "BatchRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "AsciiText.h"
#include "CheckRun.h"
#include "Console.h"
#include "ExitStatus.h"
#include "Options.h"
#include "marrowfen/cli/BatchInput.h"

namespace marrowfen::cli {

namespace {

std::u16string problemText(BatchLine::Problem problem, const std::string& charset) {
  using Problem = BatchLine::Problem;
  switch (problem) {
    case Problem::NoTab:
      return u"缺少制表符，应为“宝贝名称<Tab>旺旺”";
    case Problem::ExtraTab:
      return u"制表符多于两个，应为“宝贝名称<Tab>旺旺”，或再加“<Tab>pc、phone 或 both”";
    case Problem::NoSuchWhere:
      return u"第三栏应为 pc（电脑）、phone（手机）或 both（两者），未查询";
    case Problem::Undecodable:
      return u"含有不能按 " + ascii(charset) + u" 解码的字节，未查询";
    case Problem::LineBreak:
      return u"宝贝名称或旺旺中含有回车、换行符或空字符，未查询";
    case Problem::TooLong:
      return u"行过长（超过 " + ascii(std::to_string(BatchInput::MaxLineUnits)) +
             u" 个字符），未查询";
    case Problem::None:
      break;
  }
  return {};
}

int runBatch(Console& console, const Options& options, BrowserMode* browser, const AnswerSink& answers,
             int fd, const std::string& name) {
  auto input = BatchInput::open(fd, options.inputCharset.value_or(""));
  if (!input) {
    console.err(u"marrowfen-check: 未知的字符集：", *options.inputCharset);
    return ExitOther;
  }
  // A file's next line is there at once; a pipe's may wait for someone who
  // waits for this answer. A pace would hold grouped answers too.
  struct stat info {};
  const bool fromFile = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  CheckRun checker(console, options, browser, answers, fromFile && options.pace.count() <= 0);
  int status = ExitFound;
  bool anyLine = false;
  while (auto line = input->next()) {
    anyLine = true;
    if (line->problem != BatchLine::Problem::None) {
      checker.finish();
      console.err(u"第 " + ascii(std::to_string(line->lineNumber)) + u" 行: " +
                  problemText(line->problem, input->charset()));
      status = ExitOther;
      continue;
    }
    if (line->wheres.empty()) line->wheres = {options.phone ? Where::Phone : Where::Pc};
    for (const Where where : line->wheres) {
      status = std::max(status,
                        checker.check(line->itemName, line->wangwangId, line->lineNumber, where));
      // An answer that could not be written ends the batch: the rest would be lost too.
      if (checker.engineMissing() || console.failed()) return ExitOther;
    }
  }
  checker.finish();
  if (console.failed()) return ExitOther;
  if (const auto error = input->readError()) {
    console.err(u"marrowfen-check: 读取出错：", name + ": ", error);
    return ExitOther;
  }
  if (!anyLine) {
    console.err(u"marrowfen-check: 批量输入中没有查询：", name);
    return ExitOther;
  }
  return status;
}

}  // namespace

int runBatchFile(Console& console, const Options& options, BrowserMode* browser, const AnswerSink& answers,
                 const std::string& path) {
  if (path == "-") return runBatch(console, options, browser, answers, STDIN_FILENO, "标准输入");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    console.err(u"marrowfen-check: 无法打开文件 ", path + ": ",
                std::error_code(errno, std::generic_category()));
    return ExitOther;
  }
  struct stat info {};
  int status = ExitOther;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    console.err(u"marrowfen-check: 是目录，不是文件：", path);
  } else {
    status = runBatch(console, options, browser, answers, fd, path);
  }
  ::close(fd);
  return status;
}

}  // namespace marrowfen::cli
