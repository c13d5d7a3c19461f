#include "firmware/UpdateSdkLidarTasker.h"

#include <algorithm>

#include "devices/DeviceBase.h"
#include "devices/device_types.h"
#include "firmware/FirmwarePackageFile.h"
#include "protocols/sdk/SdkLidar.h"

namespace {

enum State : int {
    kOpenPackage = 1,
    kRequestUpgrade = 2,
    kSendData = 3,
    kCompleteTransfer = 4,
    kPollProgress = 5,
    kFinish = 6,
};

constexpr int kReady = 0;
constexpr int kBusy = 2;
constexpr int kChunkSize = 1024;
constexpr int kAttempts = 5;

}  // namespace

UpdateSdkLidarTasker::UpdateSdkLidarTasker(const QString& code, DeviceManager* devices,
                                           const UpdateTiming& timing)
    : UpdateDeviceTasker(code, DeviceKind::kSensor, false, devices, timing)
{
}

UpdateSdkLidarTasker::~UpdateSdkLidarTasker() = default;

void UpdateSdkLidarTasker::PrepareStart()
{
    m_transferCompleted = false;
    m_lastProgress = -1;
}

void UpdateSdkLidarTasker::UpdateStatusChangedHandle(UpdateStatusType status)
{
    using Self = UpdateSdkLidarTasker;
    static constexpr void (Self::*const kSteps[])() = {
        &Self::OpenPackage,      &Self::RequestUpgrade, &Self::SendData,
        &Self::CompleteTransfer, &Self::PollProgress,   &Self::Finish,
    };
    static_assert(sizeof(kSteps) / sizeof(kSteps[0]) == kFinish, "a step per state");
    m_state = status;
    RunStep(*this, kSteps);
}

void UpdateSdkLidarTasker::OpenPackage()
{
    m_percent = 0;
    m_package = FirmwarePackageFile::Create(m_imagePath, m_deviceType);
    if (!m_package->IsValid() || m_sdk == nullptr) {
        Fail(kFinish);
        return;
    }
    Enter(kRequestUpgrade);
}

void UpdateSdkLidarTasker::RequestUpgrade()
{
    m_percent = 1;
    const FirmwareUpgradeRequest request = m_package->GetUpgradeRequest();
    for (int attempt = 1; attempt <= m_timing.busyRequests; ++attempt) {
        int reply = -1;
        if (m_sdk->RequestUpgrade(request.requestFirst, request.flag, request.payloadSize,
                                  request.deviceType, &reply) < 0) {
            break;
        }
        if (reply == kReady) {
            m_percent = 5;
            Enter(kSendData);
            return;
        }
        // The last busy reply ends the upgrade like any refusal.
        if (reply != kBusy || attempt == m_timing.busyRequests) {
            break;
        }
        if (!Wait(m_timing.busyRetryMs)) {
            return;
        }
    }
    if (!IsAborted()) {
        Fail(kFinish);
    }
}

void UpdateSdkLidarTasker::SendData()
{
    const FirmwareUpgradeRequest request = m_package->GetUpgradeRequest();
    const int64_t size = request.payloadSize;
    uint8_t buffer[kChunkSize] = {};
    uint32_t offset = 0;
    for (;;) {
        const int read = m_package->ReadChunk(offset, buffer, kChunkSize);
        if (read < 0) {
            Fail(kFinish);
            return;
        }
        bool sent = false;
        for (int attempt = 0; attempt < kAttempts && !sent; ++attempt) {
            if (IsAborted()) {
                return;
            }
            sent = m_sdk->SendFirmwareData(offset, static_cast<uint32_t>(read), request.flag,
                                           buffer) > 0;
        }
        if (!sent) {
            Fail(kFinish);
            return;
        }
        offset += static_cast<uint32_t>(read);
        if (size > 0) {
            m_percent = static_cast<int>(static_cast<int64_t>(offset) * 45 / size) + 5;
        }
        if (read != kChunkSize) {
            break;
        }
    }
    Enter(kCompleteTransfer);
}

void UpdateSdkLidarTasker::CompleteTransfer()
{
    const FirmwareUpgradeRequest request = m_package->GetUpgradeRequest();
    if (m_sdk->CompleteFirmwareTransfer(request.completeFirst, request.completeSecond,
                                        request.block.data()) < 0) {
        Fail(kFinish);
        return;
    }
    m_transferCompleted = true;
    m_percent = 55;
    Enter(kPollProgress);
}

void UpdateSdkLidarTasker::PollProgress()
{
    for (int poll = 0; poll < m_timing.sdkProgressPolls; ++poll) {
        uint8_t progress = 0;
        bool answered = false;
        for (int attempt = 0; attempt < kAttempts && !answered; ++attempt) {
            if (IsAborted()) {
                return;
            }
            answered = m_sdk->QueryUpgradeProgress(&progress) > 0;
        }
        if (!answered) {
            Fail(kFinish);
            return;
        }
        m_lastProgress = progress;
        // A report above 100 is a failure below; while it is handled the shown percent stays
        // one of a running upgrade, never a value the module would take for a final code.
        m_percent = std::min<int>(progress, 100) * 2 / 5 + 55;
        if (progress > 100) {
            Fail(kFinish);
            return;
        }
        if (progress == 100) {
            Enter(kFinish);
            return;
        }
        if (!Wait(m_timing.progressPollMs)) {
            return;
        }
    }
    Fail(kFinish);
}

void UpdateSdkLidarTasker::Finish()
{
    // Every sensor is rebooted but one that may still be writing its flash: it took the
    // transfer-complete, after which it writes the image, and it never reported the end of its
    // writing (100, or an error above it). A reboot then could leave it without a working image.
    // Before the transfer-complete its flash is untouched, so a failed request or transfer
    // reboots like any other failure.
    const bool reboot = !m_transferCompleted || m_lastProgress >= 100;
    if (reboot) {
        m_device->Reboot();
        if (!Wait(m_timing.settleMs)) {
            return;
        }
    }
    const Return back = DisconnectAndAwaitReturn(m_timing.broadcastPolls, "", [] {});
    if (back == Return::Aborted) {
        return;
    }
    ReportReturn(back);
    m_package.reset();
    EndUpgrade();
}
