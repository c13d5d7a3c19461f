/*
 * Checks how NoticeManager combines the announcements fetched through CloudControlServiceManager
 * with the keys switched off under [disabled_notice] in the settings file. Each case writes that
 * file under a temporary root, builds a ViewerConfig over it, points the service at a loopback
 * case or at a closed port, fires the service's init signal and loads the disabled keys. It then
 * waits for one MsgUpdateNotice before reading the shown notices.
 */
#include "notices/NoticeManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/ViewerConfig.h"
#include "notices/CloudControlServiceManager.h"
#include "notices_fixture.h"

namespace {

class NoticeManagerTest : public quend::test::LoopbackServerSuite {
protected:
    void SetUp() override
    {
        LoopbackServerSuite::SetUp();
        QDir(m_root.path()).mkpath(QStringLiteral("data/config"));
        QDir(m_root.path()).mkpath(QStringLiteral("bin"));
        QFile file(m_root.filePath(QStringLiteral("data/config/Config.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[disabled_notice]\nhidden=1\nCased=1\n");
        file.close();
        m_config = std::make_unique<ViewerConfig>(m_root.filePath(QStringLiteral("bin")),
                                                  m_root.filePath(QStringLiteral("user")));
        // The cases rely on the instance built over this root being the process-wide one that
        // GetInstance returns.
        ASSERT_EQ(ViewerConfig::GetInstance(), m_config.get());
    }

    // Runs the request against the case and waits for the notice manager's announcement.
    void Merge(NoticeManager& notices, CloudControlServiceManager& service, const QString& caseName,
               QSignalSpy& updates)
    {
        AnnouncementServiceConfig config;
        // An empty case name aims at a loopback port with nothing listening, so the request fails
        // before any reply arrives.
        config.serviceAddress =
            caseName.isEmpty() ? QStringLiteral("https://127.0.0.1:%1").arg(ClosedLoopbackPort())
                               : Server().Address(caseName);
        config.caCertificates = Server().CaCertificates();
        service.SetServiceConfig(config);
        emit service.MsgInitAnnouncement();
        notices.LoadDisabledNotices();
        ASSERT_TRUE(updates.wait(kSignalWaitMs));
        // Exactly one update per request: a failed request must announce as well, as the second
        // case checks.
        EXPECT_EQ(updates.count(), 1);
    }

    QTemporaryDir m_root;
    std::unique_ptr<ViewerConfig> m_config;
};

TEST_F(NoticeManagerTest, ShowsTheReceivedNoticesWhoseKeysAreNotSwitchedOff)
{
    Server().SetBody(QStringLiteral("merge"),
                     R"({"result":{"code":0,"message":"ok"},"data":{"Announcement":{)"
                     R"("hidden":"{\"title\":\"H\"}","cased":"{\"title\":\"C\"}",)"
                     R"("shown":"{\"title\":\"S\"}"}}})");
    CloudControlServiceManager service;
    NoticeManager notices;
    EXPECT_EQ(NoticeManager::GetInstance(), &notices);
    QSignalSpy updates(&notices, &NoticeManager::MsgUpdateNotice);

    Merge(notices, service, QStringLiteral("merge"), updates);

    // Prefilled with a stale key so the check also proves that GetShownNotices replaces the map's
    // contents rather than adding to them.
    AnnouncementMap shown{{QStringLiteral("stale"), QJsonObject()}};
    notices.GetShownNotices(shown);
    // "hidden" is switched off; "Cased" differs from "cased" only in case, so it hides nothing.
    EXPECT_EQ(shown.keys(), (QStringList{"cased", "shown"}));
    EXPECT_EQ(shown.value(QStringLiteral("shown")).value(QStringLiteral("title")),
              QStringLiteral("S"));
}

TEST_F(NoticeManagerTest, AFailedRequestStillAnnouncesAnEmptyMerge)
{
    CloudControlServiceManager service;
    NoticeManager notices;
    QSignalSpy updates(&notices, &NoticeManager::MsgUpdateNotice);

    Merge(notices, service, QString(), updates);

    AnnouncementMap shown{{QStringLiteral("stale"), QJsonObject()}};
    notices.GetShownNotices(shown);
    EXPECT_TRUE(shown.isEmpty());
}

}  // namespace
