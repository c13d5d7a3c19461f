/*
 * Tests HttpCommunicator against the local HTTPS server: its one-request-at-a-time lock, its three
 * targets (a byte array, a fixed buffer and a file), the reply-size bound, and how it reports
 * failures. SetUp makes m_http trust the server's test authority; tests that need other trust or a
 * timeout build their own communicator. WaitForEnd pulls the error code from the single end
 * signal. Several tests connect a listener to that signal which starts a second request, showing
 * that the communicator is already free when the signal is emitted.
 */
#include "notices/HttpCommunicator.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include "file_size_limit.h"
#include "notices_fixture.h"

namespace {

using Encoding = LoopbackAnnouncementServer::Encoding;

class HttpCommunicatorTest : public quend::test::LoopbackServerSuite {
protected:
    void SetUp() override
    {
        LoopbackServerSuite::SetUp();
        if (HasFatalFailure()) {
            return;  // no server: its certificates are not there to trust
        }
        // Without this, every request to the loopback server would fail its TLS handshake, because
        // the test authority is not trusted system-wide.
        m_http.SetCaCertificates(Server().CaCertificates());
    }

    QNetworkRequest Request(const QString& caseName)
    {
        // The case name is the URL path, so the server serves the body written under that name.
        return QNetworkRequest(QUrl(Server().Address(caseName)));
    }

    // The error code of the one end signal of the request in flight.
    int WaitForEnd(QSignalSpy& finished)
    {
        // A signal may already be queued, for example one emitted during an earlier wait, so the
        // test waits only when the spy is empty.
        if (finished.isEmpty() && !finished.wait(kSignalWaitMs)) {
            ADD_FAILURE() << "the request never ended";
            return -1;
        }
        EXPECT_EQ(finished.count(), 1);
        // takeFirst removes the signal, so the next call sees the next request's end. On timeout
        // this returns -1, which no test expects.
        return finished.takeFirst().at(0).toInt();
    }

