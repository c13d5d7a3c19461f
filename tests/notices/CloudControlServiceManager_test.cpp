/*
 * Tests the announcement service manager end to end against the shared local HTTPS server. Each
 * case writes a reply body under a case name, builds a config that points at that name, and sends
 * one request through a fresh manager. Request() waits for the end signal and then reads the
 * notices the manager stored, so every check rests on that signal and that map. The server logs
 * each request it receives. That log lets the signing test recompute the HMAC with the openssl
 * command line, and lets other tests count logged requests before and after to show whether
 * anything was sent.
 */
#include "notices/CloudControlServiceManager.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "notices/HttpCommunicator.h"
#include "notices_fixture.h"

namespace {

// Each notice value is JSON text inside a string, with n2 written before n1. The later expectation
// of keys n1 then n2 therefore shows that the stored keys do not follow the reply's order.
const QByteArray kTwoNotices =
    R"({"result":{"code":0,"message":"ok"},"data":{"Announcement":{)"
    R"("n2":"{\"title\":\"Second\"}","n1":"{\"title\":\"First\",\"url\":\"https://example.test/\"}"}}})";

class CloudControlServiceManagerTest : public quend::test::LoopbackServerSuite {
protected:
    // The CA list comes from the fixture, so the test server's certificate, issued by the
    // throwaway test authority, passes verification. The case name becomes the first path segment
    // of the address.
    AnnouncementServiceConfig Config(const QString& caseName)
    {
        AnnouncementServiceConfig config;
        config.serviceAddress = Server().Address(caseName);
        config.appName = QStringLiteral("QNDV01-quend-viewer");
        config.secretId = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
        config.signingKey = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
        config.caCertificates = Server().CaCertificates();
        // Only the stalled reply waits out the limit; the others end long before it, also on
        // a loaded machine, where a handshake alone can take longer than half a second.
        config.transferTimeoutMs = caseName == QStringLiteral("stall") ? 500 : 10000;
        return config;
    }

    // Sends the request with a fresh service manager; the end signal's arguments and the notices
    // stored, or nothing when no end signal came.
    struct Outcome {
        // The defaults are the success values, so a test must check ended before it trusts state,
        // error or notices.
        bool ended = false;
        WebCommState state = WebCommState::Received;
        AnnouncementError error = AnnouncementError::Stored;
        AnnouncementMap notices;
    };
    // A fresh manager is built for each call and destroyed on return, so no stored notices carry
    // over between calls. GetInstance is expected to return it, which holds only while no other
    // manager lives. The config is set before the start signal is emitted.
    Outcome Request(const AnnouncementServiceConfig& config, int waitMs = kSignalWaitMs)
    {
        CloudControlServiceManager service;
        EXPECT_EQ(CloudControlServiceManager::GetInstance(), &service);
        QSignalSpy finished(&service, &CloudControlServiceManager::MsgInitAnnouncementFinished);
        service.SetServiceConfig(config);
        emit service.MsgInitAnnouncement();
        Outcome outcome;
        // wait() returns false when no end signal comes within waitMs; the notices are read only
        // after an end signal.
        outcome.ended = finished.wait(waitMs);
        if (outcome.ended) {
            // A second end signal would mean the request reported its end twice.
            EXPECT_EQ(finished.count(), 1);
            outcome.state = finished.first().at(0).value<WebCommState>();
            outcome.error = finished.first().at(1).value<AnnouncementError>();
            service.GetAnnouncements(outcome.notices);
        }
        return outcome;
    }
};

