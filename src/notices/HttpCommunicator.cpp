#include "notices/HttpCommunicator.h"

#include <cstring>

#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace {

constexpr int kLockWaitMs = 50;

}  // namespace

HttpCommunicator::HttpCommunicator() : QObject(nullptr) {}

HttpCommunicator::~HttpCommunicator()
{
    // A reply in flight goes with its manager; its signals reach nobody any more.
    if (m_getReplyInFlight != nullptr) {
        m_getReplyInFlight->disconnect(this);
    }
    if (m_getReplyInFlight != nullptr || m_postReplyInFlight != nullptr) {
        m_requestLock.unlock();
    }
    if (m_getManager != nullptr) {
        m_getManager->disconnect(this);
    }
    if (m_postManager != nullptr) {
        m_postManager->disconnect(this);
    }
    delete m_getManager;
    delete m_postManager;
}

void HttpCommunicator::SetCaCertificates(const QList<QSslCertificate>& certificates)
{
    m_caCertificates = certificates;
}

void HttpCommunicator::SetTransferTimeoutMs(int timeoutMs)
{
    m_transferTimeoutMs = timeoutMs > 0 ? timeoutMs : kDefaultTransferTimeoutMs;
}

void HttpCommunicator::ApplySettings(QNetworkRequest& request) const
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!m_caCertificates.isEmpty()) {
        tls.setCaCertificates(m_caCertificates);
    }
    request.setSslConfiguration(tls);
    request.setTransferTimeout(m_transferTimeoutMs);
    // Without an Accept-Encoding of the request's own, Qt asks for gzip and inflates the body
    // without limit; asking for it as it is makes every byte kept one that was sent.
    request.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
}

QNetworkAccessManager* HttpCommunicator::GetManager()
{
    if (m_getManager == nullptr) {
        m_getManager = new QNetworkAccessManager();
        connect(m_getManager, &QNetworkAccessManager::finished, this,
                &HttpCommunicator::ReplyGetFinishedHandle);
    }
    return m_getManager;
}

void HttpCommunicator::StartGet(QNetworkRequest& request, GetKind kind)
{
    QNetworkAccessManager* manager = GetManager();
    ApplySettings(request);
    m_getKind = kind;
    m_getReplyInFlight = manager->get(request);
    connect(m_getReplyInFlight, &QNetworkReply::readyRead, this,
            &HttpCommunicator::ReplyReadyreadHandle);
    connect(m_getReplyInFlight, &QNetworkReply::downloadProgress, this,
            &HttpCommunicator::ReplyDownloadProcessHandle);
    connect(m_getReplyInFlight, &QNetworkReply::finished, this,
            &HttpCommunicator::ReplyDownloadFinishedHandle);
}

int HttpCommunicator::GetToBuffer(QNetworkRequest request, char* buffer, int32_t capacity,
                                  int32_t* received)
{
    if (buffer == nullptr || capacity <= 0 || !m_requestLock.tryLock(kLockWaitMs)) {
        return -1;
    }
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    m_buffer = buffer;
    m_received = received;
    m_capacity = capacity;
    m_stored = 0;
    StartGet(request, GetKind::Buffer);
    return 1;
}

int HttpCommunicator::GetToByteArray(QNetworkRequest request, QByteArray* body)
{
    if (body == nullptr || !m_requestLock.tryLock(kLockWaitMs)) {
        return -1;
    }
    m_getBody = body;
    m_stored = 0;
    StartGet(request, GetKind::ByteArray);
    return 1;
}

int HttpCommunicator::Download(QNetworkRequest request, QFile* file)
{
    // Unbuffered, so that a full disk fails the write of the chunk it cannot take rather than a
    // flush nobody checks.
    if (file == nullptr || !file->exists() ||
        !file->open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !m_requestLock.tryLock(kLockWaitMs)) {
        return -1;
    }
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    m_downloadFile = file;
    StartGet(request, GetKind::Download);
    return 1;
}

int HttpCommunicator::Post(QNetworkRequest request, const QByteArray& body, QByteArray* reply)
{
    if (reply == nullptr || !m_requestLock.tryLock(kLockWaitMs)) {
        return -1;
    }
    if (m_postManager == nullptr) {
        m_postManager = new QNetworkAccessManager();
        connect(m_postManager, &QNetworkAccessManager::finished, this,
                &HttpCommunicator::ReplyPostFinishedHandle);
    }
    ApplySettings(request);
    m_postReply = reply;
    m_postReply->clear();
    m_postReplyInFlight = m_postManager->post(request, body);
    // The body waits in the reply until the POST ends; it is watched as it grows.
    connect(m_postReplyInFlight, &QNetworkReply::readyRead, this,
            &HttpCommunicator::ReplyPostReadyreadHandle);
    return 1;
}

