/*
 * For each case, writes a Config.ini under data/config of a temporary root, with optional
 * announcement lines, and builds a ViewerConfig over the root's bin folder. It then checks what
 * ReadAnnouncementSettings reads and whether IsAnnouncementServiceConfigured accepts the result.
 */
#include "app/announcement_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/ViewerConfig.h"

namespace {

TEST(AnnouncementSettings, TheServiceIsTheOperatorsAndAbsentByDefault)
{
    struct Case {
        const char* why;
        QByteArray lines;
        QString address;
        bool configured;
    };
    // The third case differs from the second both in scheme and in the missing app name and keys,
    // so it shows that an address alone is read back without being accepted, not which difference
    // causes the refusal.
    const Case kCases[] = {
        {"nothing configured", "", QString(), false},
        {"service configured",
         "[announcement]\nservice_address=https://127.0.0.1:8443\napp_name=QNDV01-quend-viewer\n"
         "secret_id=0123456789abcdefghijklmnopqrstuvwxyz\n"
         "signing_key=ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\n",
         QStringLiteral("https://127.0.0.1:8443"), true},
        {"plain http address", "[announcement]\nservice_address=http://127.0.0.1:8080\n",
         QStringLiteral("http://127.0.0.1:8080"), false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("data/config"));
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        QFile file(root.filePath(QStringLiteral("data/config/Config.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Every case shares the Property line; only the appended announcement lines vary.
        file.write("[Property]\nbefore_use_notice_enable=false\n" + c.lines);
        file.close();
        ViewerConfig config(root.filePath(QStringLiteral("bin")),
                            root.filePath(QStringLiteral("user")));

        const AnnouncementServiceConfig service = ReadAnnouncementSettings(config);

        EXPECT_EQ(service.serviceAddress, c.address);
        EXPECT_EQ(IsAnnouncementServiceConfigured(service), c.configured);
        EXPECT_TRUE(service.caCertificates.isEmpty()) << "the system's authorities";
        // The app name and keys are compared only where the service counts as configured.
        if (c.configured) {
            EXPECT_EQ(service.appName, QStringLiteral("QNDV01-quend-viewer"));
            EXPECT_EQ(service.secretId, QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz"));
            EXPECT_EQ(service.signingKey, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"));
        }
        // In every case, timestamp and nonce come back empty from reading the file.
        EXPECT_TRUE(service.timestamp.isEmpty() && service.nonce.isEmpty()) << "drawn per run";
    }
}

}  // namespace
