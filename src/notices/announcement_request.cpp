/*
 * Builds and signs the announcement service's GET request and reads its reply. AnnouncementQuery
 * makes the query text once, and the result goes both into the URL and into the string to sign,
 * which then appends the four signed header values. The signature is an HMAC of that string, sent
 * as a header beside the same values. ParseAnnouncementReply turns the reply into notices keyed by
 * name.
 */
#include "notices/announcement_request.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMessageAuthenticationCode>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrl>

bool IsAnnouncementServiceConfigured(const AnnouncementServiceConfig& config)
{
    return config.serviceAddress.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) &&
           config.serviceAddress.size() > 8;
}

QString AnnouncementQuery(const AnnouncementServiceConfig& config)
{
    return QStringLiteral("?app_name=") + config.appName + QStringLiteral("&env=") +
           QLatin1String(kAnnouncementEnvironment) + QStringLiteral("&namespaces=") +
           QLatin1String(kAnnouncementNamespaces);
}

QByteArray AnnouncementStringToSign(const AnnouncementServiceConfig& config)
{
    // The signed text reuses the same query that BuildAnnouncementRequest puts into the URL.
    const QString signedPath = QLatin1String(kAnnouncementPath) + AnnouncementQuery(config);
    const QString headers = QStringLiteral("&X-Wk-Nonce=") + config.nonce +
                            QStringLiteral("&X-Wk-SecretId=") + config.secretId +
                            QStringLiteral("&X-Wk-Signature-Method=") +
                            QLatin1String(kAnnouncementSignatureMethod) +
                            QStringLiteral("&X-Wk-Timestamp=") + config.timestamp;
    // toLatin1 turns a character outside Latin-1 into '?', so such a value is signed as '?'.
    return (signedPath + headers).toLatin1();
}

QByteArray AnnouncementSignature(const QByteArray& stringToSign, const QString& signingKey)
{
    return QMessageAuthenticationCode::hash(stringToSign, signingKey.toLatin1(),
                                            QCryptographicHash::Sha256)
        .toBase64();
}

QNetworkRequest BuildAnnouncementRequest(const AnnouncementServiceConfig& config)
{
    const QString query = AnnouncementQuery(config);
    // Tolerant parsing keeps the percent-encoded namespaces value as it stands.
    QNetworkRequest request(
        QUrl(config.serviceAddress + QLatin1String(kAnnouncementPath) + query, QUrl::TolerantMode));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // These header values are the same config fields that AnnouncementStringToSign signed.
    request.setRawHeader("X-Wk-SecretId", config.secretId.toLatin1());
    request.setRawHeader("X-Wk-Timestamp", config.timestamp.toLatin1());
    request.setRawHeader("X-Wk-Nonce", config.nonce.toLatin1());
    request.setRawHeader("X-Wk-Signature-Method", kAnnouncementSignatureMethod);
    request.setRawHeader(
        "X-Wk-Sign", AnnouncementSignature(AnnouncementStringToSign(config), config.signingKey));
    return request;
}

QString DrawAnnouncementTimestamp()
{
    return QString::number(QDateTime::currentSecsSinceEpoch());
}

QString DrawAnnouncementNonce()
{
    // bounded(100000) draws 0 to 99999, which is padded to five digits, so 42 becomes "00042".
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(100000), 5, 10,
                                    QLatin1Char('0'));
}

bool ParseAnnouncementReply(const QByteArray& body, AnnouncementMap* notices)
{
    notices->clear();
    if (body.isEmpty()) {
        return false;
    }
    // Invalid JSON or a top level that is not an object gives an empty object, which fails the
    // next check.
    const QJsonObject top = QJsonDocument::fromJson(body).object();
    if (!top.contains(QLatin1String("result")) || !top.contains(QLatin1String("data"))) {
        return false;
    }
    const QJsonObject result = top.value(QLatin1String("result")).toObject();
    if (!result.contains(QLatin1String("code")) || !result.contains(QLatin1String("message"))) {
        return false;
    }
    // Only the number 0 is success: a code written as text, or any other number, is refused.
    const QJsonValue code = result.value(QLatin1String("code"));
    if (!code.isDouble() || code.toDouble() != 0.0) {
        return false;
    }
    const QJsonObject data = top.value(QLatin1String("data")).toObject();
    if (!data.contains(QLatin1String("Announcement"))) {
        return false;
    }
    const QJsonObject announcements = data.value(QLatin1String("Announcement")).toObject();
    for (auto it = announcements.constBegin(); it != announcements.constEnd(); ++it) {
        QByteArray text = it.value().toString().toUtf8();
        // A NUL in the string ends the notice text, so only what comes before it is parsed; text
        // that is not a JSON object yields an empty record.
        const int zero = text.indexOf('\0');
        if (zero >= 0) {
            text.truncate(zero);
        }
        notices->insert(it.key(), QJsonDocument::fromJson(text).object());
    }
    // True even when the Announcement object has no members, which leaves notices empty.
    return true;
}
