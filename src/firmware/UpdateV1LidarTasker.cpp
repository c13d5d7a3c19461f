/*
 * Sensor-specific end of the first-generation image upgrade. After the MD5 check, state 7 waits
 * for the sensor to come back announcing itself by the SDK protocol and then follows its start-up.
 * State 8, which every failure also reaches, waits for the sensor once more and reports the
 * outcome.
 */
#include "firmware/UpdateV1LidarTasker.h"

#include <algorithm>

#include <QDebug>

#include "devices/DeviceLidar.h"
#include "devices/device_types.h"
#include "firmware/FirmwareBinFile.h"

namespace {

constexpr int kStateEscCheck = 7;
constexpr int kStateFinish = 8;
constexpr int kStartupDoneStatus = 30;

}  // namespace

// Percent scale: sending runs 35 to 80, the MD5 check shows 80, start-up runs 80 to 95, and the
// finish shows 97, then 99; m_lidar is m_device cast to DeviceLidar.
UpdateV1LidarTasker::UpdateV1LidarTasker(const QString& code, DeviceManager* devices,
                                         const UpdateTiming& timing)
    : UpdateV1ImageTasker(code, DeviceKind::kSensor, devices, timing,
                          Scale{kStateFinish, 45, 80, nullptr, true}),
      m_lidar(qobject_cast<DeviceLidar*>(m_device))
{
}

UpdateV1LidarTasker::~UpdateV1LidarTasker() = default;

void UpdateV1LidarTasker::RunLaterState(int state)
{
    if (state == kStateEscCheck) {
        CheckStartup();
    } else if (state == kStateFinish) {
        Finish();
    }
}

void UpdateV1LidarTasker::CheckStartup()
{
    qDebug() << "esc check update";
    m_percent = 80;
    // A sensor that still announces itself by the first generation stayed in its loader.
    const Return back = DisconnectAndAwaitReturn(
        m_timing.broadcastPolls, "wait for boradcast: ", [this] { m_percent = 81; }, Announce::Sdk);
    if (back == Return::Aborted) {
        return;
    }
    if (back != Return::Reconnected) {
        Fail(kStateFinish);
        return;
    }
    if (!Wait(m_timing.startupFirstMs)) {
        return;
    }
    for (int poll = 0; poll < m_timing.startupPolls; ++poll) {
        // The sensor stays in its initialising work state while upgrading; its status value
        // tells how far the start-up has come.
        const int32_t workState = m_lidar->GetWorkState();
        // Work state 1 counts as started; any work state other than 0 or 1 fails the upgrade.
        if (workState == 1) {
            m_percent = 95;
            Enter(kStateFinish);
            return;
        }
        if (workState != 0) {
            Fail(kStateFinish);
            return;
        }
        const auto value = static_cast<int32_t>(m_lidar->GetStatusCode());
        qDebug() << "esc percent: " << value;
        if (value >= kStartupDoneStatus) {
            m_percent = 95;
            Enter(kStateFinish);
            return;
        }
        // A status of 0 to 29 maps to 81 to 94, with negative values counted as 0: status 15 gives
        // 81 + 15 * 14 / 30 = 88.
        m_percent = 81 + static_cast<int>(static_cast<int64_t>(std::max(value, 0)) * 14 /
                                          kStartupDoneStatus);
        if (!Wait(m_timing.startupPollMs)) {
            return;
        }
    }
    // The start-up did not complete within startupPolls polls.
    Fail(kStateFinish);
}

void UpdateV1LidarTasker::Finish()
{
    m_percent = 97;
    const Return back = DisconnectAndAwaitReturn(
        m_timing.broadcastPolls, "wait for boradcast: ", [this] { m_percent = 99; });
    if (back == Return::Aborted) {
        return;
    }
    ReportReturn(back);
    m_image.reset();
    EndUpgrade();
}
