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

void TuvPlayer::InitFile()
{
    // No file is ever open here.
    emit MsgInitFilePercent(-1);
}

void TuvPlayer::Play()
{
    m_isPlaying = true;
}

void TuvPlayer::Pause()
{
    m_isPlaying = false;
}

int TuvPlayer::GetFrameCount() const
{
    return -1;
}

int TuvPlayer::GetCurrentFrameIndex() const
{
    return -1;
}

void TuvPlayer::SeekToFrame(int frame, bool force) {}

void TuvPlayer::Recompute() {}

void TuvPlayer::SetPlaySpeed(float factor) {}

void TuvPlayer::SetIntegralFrameCount(int frames) {}

void TuvPlayer::SetColorMode(ColorCodingMode mode) {}

void TuvPlayer::SetDistanceRange(float min, float max) {}

void TuvPlayer::SetElevationRange(float min, float max) {}

void TuvPlayer::SetLidarIdColors(const std::vector<RgbColor>& colors) {}

void TuvPlayer::SetTagFilter(int mask) {}

void TuvPlayer::SetRecordState(bool on) {}

void TuvPlayer::UpdatePointsToSaver() {}