    HttpCommunicator m_http;
};

// GetToByteArray appends to its target, so the kept: prefix survives. It returns 1 when a request
// starts and -1 while another is in flight, and a refused call leaves its target empty.
TEST_F(HttpCommunicatorTest, ByteArrayGetAppendsAndFreesTheCommunicatorBeforeItsEndSignal)
{
    Server().SetBody(QStringLiteral("hello"), "hello");
    Server().SetBody(QStringLiteral("again"), "again");
    QByteArray body("kept:");
    QByteArray second;
    int secondStart = 0;
    // A listener of the end signal may start the next request at once.
    QObject::connect(&m_http, &HttpCommunicator::MsgCommFinished, &m_http, [&](int) {
        // The second request's end fires the same listener, so this guard lets it start only one
        // follow-up.
        if (secondStart == 0) {
            secondStart = m_http.GetToByteArray(Request(QStringLiteral("again")), &second);
        }
    });
    // The spy records the end signals of both requests, in the order they end.
    QSignalSpy finished(&m_http, &HttpCommunicator::MsgCommFinished);
    QSignalSpy progress(&m_http, &HttpCommunicator::MsgGetRequestProcessUpdate);

    ASSERT_EQ(m_http.GetToByteArray(Request(QStringLiteral("hello")), &body), 1);
    QByteArray refused;
    EXPECT_EQ(m_http.GetToByteArray(Request(QStringLiteral("hello")), &refused), -1)
        << "one request at a time";

    EXPECT_EQ(WaitForEnd(finished), QNetworkReply::NoError);
    EXPECT_EQ(body, QByteArray("kept:hello"));
    EXPECT_TRUE(refused.isEmpty());
    EXPECT_FALSE(progress.isEmpty());
    // The last progress value is 5, the full byte count of "hello".
    EXPECT_EQ(progress.last().at(0).toLongLong(), 5);
    // A value of 1 shows that the listener's request started from inside the first end signal, so
    // the lock was already released.
    ASSERT_EQ(secondStart, 1);
    EXPECT_EQ(WaitForEnd(finished), QNetworkReply::NoError);
    EXPECT_EQ(second, QByteArray("again"));
}

// GetToBuffer refuses a null buffer or a zero size with -1 before sending anything. A body of any
// size is cut to the buffer's capacity, and the received count is set.
TEST_F(HttpCommunicatorTest, BufferGetNeverWritesPastTheCallersBuffer)
{
    // Holds 1000 usable bytes plus 16 guard bytes. Each case fills the whole array with 0xA5, so
    // any write past byte 1000 shows.
    char buffer[1000 + 16];
    int32_t received = -1;
    EXPECT_EQ(m_http.GetToBuffer(Request(QStringLiteral("small")), nullptr, 1000, &received), -1);
    EXPECT_EQ(m_http.GetToBuffer(Request(QStringLiteral("small")), buffer, 0, &received), -1);

    struct Case {
        const char* why;
        int bodySize;
    };
    const Case kCases[] = {{"fits", 600}, {"far larger than the buffer", 50000}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        const QString name = QStringLiteral("size%1").arg(c.bodySize);
        Server().SetBody(name, QByteArray(c.bodySize, 'x'));
        std::fill(std::begin(buffer), std::end(buffer), '\xA5');
        received = -1;
        QSignalSpy finished(&m_http, &HttpCommunicator::MsgCommFinished);
        ASSERT_EQ(m_http.GetToBuffer(Request(name), buffer, 1000, &received), 1);
        EXPECT_EQ(WaitForEnd(finished), QNetworkReply::NoError);
        EXPECT_GE(received, 0);
        // For the 50000-byte body, at most 1000 bytes may arrive. The exact count is checked only
        // when the body fits.
        EXPECT_LE(received, std::min(c.bodySize, 1000));
        if (c.bodySize <= 1000) {
            EXPECT_EQ(received, c.bodySize);
        }
        EXPECT_EQ(QByteArray(buffer, received), QByteArray(received, 'x'));
        EXPECT_EQ(QByteArray(buffer + 1000, 16), QByteArray(16, '\xA5'))
            << "the guard bytes behind the buffer stay untouched";
    }
}

// Download needs a file that already exists. A missing one is refused with -1 and is not created.
// An existing file is truncated: the longer old text must be gone, leaving only the new body.
TEST_F(HttpCommunicatorTest, DownloadWritesAnExistingFileAndRefusesAMissingOne)
{
    QTemporaryDir dir;
    QFile missing(dir.filePath(QStringLiteral("missing.bin")));
    EXPECT_EQ(m_http.Download(Request(QStringLiteral("file")), &missing), -1);
    EXPECT_FALSE(missing.exists()) << "no file is created";

    Server().SetBody(QStringLiteral("file"), "downloaded");
    QFile target(dir.filePath(QStringLiteral("target.bin")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("old contents that must go");
    target.close();
    QSignalSpy finished(&m_http, &HttpCommunicator::MsgCommFinished);
    ASSERT_EQ(m_http.Download(Request(QStringLiteral("file")), &target), 1);
    EXPECT_EQ(WaitForEnd(finished), QNetworkReply::NoError);
    // The communicator closes the file itself when the request ends, so the test can reopen it to
    // read.
    EXPECT_FALSE(target.isOpen()) << "closed when the request ends";
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("downloaded"));
}

TEST_F(HttpCommunicatorTest, ADownloadWhoseWritesFailEndsWithAnErrorAndKeepsWhatWasStored)
{
    constexpr int kStorable = 64 * 1024;
    // Each byte is its index mod 251, so a lost, repeated or reordered chunk changes the stored
    // bytes.
    QByteArray body(1024 * 1024, '\0');
    for (int i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>(i % 251);
    }
    Server().SetBody(QStringLiteral("large"), body);
    QTemporaryDir dir;
    QFile target(dir.filePath(QStringLiteral("target.bin")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.close();
    QSignalSpy finished(&m_http, &HttpCommunicator::MsgCommFinished);
    int error = -1;
    {
        // While this object lives, writes to the file stop past kStorable bytes, as the expected
        // stored size shows.
        const FileSizeLimit full(kStorable);
        ASSERT_EQ(m_http.Download(Request(QStringLiteral("large")), &target), 1);
        error = WaitForEnd(finished);
    }
    // A failed write is reported as OperationCanceledError, and the bytes already written stay in
    // the file.
    EXPECT_EQ(error, QNetworkReply::OperationCanceledError);
    EXPECT_FALSE(target.isOpen());
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    const QByteArray stored = target.readAll();
    EXPECT_EQ(stored.size(), kStorable);
    EXPECT_TRUE(stored == body.left(kStorable)) << "what was written before the failure stays";
}

// Each case runs a GET and a POST on the same body. GET appends after kept:, while Post replaces
// its target: the target is empty on failure and the whole body on success. The bound is checked
// on the decoded size when gzip was accepted, and on the raw bytes otherwise.
TEST_F(HttpCommunicatorTest, AReplyBodyPastTheBoundEndsTheRequestAndIsNotKept)
{
    constexpr int kBound = HttpCommunicator::kMaxReplyBodyBytes;
    struct Case {
        const char* why;
        int bodySize;
        Encoding encoding;
        int wantError;
    };
    // Bodies of one byte, so that gzip makes even the largest a few kilobytes on the wire.
    const Case kCases[] = {
        {"plain body one byte past the bound", kBound + 1, Encoding::Plain,
         QNetworkReply::OperationCanceledError},
        {"gzip body inflating far past the bound, sent where gzip is accepted", 4 * kBound,
         Encoding::GzipWhenAccepted, QNetworkReply::OperationCanceledError},
        {"gzip body sent unasked is kept as it came, never inflated", 4 * kBound, Encoding::Gzip,
         QNetworkReply::NoError},
        {"body of exactly the bound, behind what the array held", kBound, Encoding::Plain,
         QNetworkReply::NoError},
    };
    // A row counter gives each case its own body name.
    int row = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        const QString name = QStringLiteral("bound%1").arg(row++);
        Server().SetBody(name, QByteArray(c.bodySize, 'x'), c.encoding);
        QSignalSpy finished(&m_http, &HttpCommunicator::MsgCommFinished);

        QByteArray got("kept:");
        ASSERT_EQ(m_http.GetToByteArray(Request(name), &got), 1);
        EXPECT_EQ(WaitForEnd(finished), c.wantError);
        ASSERT_TRUE(got.startsWith("kept:"));
        const QByteArray body = got.mid(5);
        // Even when the request is cut off, the GET target never gains more than the bound.
        EXPECT_LE(body.size(), kBound);

        QByteArray posted("stale");
        QNetworkRequest post = Request(name);
        post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        ASSERT_EQ(m_http.Post(post, "{}", &posted), 1);
        EXPECT_EQ(WaitForEnd(finished), c.wantError);
        EXPECT_LE(posted.size(), kBound);

        if (c.wantError != QNetworkReply::NoError) {
            // On failure, the GET target may hold part of the body's beginning, all x's.
            EXPECT_TRUE(body == QByteArray(body.size(), 'x')) << "only the body's beginning";
            EXPECT_TRUE(posted.isEmpty());
        } else if (c.encoding == Encoding::Gzip) {
            EXPECT_TRUE(body.startsWith("\x1f\x8b")) << "the gzip bytes as sent";
            EXPECT_TRUE(posted == body);
        } else {
            EXPECT_EQ(body.size(), c.bodySize);
            EXPECT_TRUE(posted == body);
        }
    }
}

TEST_F(HttpCommunicatorTest, ARequestEndedByTheBoundLetsItsEndSignalStartTheNextOne)
{
    // abort() ends the request inside the data handler: the listener's next request must find
    // the communicator free and keep its own target, untouched by the request that ended.
    Server().SetBody(QStringLiteral("overbound"),
                     QByteArray(HttpCommunicator::kMaxReplyBodyBytes + 1, 'x'));
    Server().SetBody(QStringLiteral("next"), "next");
    // Both methods must release the lock before their end signal, including when the bound ends
    // the request.
    for (const bool post : {false, true}) {
        SCOPED_TRACE(post ? "POST" : "GET");
        // Each pass builds its own communicator, so the listener connected in one pass cannot fire
        // in the next.
        HttpCommunicator http;
        http.SetCaCertificates(Server().CaCertificates());
        const auto send = [&](const char* caseName, QByteArray* target) {
            QNetworkRequest request = Request(QLatin1String(caseName));
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QStringLiteral("application/json"));
            return post ? http.Post(request, "{}", target) : http.GetToByteArray(request, target);
        };
        QByteArray first;
        QByteArray next;
        int nextStart = 0;
        QObject::connect(&http, &HttpCommunicator::MsgCommFinished, &http, [&](int) {
            if (nextStart == 0) {
                nextStart = send("next", &next);
            }
        });
        QSignalSpy finished(&http, &HttpCommunicator::MsgCommFinished);
        ASSERT_EQ(send("overbound", &first), 1);
        EXPECT_EQ(WaitForEnd(finished), QNetworkReply::OperationCanceledError);
        ASSERT_EQ(nextStart, 1);
        EXPECT_EQ(WaitForEnd(finished), QNetworkReply::NoError);
        EXPECT_EQ(next, QByteArray("next"));
        // The first target keeps at most the bound, even though the request was cut off.
        EXPECT_LE(first.size(), HttpCommunicator::kMaxReplyBodyBytes);
    }
}

TEST_F(HttpCommunicatorTest, APostThatFailsLeavesTheReplyEmpty)
{
    // No body is set for this case: the server answers with an error page, which must not reach
    // the caller.
    QByteArray reply("stale");
    QSignalSpy finished(&m_http, &HttpCommunicator::MsgCommFinished);
    ASSERT_EQ(m_http.Post(Request(QStringLiteral("post")), "{}", &reply), 1);
    EXPECT_NE(WaitForEnd(finished), QNetworkReply::NoError);
    // The stale content is cleared, not kept, when the POST fails.
    EXPECT_TRUE(reply.isEmpty());
}

// The three failures are a refused connection, a handshake against an untrusted authority, and a
// stall that the 500 ms transfer timeout cuts off as OperationCanceledError. After each one, a new
// GetToByteArray must start again.
TEST_F(HttpCommunicatorTest, EveryFailedRequestEndsWithItsErrorAndFreesTheCommunicator)
{
    struct Case {
        const char* why;
        QString url;
        bool trustTestAuthority;
        int timeoutMs;
        int wantError;
    };
    const Case kCases[] = {
        {"nothing listens on the port",
         QStringLiteral("https://127.0.0.1:%1/x").arg(ClosedLoopbackPort()), true, 0,
         QNetworkReply::ConnectionRefusedError},
        {"certificate from an authority the system does not trust", Server().Address("x"), false, 0,
         QNetworkReply::SslHandshakeFailedError},
        {"reply stalls after its headers", Server().Address("stall"), true, 500,
         QNetworkReply::OperationCanceledError},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        HttpCommunicator http;
        if (c.trustTestAuthority) {
            http.SetCaCertificates(Server().CaCertificates());
        }
        // Only the stall case sets a nonzero timeout.
        http.SetTransferTimeoutMs(c.timeoutMs);
        QSignalSpy finished(&http, &HttpCommunicator::MsgCommFinished);
        QByteArray body;
        ASSERT_EQ(http.GetToByteArray(QNetworkRequest(QUrl(c.url)), &body), 1);
        // This waits on the spy directly, because a missing end signal here must stop the test.
        ASSERT_TRUE(finished.wait(kSignalWaitMs)) << "the request never ended";
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.first().at(0).toInt(), c.wantError);
        QByteArray next;
        EXPECT_EQ(http.GetToByteArray(QNetworkRequest(QUrl(c.url)), &next), 1)
            << "the lock is free again";
    }
}

}  // namespace
