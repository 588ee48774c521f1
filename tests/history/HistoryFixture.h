// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "marrowfen/history/TimeText.h"
#include "marrowfen/check/Answer.h"
#include "support/TestFolder.h"

namespace marrowfen::testing {

class HistoryFolder : public TestFolder {
 protected:
  HistoryFolder() : TestFolder("marrowfen-history") {}
};

// An answer `minutes` after a fixed day, for tables of cases.
inline Answer answerAt(int minutes, AnswerResult result, std::optional<int> place = std::nullopt,
                       std::u16string words = u"连衣裙 夏", std::u16string id = u"myshop") {
  Answer answer;
  answer.words = std::move(words);
  answer.wangwangId = std::move(id);
  answer.result = result;
  answer.position = place;
  answer.line = u"淘宝搜索第一页:" + answer.words +
                (result == AnswerResult::Found    ? u"[存在]"
                 : result == AnswerResult::Absent ? u"[不存在]"
                                                  : u"[查询失败]");
  if (result == AnswerResult::Failed) {
    answer.reason = u"连接超时";
    answer.failure = FailureKind::Timeout;
  } else {
    answer.httpStatus = 200;
  }
  answer.address = "http://s.taobao.com/search?q=x";
  answer.time = *history::parseIsoUtc("2026-12-15T09:30:00.000Z") + std::chrono::minutes(minutes);
  return answer;
}

// Runs `child` in a forked process and gives its exit status (-1 if it did
// not exit). With `unprivileged`, the child first drops root, so that folder
// modes bind it as they bind a seller.
// Starts `child` in a process of its own; its exit status comes from
// waitChildProcess. Fork only from the main thread: a child forked while
// another thread holds an allocator lock (as the sanitizers' do) hangs.
inline pid_t startChildProcess(const std::function<int()>& child, bool unprivileged = false) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (unprivileged && ::geteuid() == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    }
    int status = 101;
    try {
      status = child();
    } catch (...) {
    }
    ::_exit(status);
  }
  return pid;
}

inline int waitChildProcess(pid_t pid) {
  int wstatus = 0;
  if (pid <= 0 || ::waitpid(pid, &wstatus, 0) != pid) return -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

inline int inChildProcess(const std::function<int()>& child, bool unprivileged = false) {
  return waitChildProcess(startChildProcess(child, unprivileged));
}

}  // namespace marrowfen::testing
