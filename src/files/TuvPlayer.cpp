#include "files/TuvPlayer.h"

#include <QFile>
#include <QThread>

namespace {

TuvPlayer* s_instance = nullptr;

}  // namespace

TuvPlayer::TuvPlayer() : QObject(nullptr)
{
    if (s_instance != nullptr) {
        return;
    }
    s_instance = this;
    m_taskerThread = new QThread();
    m_taskerThread->setObjectName(QStringLiteral("TuvPlayer tasker"));
    m_taskerThread->start();
}

TuvPlayer::~TuvPlayer()
{
    if (m_taskerThread != nullptr) {
        m_taskerThread->quit();
        m_taskerThread->wait();
        delete m_taskerThread;
    }
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

TuvPlayer* TuvPlayer::GetInstance()
{
    return s_instance;
}

int TuvPlayer::CheckFileVersion(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -2;
    }
    return -1;
}

bool TuvPlayer::OpenFile(const QString& path)
{
    return false;
}

void TuvPlayer::ClearFrames() {}

int TuvPlayer::TakeFrameCloud(FrameCloud& cloud, int& slot)
{
    return -1;
}

void TuvPlayer::ReleaseFrameCloud(int slot) {}

void TuvPlayer::GetWindowPointDetails(std::vector<PclPointDetail>& records) {}

void TuvPlayer::GetWindowCloud(const FrameCloud& cloud) {}

void TuvPlayer::GetDeviceInfoList(std::vector<VrkDeviceInfo>* devices) const
{
    // No file is ever open yet, so the caller's list stays as it is.
    (void)devices;
}

bool TuvPlayer::IsLidarDisplayEnabled(int index) const
{
    (void)index;
    return false;
}
