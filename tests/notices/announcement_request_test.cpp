/*
 * Checks the pieces of the announcement request and reply without any network: the text that is
 * signed, its HMAC-SHA256 signature compared with openssl's, and the URL and header order of the
 * built request. It also checks that only an https address with a host counts as configured, and
 * which reply bodies ParseAnnouncementReply stores. Table cases each start from a map holding a
 * stale key, so checking the keys also shows whether the map was cleared. Fixed timestamp and
 * nonce values keep every signed text the same from run to run.
 */
#include "notices/announcement_request.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QNetworkRequest>
#include <QUrl>

#include "LoopbackAnnouncementServer.h"

namespace {

// Dummy values of the forms the service uses; none is a real credential.
AnnouncementServiceConfig DummyConfig()
{
    AnnouncementServiceConfig config;
    config.serviceAddress = QStringLiteral("https://127.0.0.1:8443");
    config.appName = QStringLiteral("QNDV01-quend-viewer");
    config.secretId = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
    config.signingKey = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    config.timestamp = QStringLiteral("1700000000");
    config.nonce = QStringLiteral("04217");
    return config;
}

// The signature as openssl computes it: HMAC-SHA256 in padded Base64.
QByteArray OpensslSignature(const QByteArray& text, const QString& key)
{
    // Two openssl runs: dgst with -binary gives the raw MAC bytes, which base64 -A then encodes on
    // one line; trimmed() drops the line break that ends openssl's output.
    QString error;
    const QByteArray mac = RunOpenssl({QStringLiteral("dgst"), QStringLiteral("-sha256"),
                                       QStringLiteral("-hmac"), key, QStringLiteral("-binary")},
                                      text, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    const QByteArray base64 =
        RunOpenssl({QStringLiteral("base64"), QStringLiteral("-A")}, mac, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return base64.trimmed();
}

TEST(AnnouncementRequest, SignsThePathAndTheHeadersInTheServicesOrder)
{
    const AnnouncementServiceConfig config = DummyConfig();
    // After the path and query come the four X-Wk values sorted by name (Nonce, SecretId,
    // Signature-Method, Timestamp), each as name=value joined by &; the namespaces value stays
    // percent-encoded exactly as in the URL.
    const QByteArray stringToSign = AnnouncementStringToSign(config);
    EXPECT_EQ(stringToSign, QByteArray("/api/cloudcontrol/config"
                                       "?app_name=QNDV01-quend-viewer&env=PROD"
                                       "&namespaces=%5B%22Announcement%22%5D"
                                       "&X-Wk-Nonce=04217"
                                       "&X-Wk-SecretId=0123456789abcdefghijklmnopqrstuvwxyz"
                                       "&X-Wk-Signature-Method=HmacSHA256"
                                       "&X-Wk-Timestamp=1700000000"));

    const QByteArray signature = AnnouncementSignature(stringToSign, config.signingKey);
    // A SHA-256 MAC is 32 bytes, and padded Base64 turns each 3 bytes into 4 characters, so 11
    // groups give 44 characters, the last one '='.
    EXPECT_EQ(signature.size(), 44);
    EXPECT_EQ(signature, OpensslSignature(stringToSign, config.signingKey));

    const QNetworkRequest request = BuildAnnouncementRequest(config);
    // The query carries only app_name, env and namespaces; the X-Wk values travel as headers only.
    EXPECT_EQ(request.url().toString(QUrl::FullyEncoded),
              QStringLiteral("https://127.0.0.1:8443/api/cloudcontrol/config"
                             "?app_name=QNDV01-quend-viewer&env=PROD"
                             "&namespaces=%5B%22Announcement%22%5D"));
    // rawHeaderList keeps the order in which headers were set, so this pins their order as well as
    // their set.
    EXPECT_EQ(request.rawHeaderList(),
              (QList<QByteArray>{"Content-Type", "X-Wk-SecretId", "X-Wk-Timestamp", "X-Wk-Nonce",
                                 "X-Wk-Signature-Method", "X-Wk-Sign"}));
    EXPECT_EQ(request.rawHeader("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.rawHeader("X-Wk-SecretId"), "0123456789abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(request.rawHeader("X-Wk-Timestamp"), "1700000000");
    EXPECT_EQ(request.rawHeader("X-Wk-Nonce"), "04217");
    EXPECT_EQ(request.rawHeader("X-Wk-Signature-Method"), "HmacSHA256");
    EXPECT_EQ(request.rawHeader("X-Wk-Sign"), signature);
}

TEST(AnnouncementRequest, EverySignedValueChangesTheSignature)
{
    const AnnouncementServiceConfig base = DummyConfig();
    const QByteArray baseSignature =
        AnnouncementSignature(AnnouncementStringToSign(base), base.signingKey);
    struct Case {
        const char* why;
        QString AnnouncementServiceConfig::*field;
    };
    const Case kCases[] = {
        {"app name", &AnnouncementServiceConfig::appName},
        {"secret id", &AnnouncementServiceConfig::secretId},
        {"timestamp", &AnnouncementServiceConfig::timestamp},
        {"nonce", &AnnouncementServiceConfig::nonce},
        {"signing key", &AnnouncementServiceConfig::signingKey},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // Every dummy field starts with a character other than '9', so overwriting the first one
        // is always a real change; the signing key case changes only the key, not the signed text.
        AnnouncementServiceConfig changed = base;
        (changed.*c.field)[0] = QLatin1Char('9');
        EXPECT_NE(AnnouncementSignature(AnnouncementStringToSign(changed), changed.signingKey),
                  baseSignature);
    }
}

TEST(AnnouncementRequest, OnlyAnHttpsAddressCountsAsAService)
{
    AnnouncementServiceConfig config;
    EXPECT_FALSE(IsAnnouncementServiceConfigured(config)) << "empty by default";
    config.serviceAddress = QStringLiteral("http://127.0.0.1:8080");
    EXPECT_FALSE(IsAnnouncementServiceConfigured(config)) << "plain http is never sent";
    config.serviceAddress = QStringLiteral("https://");
    EXPECT_FALSE(IsAnnouncementServiceConfigured(config)) << "no host";
    config.serviceAddress = QStringLiteral("https://127.0.0.1:8443");
    EXPECT_TRUE(IsAnnouncementServiceConfigured(config));
}

TEST(AnnouncementReply, StoresNoticesOnlyFromAWellFormedSuccessfulReply)
{
    struct Case {
        const char* why;
        QByteArray body;
        bool stored;
        QStringList keys;
    };
    // Stored is true only when the body is a JSON object whose result is an object with an integer
    // code of 0 and a message, and whose data holds an Announcement object; a string "0" or a
    // fraction does not count as code 0.
    const Case kCases[] = {
        {"two notices",
         R"({"result":{"code":0,"message":"ok"},"data":{"Announcement":{)"
         R"("b":"{\"title\":\"B\"}","a":"{\"title\":\"A\",\"ignore level\":2}"}}})",
         true,
         {"a", "b"}},
        {"empty announcement object",
         R"({"result":{"code":0,"message":"ok"},"data":{"Announcement":{}}})",
         true,
         {}},
        {"code other than 0",
         R"({"result":{"code":1,"message":"x"},"data":{"Announcement":{"a":"{}"}}})",
         false,
         {}},
        {"code 0 written as text",
         R"({"result":{"code":"0","message":"x"},"data":{"Announcement":{"a":"{}"}}})",
         false,
         {}},
        {"code a fraction",
         R"({"result":{"code":0.5,"message":"x"},"data":{"Announcement":{"a":"{}"}}})",
         false,
         {}},
        {"no message", R"({"result":{"code":0},"data":{"Announcement":{"a":"{}"}}})", false, {}},
        {"no result", R"({"data":{"Announcement":{"a":"{}"}}})", false, {}},
        {"result not an object", R"({"result":0,"data":{"Announcement":{"a":"{}"}}})", false, {}},
        {"no Announcement", R"({"result":{"code":0,"message":"ok"},"data":{}})", false, {}},
        {"not JSON", "<html>busy</html>", false, {}},
        {"top level an array", R"([{"result":{"code":0,"message":"ok"}}])", false, {}},
        {"empty body", "", false, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        AnnouncementMap notices{{QStringLiteral("stale"), QJsonObject()}};
        EXPECT_EQ(ParseAnnouncementReply(c.body, &notices), c.stored);
        // Keys come back sorted, so "a" precedes "b" though the reply lists "b" first; an empty
        // list after a failure shows the stale key was dropped too.
        EXPECT_EQ(notices.keys(), c.keys);
    }
}

TEST(AnnouncementReply, ANoticeThatIsNoObjectTextIsKeptWithAnEmptyRecord)
{
    const QByteArray body =
        R"({"result":{"code":0,"message":"ok"},"data":{"Announcement":{)"
        R"("number":5,"text":"not json","array":"[1,2]","cut":"{\"title\":\"T\"}\u0000junk"}}})";
    AnnouncementMap notices;
    ASSERT_TRUE(ParseAnnouncementReply(body, &notices));
    // Values that are a number, plain text or an array text still get their key, each with an
    // empty record, so only the reply's overall shape decides whether anything is stored.
    EXPECT_EQ(notices.keys(), (QStringList{"array", "cut", "number", "text"}));
    EXPECT_TRUE(notices.value(QStringLiteral("number")).isEmpty());
    EXPECT_TRUE(notices.value(QStringLiteral("text")).isEmpty());
    EXPECT_TRUE(notices.value(QStringLiteral("array")).isEmpty());
    EXPECT_EQ(notices.value(QStringLiteral("cut")).value(QStringLiteral("title")).toString(),
              QStringLiteral("T"))
        << "the notice text ends at its first zero byte";
}

}  // namespace
