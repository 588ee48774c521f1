// SPDX-License-Identifier: GPL-3.0-or-later
#include "WebLinks.h"

#include <QDesktopServices>
#include <QString>

#include "marrowfen/app/WebAddresses.h"

namespace {
QString toQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

QUrl makerPageUrl(std::string_view site, const QString& productCode, const QString& version) {
  return QUrl(toQString(site) + QStringLiteral("/?qq=") + productCode + version);
}

QUrl updatePageUrl(const QString& productCode, const QString& version) {
  return makerPageUrl(WebAddresses::UpdatePageAddress, productCode, version);
}

QUrl secondSiteUrl(const QString& productCode, const QString& version) {
  return makerPageUrl(WebAddresses::SecondSiteAddress, productCode, version);
}

QUrl groupPageUrl() { return QUrl(toQString(WebAddresses::GroupPageAddress)); }

bool openWebPage(const QUrl& url) { return QDesktopServices::openUrl(url); }
