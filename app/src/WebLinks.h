// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUrl>
#include <string_view>

class QString;

// The address of one of the maker's pages that tells it which product and
// version sent the visitor: site + "/?qq=" + product code + version.
QUrl makerPageUrl(std::string_view site, const QString& productCode, const QString& version);

QUrl updatePageUrl(const QString& productCode, const QString& version);
QUrl secondSiteUrl(const QString& productCode, const QString& version);
QUrl groupPageUrl();

// Hands the address to the desktop's default browser; false when there is none
// to take it.
bool openWebPage(const QUrl& url);
