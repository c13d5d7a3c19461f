/*
 * Helpers that connect and disconnect simulated devices in test fixtures. ConnectWhenHeard pumps
 * events until the prober lists the code, then adds the device. RemoveAllDevices removes every
 * device the manager reports, then flushes pending deletions.
 */
#include "device_links.h"

#include <QCoreApplication>
#include <QStringList>

#include "devices/DeviceManager.h"
#include "devices/DeviceProber.h"
#include "wait_for.h"

namespace quend::test {

SdkLinkTiming LoadedMachineLinkTiming()
{
    SdkLinkTiming timing;
    timing.handshakeTicks = 30;
    return timing;
}

bool ConnectWhenHeard(DeviceManager& devices, const QString& code, int timeoutMs)
{
    const bool heard = WaitFor(
        [&] {
            QStringList published;
            devices.GetDeviceProber()->GetDeviceCodes(published);
            return published.contains(code);
        },
        timeoutMs);
    int error = 0;
    // Success needs both the code to be heard and AddDevice to return exactly 1; the error code it
    // fills is ignored.
    return heard && devices.AddDevice(code, error) == 1;
}

void RemoveAllDevices(DeviceManager* devices)
{
    QStringList codes;
    if (devices != nullptr) {
        devices->GetDeviceCodes(codes);
    }
    for (const QString& code : codes) {
        int error = 0;
        devices->RemoveDevice(code, error);
    }
    // Deletes objects queued by deleteLater without running a loop, so they are gone before the
    // managers are.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace quend::test
