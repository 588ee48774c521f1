// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemErrorText.h"

#include <cerrno>

namespace marrowfen::cli {

std::optional<std::u16string_view> chineseSystemError(std::error_code error) {
  if (error.category() != std::generic_category() && error.category() != std::system_category())
    return std::nullopt;
  switch (error.value()) {
    case ENOENT:
      return u"文件或目录不存在";
    case EACCES:
    case EPERM:
      return u"没有权限";
    case EISDIR:
      return u"是目录，不是文件";
    case ENOTDIR:
      return u"路径中有一段不是目录";
    case ENOSPC:
      return u"磁盘已满";
    case EDQUOT:
      return u"超出磁盘配额";
    case EROFS:
      return u"文件系统只读";
    default:
      return std::nullopt;
  }
}

}  // namespace marrowfen::cli
