// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

// The maker's web addresses, fixed when the program is built. The maker has no
// real site, so they lie under the reserved "example" top-level domain.
namespace WebAddresses {

inline constexpr std::string_view UpdatePageAddress = "http://www.harrowdene.example";
inline constexpr std::string_view SecondSiteAddress = "http://www.brindlewick.example";
inline constexpr std::string_view GroupPageAddress = "http://qun.harrowdene.example/sellers";

// The maker's site as the About page shows it: the update page's host, no scheme.
inline constexpr std::string_view SchemePrefix = "http://";
static_assert(UpdatePageAddress.starts_with(SchemePrefix));
inline constexpr std::string_view SiteAddress = UpdatePageAddress.substr(SchemePrefix.size());

}  // namespace WebAddresses
