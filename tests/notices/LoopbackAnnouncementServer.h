#pragma once

#include <cstdint>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The announcement service on loopback for tests: a throw-away certificate authority and a
// certificate for 127.0.0.1 made with openssl at test time, and the Python HTTPS server of
// announcement_server.py (run from the project's private environment) serving reply bodies
// that the test sets per case. The process ends with this object.
class LoopbackAnnouncementServer {
public:
    LoopbackAnnouncementServer();
    ~LoopbackAnnouncementServer();

    // Makes the certificates and starts the server; false with error set when anything fails.
    bool Start(QString* error);

    // How a case's body travels.
    enum class Encoding : int32_t {
        // As it is.
        Plain = 0,
        // Compressed with gzip when the request's Accept-Encoding allows gzip, else as it is.
        GzipWhenAccepted = 1,
        // Compressed with gzip (and labelled so) whatever the request asks for.
        Gzip = 2,
    };

    // The reply body of the case, served at Address(caseName) to GET and POST.
    void SetBody(const QString& caseName, const QByteArray& body,
                 Encoding encoding = Encoding::Plain);
    // https://127.0.0.1:<port>/<caseName>; the case "stall" sends headers and then nothing.
    QString Address(const QString& caseName) const;
    quint16 Port() const { return m_port; }
    // The throw-away authority that signed the server's certificate.
    QList<QSslCertificate> CaCertificates() const;
    // Every request so far, in order: {"path": ..., "headers": {...}}.
    QList<QJsonObject> Requests() const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// Runs openssl with the arguments and input; its standard output, or an empty array with error
// set when it fails.
QByteArray RunOpenssl(const QStringList& arguments, const QByteArray& input, QString* error);

// A loopback port with nothing listening on it: bound, read back and closed.
quint16 ClosedLoopbackPort();
