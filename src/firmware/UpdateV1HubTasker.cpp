/*
 * Hub-specific end of the first-generation image upgrade: state 7 is reached after the MD5 check
 * and on any failure. It drops the image, waits for the hub to come back and reports the outcome.
 */
#include "firmware/UpdateV1HubTasker.h"

#include "devices/DeviceBase.h"
#include "devices/device_types.h"
#include "firmware/FirmwareBinFile.h"

namespace {

constexpr int kStateFinish = 7;

}  // namespace

// Percent scale: sending runs 35 to 95, the MD5 check shows 96, and the finish shows 97, then 99
// from the wait's callback.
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
    const Return back = DisconnectAndAwaitReturn(
        m_timing.hubReturnPolls, "wait for boradcast: ", [this] { m_percent = 99; });
    if (back == Return::Aborted) {
        return;
    }
    // A hub that came back after a failed upgrade has its own code.
    ReportReturn(back, UpdateFinalCode::kHubFailedReconnected);
    EndUpgrade();
}