TEST_F(CloudControlServiceManagerTest, SendsOneSignedRequestAndStoresTheNotices)
{
    Server().SetBody(QStringLiteral("signed"), kTwoNotices);
    // The server log holds every request made in this suite, so the new request is found by
    // comparing against the count taken before it.
    const int before = Server().Requests().size();
    const AnnouncementServiceConfig config = Config(QStringLiteral("signed"));

    const Outcome outcome = Request(config);

    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.state, WebCommState::Received);
    EXPECT_EQ(outcome.error, AnnouncementError::Stored);
    EXPECT_EQ(outcome.notices.keys(), (QStringList{"n1", "n2"}));
    EXPECT_EQ(outcome.notices.value(QStringLiteral("n1")).value(QStringLiteral("title")),
              QStringLiteral("First"));

    const QList<QJsonObject> requests = Server().Requests();
    ASSERT_EQ(requests.size(), before + 1);
    const QString path = requests.last().value(QStringLiteral("path")).toString();
    // This is the path and query that gets signed; the namespaces list arrives percent-encoded.
    const QString signedPath = QStringLiteral(
        "/api/cloudcontrol/config?app_name=QNDV01-quend-viewer&env=PROD"
        "&namespaces=%5B%22Announcement%22%5D");
    // Address() puts the case name right after the port, so the server sees it in front of the
    // signed path.
    EXPECT_EQ(path, QStringLiteral("/signed") + signedPath);
    const QJsonObject headers = requests.last().value(QStringLiteral("headers")).toObject();
    const auto header = [&headers](const char* name) {
        return headers.value(QLatin1String(name)).toString();
    };
    EXPECT_EQ(header("X-Wk-SecretId"), config.secretId);
    EXPECT_EQ(header("X-Wk-Signature-Method"), QStringLiteral("HmacSHA256"));
    // Only the form is checked, ten digits for the timestamp and five for the nonce, because their
    // values change with each run.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{10}$")).match(header("X-Wk-Timestamp")).hasMatch());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{5}$")).match(header("X-Wk-Nonce")).hasMatch());

    // The signature holds for the timestamp and nonce that were sent, as openssl computes it.
    const QByteArray stringToSign =
        (signedPath + QStringLiteral("&X-Wk-Nonce=") + header("X-Wk-Nonce") +
         QStringLiteral("&X-Wk-SecretId=") + config.secretId +
         QStringLiteral("&X-Wk-Signature-Method=HmacSHA256&X-Wk-Timestamp=") +
         header("X-Wk-Timestamp"))
            .toLatin1();
    QString error;
    // With -binary, openssl writes the raw MAC bytes; the header must carry their base64 form.
    const QByteArray mac =
        RunOpenssl({QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-hmac"),
                    config.signingKey, QStringLiteral("-binary")},
                   stringToSign, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(header("X-Wk-Sign").toLatin1(), mac.toBase64());

    // The key itself travels nowhere.
    const QByteArray sent = QJsonDocument(requests.last()).toJson();
    // The whole logged request, both path and headers, is serialised and searched for the key
    // bytes.
    EXPECT_FALSE(sent.contains(config.signingKey.toLatin1()));
}

// Every body, whether valid or broken, must lead to exactly one end signal. Received means an HTTP
// reply was read, even when it is unusable. Failed covers a 404, a stall past the 500 ms limit,
// and a reply over the size bound. A reply is stored only when its result code is the number 0 and
// a message is present.
TEST_F(CloudControlServiceManagerTest, EveryOutcomeEndsTheRequest)
{
    // This is a successful result header that opens the Announcement value; each case that uses it
    // closes the object itself.
    const QByteArray ok = R"({"result":{"code":0,"message":"ok"},"data":{"Announcement":)";
    // Valid notices, made larger than any reply may be by white space behind them.
    const QByteArray padded = kTwoNotices + QByteArray(HttpCommunicator::kMaxReplyBodyBytes, ' ');
    using Encoding = LoopbackAnnouncementServer::Encoding;
    struct Case {
        const char* why;
        QByteArray body;  // null: no body file, the server answers 404
        QString caseName;
        WebCommState state;
        AnnouncementError error;
        QStringList keys;
        Encoding encoding = Encoding::Plain;
    };
    // A notice whose value is not JSON text, such as 7, still keeps its key. An empty but non-null
    // body is served as an empty reply, while a null body writes no file at all.
    const Case kCases[] = {
        {"notices",
         kTwoNotices,
         "notices",
         WebCommState::Received,
         AnnouncementError::Stored,
         {"n1", "n2"}},
        {"empty announcement object",
         ok + "{}}}",
         "none",
         WebCommState::Received,
         AnnouncementError::Stored,
         {}},
        {"a notice that is a number",
         ok + R"({"n":7}}})",
         "number",
         WebCommState::Received,
         AnnouncementError::Stored,
         {"n"}},
        {"code other than 0",
         R"({"result":{"code":5,"message":"no"},"data":{"Announcement":{"n":"{}"}}})",
         "code5",
         WebCommState::Received,
         AnnouncementError::Unusable,
         {}},
        {"code as text",
         R"({"result":{"code":"0","message":"ok"},"data":{"Announcement":{"n":"{}"}}})",
         "codetext",
         WebCommState::Received,
         AnnouncementError::Unusable,
         {}},
        {"no message",
         R"({"result":{"code":0},"data":{"Announcement":{"n":"{}"}}})",
         "nomessage",
         WebCommState::Received,
         AnnouncementError::Unusable,
         {}},
        {"not JSON",
         "<html>maintenance</html>",
         "html",
         WebCommState::Received,
         AnnouncementError::Unusable,
         {}},
        {"empty body",
         QByteArray(""),
         "empty",
         WebCommState::Received,
         AnnouncementError::Unusable,
         {}},
        {"not found",
         QByteArray(),
         "absent",
         WebCommState::Failed,
         AnnouncementError::Unusable,
         {}},
        {"stalled reply",
         QByteArray(),
         "stall",
         WebCommState::Failed,
         AnnouncementError::Unusable,
         {}},
        {"reply past the bound",
         padded,
         "padded",
         WebCommState::Failed,
         AnnouncementError::Unusable,
         {}},
        {"gzip reply inflating past the bound, sent where gzip is accepted",
         padded + QByteArray(3 * HttpCommunicator::kMaxReplyBodyBytes, ' '),
         "paddedgzip",
         WebCommState::Failed,
         AnnouncementError::Unusable,
         {},
         Encoding::GzipWhenAccepted},
    };
    // Each case uses its own case name, so bodies written by earlier cases cannot be served to a
    // later one.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // Skipping SetBody for a null body leaves no body file, which is how the 404 and stall
        // cases are set up.
        if (!c.body.isNull()) {
            Server().SetBody(c.caseName, c.body, c.encoding);
        }
        const Outcome outcome = Request(Config(c.caseName));
        // ASSERT stops the whole loop at the first case that gives no end signal.
        ASSERT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.state, c.state);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.notices.keys(), c.keys);
    }
}

