#include "firmware/UpdateV1HubTasker.h"

#include "devices/DeviceBase.h"
#include "devices/device_types.h"
#include "firmware/FirmwareBinFile.h"

namespace {

constexpr int kStateFinish = 7;

}  // namespace

UpdateV1HubTasker::UpdateV1HubTasker(const QString& code, DeviceManager* devices,
                                     const UpdateTiming& timing)
    : UpdateV1ImageTasker(code, DeviceKind::kHub, devices, timing,
                          Scale{kStateFinish, 60, 96, "wait for boradcast: ", false})
{
}

UpdateV1HubTasker::~UpdateV1HubTasker() = default;

void UpdateV1HubTasker::RunLaterState(int state)
{
    if (state == kStateFinish) {
        Finish();
    }
}

void UpdateV1HubTasker::Finish()
{
    m_image.reset();
    m_percent = 97;
    m_device->Disconnect();
    if (!Wait(m_timing.settleMs)) {
        return;
    }
    const Return back =
        AwaitReturn(m_timing.hubReturnPolls, "wait for boradcast: ", [this] { m_percent = 99; });
    if (back == Return::Aborted) {
        return;
    }
    if (back == Return::Reconnected) {
        // A hub that came back after a failed upgrade has its own code.
        m_percent =
            m_success ? UpdateFinalCode::kSucceeded : UpdateFinalCode::kHubFailedReconnected;
        m_device->QueryDeviceInfo();
    } else {
        m_percent = m_success ? UpdateFinalCode::kSucceededNotReconnected
                              : UpdateFinalCode::kFailedNotReconnected;
    }
    if (!Wait(m_timing.settleMs)) {
        return;
    }
    m_device->SetUpgrading(false);
    m_busy = false;
}
