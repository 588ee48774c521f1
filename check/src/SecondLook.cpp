// SPDX-License-Identifier: GPL-3.0-or-later
#include "marrowfen/check/SecondLook.h"

namespace marrowfen {

EngineLook SecondLook::lookOnPhone(std::u16string_view, const SellerKey&, const std::stop_token&,
                                   LookEvidence*) {
  return {std::nullopt, "这个浏览器引擎不能按手机搜索"};
}

}  // namespace marrowfen