// The closed case points at a port that nothing listens on. The untrusted case drops the CA list,
// so the server's certificate has no trusted issuer. Both must end as Failed with no notices
// stored.
TEST_F(CloudControlServiceManagerTest, ConnectionAndCertificateFailuresEndTheRequestToo)
{
    AnnouncementServiceConfig closed = Config(QStringLiteral("x"));
    closed.serviceAddress = QStringLiteral("https://127.0.0.1:%1").arg(ClosedLoopbackPort());
    AnnouncementServiceConfig untrusted = Config(QStringLiteral("x"));
    untrusted.caCertificates.clear();
    for (const AnnouncementServiceConfig& config : {closed, untrusted}) {
        // Only the untrusted config has an empty CA list, so that test tells the two cases apart.
        SCOPED_TRACE(config.caCertificates.isEmpty() ? "untrusted" : "closed port");
        const Outcome outcome = Request(config);
        ASSERT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.state, WebCommState::Failed);
        EXPECT_EQ(outcome.error, AnnouncementError::Unusable);
        EXPECT_TRUE(outcome.notices.isEmpty());
    }
}

TEST_F(CloudControlServiceManagerTest, WithoutAnHttpsServiceNothingIsSent)
{
    Server().SetBody(QStringLiteral("plain"), kTwoNotices);
    const int before = Server().Requests().size();
    AnnouncementServiceConfig plain = Config(QStringLiteral("plain"));
    // Only the scheme changes, so the host, the port and the served body all stay valid.
    plain.serviceAddress.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    for (const AnnouncementServiceConfig& config : {AnnouncementServiceConfig(), plain}) {
        SCOPED_TRACE(config.serviceAddress.isEmpty() ? "no address" : "plain http");
        EXPECT_FALSE(Request(config, 300).ended);
    }
    EXPECT_EQ(Server().Requests().size(), before);
}

// GetInstance stays on the manager built first. The second manager's GetAnnouncements leaves the
// map passed in unchanged, which the pre-filled kept entry shows.
TEST_F(CloudControlServiceManagerTest, ASecondManagerStartsNothing)
{
    CloudControlServiceManager first;
    CloudControlServiceManager second;
    EXPECT_EQ(CloudControlServiceManager::GetInstance(), &first);
    AnnouncementMap notices{{QStringLiteral("kept"), QJsonObject()}};
    second.GetAnnouncements(notices);
    EXPECT_EQ(notices.keys(), QStringList{"kept"}) << "no task behind the second manager";
}

}  // namespace