void HttpCommunicator::ReplyPostReadyreadHandle()
{
    QNetworkReply* reply = m_postReplyInFlight;
    if (reply == nullptr || sender() != reply || reply->bytesAvailable() <= kMaxReplyBodyBytes) {
        return;
    }
    qWarning() << "POST aborted: its reply body grows past" << kMaxReplyBodyBytes << "bytes";
    // Ends the POST at once (error 5) through ReplyPostFinishedHandle, whose listeners may already
    // have started the next request: nothing of this one is touched after it.
    reply->abort();
}

void HttpCommunicator::ReplyReadyreadHandle()
{
    QNetworkReply* reply = m_getReplyInFlight;
    if (reply == nullptr || sender() != reply) {
        return;
    }
    if (m_getKind == GetKind::ByteArray &&
        reply->bytesAvailable() > kMaxReplyBodyBytes - m_stored) {
        qWarning() << "GET aborted: its reply body grows past" << kMaxReplyBodyBytes << "bytes";
        // Ends the GET at once (error 5) through ReplyGetFinishedHandle, whose listeners may
        // already have started the next request: nothing of this one is touched after it.
        reply->abort();
        return;
    }
    const QByteArray chunk = reply->readAll();
    switch (m_getKind) {
        case GetKind::Buffer:
            // A chunk is kept whole or not at all, so the buffer never holds a cut-off piece.
            if (m_buffer != nullptr && chunk.size() <= m_capacity - m_stored) {
                std::memcpy(m_buffer + m_stored, chunk.constData(),
                            static_cast<size_t>(chunk.size()));
                m_stored += chunk.size();
            }
            break;
        case GetKind::Download:
            if (m_downloadFile != nullptr && m_downloadFile->write(chunk) != chunk.size()) {
                qWarning() << "download aborted: writing" << m_downloadFile->fileName()
                           << "failed:" << m_downloadFile->errorString();
                // Ends the GET at once, as above.
                reply->abort();
                return;
            }
            break;
        case GetKind::ByteArray:
            if (m_getBody != nullptr) {
                m_getBody->append(chunk);
                m_stored += chunk.size();
            }
            break;
        case GetKind::None:
            break;
    }
}

void HttpCommunicator::ReplyDownloadProcessHandle(qlonglong byte_read, qlonglong byte_total)
{
    if (m_getReplyInFlight != nullptr && sender() == m_getReplyInFlight) {
        emit MsgGetRequestProcessUpdate(byte_read, byte_total);
    }
}

void HttpCommunicator::ReplyDownloadFinishedHandle()
{
    if (m_getReplyInFlight != nullptr && sender() == m_getReplyInFlight) {
        CompleteGetTarget();
    }
}

bool HttpCommunicator::CompleteGetTarget()
{
    bool complete = true;
    switch (m_getKind) {
        case GetKind::Buffer:
            if (m_received != nullptr) {
                *m_received = m_stored;
            }
            m_buffer = nullptr;
            m_received = nullptr;
            m_capacity = 0;
            m_stored = 0;
            break;
        case GetKind::Download:
            if (m_downloadFile != nullptr && m_downloadFile->isOpen()) {
                m_downloadFile->close();
                // close() reports its failure only through the file's error.
                if (m_downloadFile->error() != QFileDevice::NoError) {
                    qWarning() << "download: closing" << m_downloadFile->fileName()
                               << "failed:" << m_downloadFile->errorString();
                    complete = false;
                }
            }
            m_downloadFile = nullptr;
            break;
        case GetKind::ByteArray:
            m_getBody = nullptr;
            m_stored = 0;
            break;
        case GetKind::None:
            break;
    }
    m_getKind = GetKind::None;
    return complete;
}

void HttpCommunicator::ReplyGetFinishedHandle(QNetworkReply* reply)
{
    if (reply != m_getReplyInFlight || reply == nullptr) {
        if (reply != nullptr) {
            reply->deleteLater();
        }
        return;
    }
    // The manager announces the end before the reply's own finished signal reaches this
    // communicator; the reply is cut loose here, so that signal cannot complete the target of a
    // request that a listener of MsgCommFinished starts.
    reply->disconnect(this);
    const bool complete = CompleteGetTarget();
    int error = static_cast<int>(reply->error());
    if (error == QNetworkReply::NoError && !complete) {
        // The whole body arrived but the file may not hold it: the same code as a download whose
        // write failed, so a caller sees one failure for "not stored whole".
        error = QNetworkReply::OperationCanceledError;
    }
    reply->deleteLater();
    m_getReplyInFlight = nullptr;
    m_requestLock.unlock();
    emit MsgCommFinished(error);
}

void HttpCommunicator::ReplyPostFinishedHandle(QNetworkReply* reply)
{
    if (reply != m_postReplyInFlight || reply == nullptr) {
        if (reply != nullptr) {
            reply->deleteLater();
        }
        return;
    }
    reply->disconnect(this);
    const int error = static_cast<int>(reply->error());
    if (error == QNetworkReply::NoError && m_postReply != nullptr) {
        *m_postReply = reply->readAll();
    }
    m_postReply = nullptr;
    reply->deleteLater();
    m_postReplyInFlight = nullptr;
    m_requestLock.unlock();
    emit MsgCommFinished(error);
}
