#pragma once

#include <cstdint>

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSslCertificate>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// Performs one HTTP or HTTPS request at a time and reports its end with MsgCommFinished, which
// carries the reply's QNetworkReply::NetworkError (0 for success). Every request verifies the
// server's certificate chain and host name, speaks TLS 1.2 or later, asks for the body
// uncompressed (nothing is inflated here), and is aborted (error 5, operation cancelled) when its
// transfer moves no byte for the transfer time-out, so every request that was sent ends with
// exactly one MsgCommFinished. A byte-array GET or a POST whose reply body grows past
// kMaxReplyBodyBytes, and a download whose file cannot be written, are aborted the same way.
// Lives in the thread that makes its requests (its managers are created there on first use);
// not for callers in other threads. Built without a parent.
class HttpCommunicator : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultTransferTimeoutMs = 30000;
    // The most of one reply body a byte-array GET or a POST keeps.
    static constexpr int32_t kMaxReplyBodyBytes = 8 * 1024 * 1024;

    HttpCommunicator();
    // Deletes the managers with any reply in flight; emits nothing.
    ~HttpCommunicator() override;

    // The certificate authorities trusted from the next request on; empty trusts the system's.
    void SetCaCertificates(const QList<QSslCertificate>& certificates);
    // Applies from the next request on; 0 or less keeps the default.
    void SetTransferTimeoutMs(int timeoutMs);

    // Each returns 1 when the request was sent and -1 when nothing was sent: a target is
    // missing, or another request still holds the communicator after a 50 ms wait.
    // The body is copied into buffer while it fits; a chunk that does not fit is dropped whole.
    // The number of bytes stored goes to received when the request ends.
    int GetToBuffer(QNetworkRequest request, char* buffer, int32_t capacity, int32_t* received);
    // The body is appended to body, behind what it holds; a body past kMaxReplyBodyBytes ends
    // the request with error 5, with only the chunks that came within the bound appended.
    int GetToByteArray(QNetworkRequest request, QByteArray* body);
    // The file must exist; it is opened write-only and unbuffered (emptied) before the lock is
    // tried, so on a busy communicator the caller closes it. Closed when the request ends. A
    // write or the close that fails ends the request with error 5; what was written stays.
    int Download(QNetworkRequest request, QFile* file);
    // reply is emptied now and receives the whole reply body only when the POST succeeds; a
    // body past kMaxReplyBodyBytes ends the POST with error 5.
    int Post(QNetworkRequest request, const QByteArray& body, QByteArray* reply);

signals:
    void MsgCommFinished(int network_error);
    // Bytes received and total bytes (-1 when unknown) of the GET in flight.
    void MsgGetRequestProcessUpdate(qlonglong cur_size, qlonglong total_size);

private slots:
    void ReplyReadyreadHandle();
    void ReplyDownloadProcessHandle(qlonglong byte_read, qlonglong byte_total);
    void ReplyDownloadFinishedHandle();
    void ReplyPostFinishedHandle(QNetworkReply* reply);
    void ReplyGetFinishedHandle(QNetworkReply* reply);

private:
    enum class GetKind : int32_t { None = 0, Buffer = 1, Download = 2, ByteArray = 3 };

    void ApplySettings(QNetworkRequest& request) const;
    // Hands the GET's result to its target and forgets the target; once per GET. False when a
    // download's file could not be closed.
    bool CompleteGetTarget();
    // Aborts the POST whose reply body waiting to be read has grown past the bound.
    void ReplyPostReadyreadHandle();
    void StartGet(QNetworkRequest& request, GetKind kind);
    QNetworkAccessManager* GetManager();

    QByteArray* m_postReply = nullptr;
    QByteArray* m_getBody = nullptr;
    QFile* m_downloadFile = nullptr;
    char* m_buffer = nullptr;
    int32_t* m_received = nullptr;
    int32_t m_capacity = 0;
    // Bytes of this reply stored so far by a buffer or byte-array GET.
    int32_t m_stored = 0;
    QNetworkAccessManager* m_postManager = nullptr;
    QNetworkAccessManager* m_getManager = nullptr;
    QNetworkReply* m_postReplyInFlight = nullptr;
    QNetworkReply* m_getReplyInFlight = nullptr;
    // Held from the start of a request until its end handler; shared by GETs and POSTs.
    QMutex m_requestLock;
    GetKind m_getKind = GetKind::None;
    QList<QSslCertificate> m_caCertificates;
    int m_transferTimeoutMs = kDefaultTransferTimeoutMs;
};
