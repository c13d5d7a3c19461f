#include "LoopbackAnnouncementServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>

namespace {

// This limit covers openssl starting and finishing, and the server starting and printing its port.
constexpr int kProcessWaitMs = 30000;

}  // namespace

// The error is written only on failure. Start detects failure by checking that error is non-empty
// after each step, so the caller must pass in an empty string.
QByteArray RunOpenssl(const QStringList& arguments, const QByteArray& input, QString* error)
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForStarted(kProcessWaitMs)) {
        *error = QStringLiteral("openssl did not start (scripts/install-deps --tests installs it)");
        return {};
    }
    openssl.write(input);
    // Closing stdin signals end of input; without it, openssl would keep waiting for input and
    // waitForFinished would time out.
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished(kProcessWaitMs) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 failed: %2")
                     .arg(arguments.join(QLatin1Char(' ')),
                          QString::fromLocal8Bit(openssl.readAllStandardError()));
        return {};
    }
    return openssl.readAllStandardOutput();
}

// Binding to port 0 lets the system pick a free port, which is then closed again so that nothing
// listens on it. Returns 0 when binding fails.
quint16 ClosedLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

LoopbackAnnouncementServer::LoopbackAnnouncementServer() = default;

LoopbackAnnouncementServer::~LoopbackAnnouncementServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Closing its input ends the server; killing our own child is the fallback.
        m_process.closeWriteChannel();
        // The server gets five seconds to exit on its own before it is killed.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

// The steps run in order. First the CA key and self-signed certificate are made, then the server
// key and signing request, and then the CA signs that request using server.ext. The server then
// starts, and Start returns true only once a nonzero port has been read.
bool LoopbackAnnouncementServer::Start(QString* error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString dir = m_dir.path();
    QDir(dir).mkpath(QStringLiteral("bodies"));
    const auto path = [&dir](const char* name) { return dir + QLatin1Char('/') + name; };
    QFile extensions(path("server.ext"));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write("basicConstraints=critical,CA:FALSE\n"
                         "keyUsage=critical,digitalSignature\n"
                         "extendedKeyUsage=serverAuth\n"
                         "subjectAltName=IP:127.0.0.1\n") < 0) {
        *error = QStringLiteral("cannot write the certificate extensions");
        return false;
    }
    extensions.close();
    const QStringList ecKey = {
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    const QList<QStringList> steps = {
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
            QStringList{
                QStringLiteral("-keyout"), path("ca.key"), QStringLiteral("-out"), path("ca.crt"),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=Quend test authority"), QStringLiteral("-addext"),
                QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
        QStringList{QStringLiteral("req")} + ecKey +
            QStringList{QStringLiteral("-keyout"), path("server.key"), QStringLiteral("-out"),
                        path("server.csr"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=127.0.0.1")},
        QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    path("server.csr"), QStringLiteral("-CA"), path("ca.crt"),
                    QStringLiteral("-CAkey"), path("ca.key"), QStringLiteral("-CAcreateserial"),
                    QStringLiteral("-out"), path("server.crt"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-extfile"), path("server.ext")},
    };
    for (const QStringList& step : steps) {
        // The return value is ignored; failure shows only through the error string.
        RunOpenssl(step, {}, error);
        if (!error->isEmpty()) {
            return false;
        }
    }
    if (!QFile::exists(QStringLiteral(QUEND_TEST_PYTHON))) {
        *error = QStringLiteral("no Python environment at " QUEND_TEST_PYTHON
                                "; scripts/install-deps --tests makes it");
        return false;
    }
    // The server's stderr goes to the test output, while stdout stays readable for the port line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(QUEND_TEST_PYTHON),
                    {QStringLiteral(QUEND_ANNOUNCEMENT_SERVER_SCRIPT), QStringLiteral("--cert"),
                     path("server.crt"), QStringLiteral("--key"), path("server.key"),
                     QStringLiteral("--bodies"), path("bodies"), QStringLiteral("--log"),
                     path("requests.log")});
    if (!m_process.waitForStarted(kProcessWaitMs)) {
        *error = QStringLiteral("the announcement server did not start");
        return false;
    }
    // This loop reads until one full line is available, or until a wait times out or the process
    // ends.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(kProcessWaitMs)) {
    }
    bool ok = false;
    // The first line must be a nonzero port number; anything else counts as a failed start.
    m_port = static_cast<quint16>(m_process.readLine().trimmed().toUInt(&ok));
    if (!ok || m_port == 0) {
        *error = QStringLiteral("the announcement server reported no port");
        return false;
    }
    return true;
}

void LoopbackAnnouncementServer::SetBody(const QString& caseName, const QByteArray& body,
                                         Encoding encoding)
{
    // Files are named after the case name, so writing the same name again replaces its body.
    const QString stem = m_dir.path() + QStringLiteral("/bodies/") + caseName;
    QFile file(stem + QStringLiteral(".json"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(body);
    }
    QFile encodingFile(stem + QStringLiteral(".encoding"));
    // For Plain, any encoding file left by an earlier SetBody on this name is removed, so the body
    // is served as written.
    if (encoding == Encoding::Plain) {
        encodingFile.remove();
    } else if (encodingFile.open(QIODevice::WriteOnly)) {
        encodingFile.write(encoding == Encoding::Gzip ? "gzip" : "gzip-when-accepted");
    }
}

QString LoopbackAnnouncementServer::Address(const QString& caseName) const
{
    return QStringLiteral("https://127.0.0.1:%1/%2").arg(m_port).arg(caseName);
}

QList<QSslCertificate> LoopbackAnnouncementServer::CaCertificates() const
{
    return QSslCertificate::fromPath(m_dir.path() + QStringLiteral("/ca.crt"));
}

QList<QJsonObject> LoopbackAnnouncementServer::Requests() const
{
    QList<QJsonObject> requests;
    QFile log(m_dir.path() + QStringLiteral("/requests.log"));
    // Before the first request there is no log, so the list is empty.
    if (!log.open(QIODevice::ReadOnly)) {
        return requests;
    }
    while (!log.atEnd()) {
        // Each line holds one request. A line that is not a JSON object still adds an empty
        // object, so counts stay aligned.
        requests.append(QJsonDocument::fromJson(log.readLine()).object());
    }
    return requests;
}
