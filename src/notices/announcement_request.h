#pragma once

#include <cstdint>

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSslCertificate>
#include <QString>

class QNetworkRequest;

// Notices of the announcement service by notice key, in key order.
using AnnouncementMap = QMap<QString, QJsonObject>;

// How the announcement request ended, as the end signal carries it.
enum class WebCommState : int32_t {
    // The reply arrived.
    Received = 0,
    // The host of the announcement service was not found.
    HostNotFound = 1,
    // Any other network or TLS failure, a transfer time-out, or a request that could not be
    // sent: the notice side is told so that nothing waits for an end that never comes.
    Failed = 2,
};

// Whether the reply's notices were stored.
enum class AnnouncementError : int32_t { Stored = 0, Unusable = 1 };

Q_DECLARE_METATYPE(WebCommState)
Q_DECLARE_METATYPE(AnnouncementError)

// What the announcement request is built from. The address, app name, secret id and signing key
// are the operator's settings, empty unless configured: no service and no key ship with the
// program. The timestamp and nonce are drawn once per run when left empty.
struct AnnouncementServiceConfig {
    // "https://" and the host (and port) of the service; anything else sends nothing.
    QString serviceAddress;
    QString appName;
    QString secretId;
    // Keys the signature; never sent and never logged.
    QString signingKey;
    // Ten decimal digits.
    QString timestamp;
    // Five decimal digits.
    QString nonce;
    // The certificate authorities trusted for the service; empty trusts the system's.
    QList<QSslCertificate> caCertificates;
    // A transfer that moves no byte for this long is aborted.
    int transferTimeoutMs = 30000;
};

constexpr char kAnnouncementPath[] = "/api/cloudcontrol/config";
constexpr char kAnnouncementEnvironment[] = "PROD";
// The JSON array ["Announcement"], already percent-encoded as the service expects it.
constexpr char kAnnouncementNamespaces[] = "%5B%22Announcement%22%5D";
constexpr char kAnnouncementSignatureMethod[] = "HmacSHA256";

// True when the address names an https service.
bool IsAnnouncementServiceConfigured(const AnnouncementServiceConfig& config);
// "?app_name=…&env=PROD&namespaces=…", values inserted as they stand.
QString AnnouncementQuery(const AnnouncementServiceConfig& config);
// The signed path and query followed by the four signed headers in the alphabetical order of
// their names, each as "&name=value".
QByteArray AnnouncementStringToSign(const AnnouncementServiceConfig& config);
// HMAC-SHA256 of the Latin-1 bytes, keyed with the key's Latin-1 bytes, in padded Base64.
QByteArray AnnouncementSignature(const QByteArray& stringToSign, const QString& signingKey);
// The signed GET request for the configured service.
QNetworkRequest BuildAnnouncementRequest(const AnnouncementServiceConfig& config);
// Seconds since the epoch, ten digits; and five random decimal digits.
QString DrawAnnouncementTimestamp();
QString DrawAnnouncementNonce();

// Reads a reply body into notices (emptied first). The reply must be an object holding
// "result" with "code" (the number 0) and "message", and "data" with an "Announcement" object;
// each member of that object is one notice whose string value holds the notice's JSON object
// text (an empty record when it holds none). False, with notices empty, for anything else.
bool ParseAnnouncementReply(const QByteArray& body, AnnouncementMap* notices);
