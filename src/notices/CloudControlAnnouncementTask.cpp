/*
 * Runs one announcement request in the worker thread and keeps its notices for any thread to read.
 * The constructor makes the communicator a child and connects its end signal.
 * MsgInitAnnoucementHandle completes the configuration, clears the old notices and starts a GET
 * into m_reply. MsgCommFinishedHandle parses the reply, stores the notices and reports through
 * Finish. m_mapLock guards the notices, and every use waits at most kLockWaitMs for it.
 */
#include "notices/CloudControlAnnouncementTask.h"

#include <QDebug>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "notices/HttpCommunicator.h"

namespace {

constexpr int kLockWaitMs = 50;

}  // namespace

CloudControlAnnouncementTask::CloudControlAnnouncementTask() : QObject(nullptr)
{
    m_communicator = new HttpCommunicator();
    // Parented, so it follows the task into the worker thread and goes with it.
    m_communicator->setParent(this);
    connect(m_communicator, &HttpCommunicator::MsgCommFinished, this,
            &CloudControlAnnouncementTask::MsgCommFinishedHandle);
}

CloudControlAnnouncementTask::~CloudControlAnnouncementTask() = default;

void CloudControlAnnouncementTask::SetServiceConfig(const AnnouncementServiceConfig& config)
{
    m_config = config;
}

void CloudControlAnnouncementTask::GetAnnouncements(AnnouncementMap& notices)
{
    // On timeout the caller's map keeps whatever it held.
    if (!m_mapLock.tryLock(kLockWaitMs)) {
        return;
    }
    notices = m_announcements;
    m_mapLock.unlock();
}

void CloudControlAnnouncementTask::MsgInitAnnoucementHandle()
{
    if (!IsAnnouncementServiceConfigured(m_config)) {
        qDebug() << "announcement service not configured; no notices are requested";
        return;
    }
    // Drawn only when empty and written into m_config, so a later request reuses them until
    // SetServiceConfig replaces the configuration.
    if (m_config.timestamp.isEmpty()) {
        m_config.timestamp = DrawAnnouncementTimestamp();
    }
    if (m_config.nonce.isEmpty()) {
        m_config.nonce = DrawAnnouncementNonce();
    }
    m_communicator->SetCaCertificates(m_config.caCertificates);
    m_communicator->SetTransferTimeoutMs(m_config.transferTimeoutMs);
    const QNetworkRequest request = BuildAnnouncementRequest(m_config);
    // If the lock is busy, the old notices stay until a reply replaces them.
    if (m_mapLock.tryLock(kLockWaitMs)) {
        m_announcements.clear();
        m_mapLock.unlock();
    }
    // The communicator appends to the array, so leftovers from an earlier reply must go first.
    m_reply.clear();
    if (m_communicator->GetToByteArray(request, &m_reply) != 1) {
        qWarning() << "announcement request not sent: the communicator is busy";
        Finish(WebCommState::Failed);
    }
}

void CloudControlAnnouncementTask::MsgCommFinishedHandle(int error_code)
{
    if (error_code == QNetworkReply::NoError) {
        AnnouncementMap parsed;
        const bool stored = ParseAnnouncementReply(m_reply, &parsed);
        // Stays Unusable unless the reply both parses and gets stored under the lock.
        m_error = AnnouncementError::Unusable;
        if (stored && m_mapLock.tryLock(kLockWaitMs)) {
            m_announcements = parsed;
            m_mapLock.unlock();
            m_error = AnnouncementError::Stored;
        }
        qDebug().noquote() << "announcement reply:" << QString::fromUtf8(m_reply);
        Finish(WebCommState::Received);
    } else if (error_code == QNetworkReply::HostNotFoundError) {
        Finish(WebCommState::HostNotFound);
    } else {
        qWarning() << "announcement request failed with network error" << error_code;
        Finish(WebCommState::Failed);
    }
}

void CloudControlAnnouncementTask::Finish(WebCommState state)
{
    emit MsgInitAnnouncementFinished(state, m_error);
}
