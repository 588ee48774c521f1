// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QUrl>

#include "MainWindowFixture.h"
#include "marrowfen/app/ClickableLabel.h"
#include "marrowfen/app/WebAddresses.h"

// Stands in for the desktop's browser: records every address it is asked to open.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened << url; }
};

namespace {

class WebLinks : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    for (const char* scheme : {"http", "https"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &recorder, "open");
    }
  }
  void TearDown() override {
    for (const char* scheme : {"http", "https"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    MainWindowFixture::TearDown();
  }

  UrlRecorder recorder;
};

TEST_F(WebLinks, EachCommandOpensItsAddress) {
  struct Case {
    const char* control;
    QString address;
  };
  const Case cases[] = {
      {"updateButton",
       QStringLiteral("http://www.harrowdene.example/?qq=KELDORMAVINE1.01.20140402")},
      {"siteLink", QStringLiteral("http://www.brindlewick.example/?qq=KELDORMAVINE1.01.20140402")},
      {"groupButton", QStringLiteral("http://qun.harrowdene.example/sellers")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    recorder.opened.clear();
    QWidget* widget = form->findChild<QWidget*>(QString::fromLatin1(c.control));
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.front().toString(QUrl::FullyEncoded), c.address);
  }
}

TEST_F(WebLinks, BothMakerLinksTellTheProductAndVersion) {
  QTest::mouseClick(updateButton(*form), Qt::LeftButton);
  QTest::mouseClick(siteLink(*form), Qt::LeftButton);
  ASSERT_EQ(recorder.opened.size(), 2);
  EXPECT_EQ(recorder.opened[0].query(), QStringLiteral("qq=KELDORMAVINE1.01.20140402"));
  // The two maker links send the same query and differ only in the site.
  EXPECT_EQ(recorder.opened[1].query(), recorder.opened[0].query());
  EXPECT_NE(recorder.opened[1].host(), recorder.opened[0].host());
}

TEST_F(WebLinks, TheAboutPageNamesTheUpdateSitesHost) {
  const QUrl update(QString::fromUtf8(WebAddresses::UpdatePageAddress.data(),
                                      qsizetype(WebAddresses::UpdatePageAddress.size())));
  const QString site = QString::fromUtf8(WebAddresses::SiteAddress.data(),
                                         qsizetype(WebAddresses::SiteAddress.size()));
  EXPECT_EQ(update.host(), site);
  EXPECT_TRUE(aboutLabel(*form)->text().contains(QStringLiteral(" ") + site + QStringLiteral(" ")));
  for (const auto address : {WebAddresses::UpdatePageAddress, WebAddresses::SecondSiteAddress,
                             WebAddresses::GroupPageAddress}) {
    SCOPED_TRACE(address);
    const QUrl url(QString::fromUtf8(address.data(), qsizetype(address.size())));
    EXPECT_EQ(url.scheme(), QStringLiteral("http"));
    EXPECT_TRUE(url.host().endsWith(QStringLiteral(".example")));
  }
}

TEST_F(WebLinks, TheOtherLabelsOpenNothing) {
  for (QWidget* widget :
       {static_cast<QWidget*>(boxesCaption(*form)), static_cast<QWidget*>(statusBar(*form))}) {
    QTest::mouseClick(widget, Qt::LeftButton);
  }
  pages(*form)->setCurrentIndex(1);
  QTest::mouseClick(aboutLabel(*form), Qt::LeftButton);
  EXPECT_TRUE(recorder.opened.isEmpty());
}

// A desktop with no browser: every link is refused.
class WebLinksWithoutBrowser : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    form->setWebPageOpener([this](const QUrl& url) {
      refused << url;
      return false;
    });
  }
  QList<QUrl> refused;
};

const QString NoBrowser = QStringLiteral("无法打开网页：没有可用的浏览器");

TEST_F(WebLinksWithoutBrowser, EachLinkSaysSoInTheFirstPanel) {
  for (const char* name : {"updateButton", "siteLink", "groupButton"}) {
    SCOPED_TRACE(name);
    queryPanel(*form)->clear();
    QTest::mouseClick(form->findChild<QWidget*>(QString::fromLatin1(name)), Qt::LeftButton);
    EXPECT_EQ(queryPanel(*form)->text(), NoBrowser);
    EXPECT_TRUE(messagePanel(*form)->text().isEmpty());
  }
  EXPECT_EQ(refused.size(), 3);
  EXPECT_TRUE(notices.isEmpty());
}

TEST_F(WebLinksWithoutBrowser, TheMessageStaysUntilTheNextQuery) {
  QTest::mouseClick(updateButton(*form), Qt::LeftButton);
  ASSERT_EQ(queryPanel(*form)->text(), NoBrowser);
  // Other clicks leave it; a query (here one that ends in a notice) replaces it.
  QTest::mouseClick(clearButton(*form), Qt::LeftButton);
  EXPECT_EQ(queryPanel(*form)->text(), NoBrowser);
  QTest::mouseClick(queryButton(*form), Qt::LeftButton);
  ASSERT_TRUE(waitForQuery());
  EXPECT_EQ(notices.size(), 1);
  EXPECT_TRUE(queryPanel(*form)->text().isEmpty());
}

TEST_F(WebLinks, ALinkTheBrowserTakesShowsNothing) {
  queryPanel(*form)->setText(QStringLiteral("正在查询…"));
  QTest::mouseClick(groupButton(*form), Qt::LeftButton);
  ASSERT_EQ(recorder.opened.size(), 1);
  EXPECT_EQ(queryPanel(*form)->text(), QStringLiteral("正在查询…"));
}

}  // namespace

#include "WebLinksTest.moc"
