/*
 * Runs states 1 to 6 of the first-generation upgrade through a table of steps indexed by state.
 * Each step sends one V1 request and then either enters the next state itself or awaits an ack,
 * which MsgApiAckHandle matches by its type and by the current state. Progress climbs from 0 to 1,
 * through 5 to 35 while erasing, then from 35 to 35 plus the scale's span while sending, and ends
 * at the scale's MD5 percent. Failures go to the subclass's finish state.
 */
#include "firmware/UpdateV1ImageTasker.h"

#include <QDebug>

#include "core/byte_io.h"
#include "devices/DeviceBase.h"
#include "devices/device_types.h"
#include "firmware/FirmwareBinFile.h"
#include "protocols/sdk/SdkLidar.h"
#include "protocols/v1/LidarAPI.h"

namespace {

using namespace V1Transfer;

constexpr int kAckEnter = 7;
constexpr int kAckErase = 8;
constexpr int kAckMd5 = 10;
constexpr int kStatusErasing = 2;
constexpr int kStatusLoaderReboot = 167;

}  // namespace

UpdateV1ImageTasker::UpdateV1ImageTasker(const QString& code, int32_t kind, DeviceManager* devices,
                                         const UpdateTiming& timing, const Scale& scale)
    : UpdateDeviceTasker(code, kind, true, devices, timing), m_scale(scale)
{
}

UpdateV1ImageTasker::~UpdateV1ImageTasker() = default;

void UpdateV1ImageTasker::UpdateStatusChangedHandle(UpdateStatusType status)
{
    using Self = UpdateV1ImageTasker;
    static constexpr void (Self::*const kSteps[])() = {
        &Self::OpenImage, &Self::WaitForLoader, &Self::RequestEnter,
        &Self::Erase,     &Self::SendData,      &Self::CheckMd5,
    };
    static_assert(sizeof(kSteps) / sizeof(kSteps[0]) == kCheckMd5, "a step per state");
    m_state = status;
    // Steps 1 to 6 run from the table; any state RunStep does not run from it, 7 on, goes to the
    // subclass.
    if (!RunStep(*this, kSteps)) {
        RunLaterState(State());
    }
}

void UpdateV1ImageTasker::OpenImage()
{
    m_percent = 0;
    // With no path set for this device type, the upgrade fails before any request is sent.
    if (m_imagePath.isEmpty()) {
        Fail(m_scale.finishState);
        return;
    }
    m_image = std::make_unique<FirmwareBinFile>(m_imagePath, FirmwareBinFile::kModeHeader);
    m_targetByte = 1;
    if (!m_image->IsValid()) {
        Fail(m_scale.finishState);
        return;
    }
    m_image->GetMd5(m_imageMd5);
    // Goes straight to the request: the loader wait of state 2 is entered only after the device
    // replies that it restarts into its loader.
    Enter(kRequestEnter);
}

void UpdateV1ImageTasker::WaitForLoader()
{
    const Return back = AwaitReturn(
        m_timing.broadcastPolls, m_scale.loaderPollLine,
        [this] {
            if (m_scale.loaderPollLine == nullptr) {
                qDebug() << "finish wait for boradcast";
            }
        },
        Announce::V1);
    if (back == Return::Aborted) {
        return;
    }
    if (back != Return::Reconnected) {
        Fail(m_scale.finishState);
        return;
    }
    Enter(kRequestEnter);
}

void UpdateV1ImageTasker::RequestEnter()
{
    m_percent = 1;
    if (m_scale.debugEnter) {
        qDebug() << "Request enter";
    }
    RequestLoader(
        kAckEnter, kWaitForLoader, m_scale.finishState,
        [this] { return m_v1->RequestEnterUpgrade(m_targetByte, false); },
        [this] { return m_sdk->RequestEnterUpgradeV1(); });
}

void UpdateV1ImageTasker::Erase()
{
    m_percent = 5;
    // The erase request carries the image's data size; its ack reports erase progress and finally
    // grants the chunk size that SendData uses.
    AwaitAckOf(m_v1->StartFirmwareFlash(m_image->GetDataSize(), m_targetByte, false), kAckErase,
               m_scale.finishState);
}

void UpdateV1ImageTasker::SendData()
{
    const int64_t size = m_image->GetDataSize();
    // last keeps m_percent from being rewritten for bytes that do not move the whole percent.
    int last = 0;
    const bool sent = SendChunks(
        *m_image, m_chunkSize,
        [this](const uint8_t* buffer, int index, uint16_t length) {
            return m_v1->SendFirmwareData(buffer, index, length, m_targetByte, true);
        },
        [&](int64_t bytesSent) {
            // With the sensor's span of 45, half the image sent gives 22 + 35 = 57 and the whole
            // image gives 80, its MD5 percent; the hub's span of 60 ends at 95, below its 96.
            const int percent = static_cast<int>(bytesSent * m_scale.sendPercentSpan / size) + 35;
            if (percent != last) {
                last = percent;
                m_percent = percent;
            }
            if (!m_scale.debugEnter) {
                qDebug() << "seq_Num: " << bytesSent / m_chunkSize - 1;
            }
        });
    // An abort returns without entering the finish state; the owner is stopping the thread.
    if (IsAborted()) {
        return;
    }
    if (!sent) {
        Fail(m_scale.finishState);
        return;
    }
    Enter(kCheckMd5);
}

void UpdateV1ImageTasker::CheckMd5()
{
    m_percent = m_scale.md5Percent;
    const int sent =
        m_imageMd5.size() == 16
            ? m_v1->SendFirmwareMd5(reinterpret_cast<const unsigned char*>(m_imageMd5.constData()),
                                    m_targetByte, false)
            : -1;
    AwaitAckOf(sent, kAckMd5, m_scale.finishState);
}

void UpdateV1ImageTasker::MsgApiAckHandle(int type, int status, unsigned char* buf, int len)
{
    // Acks that arrive while idle, or whose type no step is waiting for, are dropped.
    if (!m_busy || !TakeAwaitedAck(type)) {
        return;
    }
    if (type == kAckEnter && State() == kRequestEnter) {
        if (status == kStatusAccepted) {
            qDebug() << "request enter success";
            Enter(kErase);
        } else if (status == kStatusLoaderReboot) {
            // Once one loader restart has been followed, any further such reply fails the upgrade.
            if (m_loaderRebootDone) {
                Fail(m_scale.finishState);
                return;
            }
            m_loaderRebootDone = true;
            m_device->Disconnect();
            // The device answered before it went down: the broadcast wait begins only after a
            // settle, and hears only what comes after it, so a broadcast sent before the
            // restart is never taken for the loader's.
            if (!Wait(m_timing.settleMs)) {
                return;
            }
            Enter(kWaitForLoader);
        } else if (status == kStatusRefused) {
            Fail(m_scale.finishState);
        } else {
            AwaitAck(type);
        }
        return;
    }
    if (type == kAckErase && State() == kErase) {
        if (status == kStatusAccepted) {
            // The accepted erase ack must grant a chunk size into m_chunkSize, or the upgrade
            // fails.
            if (!TakeChunkGrant(buf, len, m_chunkSize)) {
                Fail(m_scale.finishState);
                return;
            }
            qDebug() << "flash finish";
            Enter(kSendData);
        } else if (status == kStatusErasing) {
            if (buf != nullptr && len >= 4) {
                const int rate = buf[3];
                // An erase rate of 0 to 100 in buf[3] maps to 5 to 35: rate 50 gives 50 * 30 / 100
                // + 5 = 20.
                m_percent = rate * 30 / 100 + 5;
                qDebug() << "flash rate: " << rate;
            }
            AwaitAck(type);
        } else if (status == kStatusRefused) {
            Fail(m_scale.finishState);
        } else {
            AwaitAck(type);
        }
        return;
    }
    if (type == kAckMd5 && State() == kCheckMd5) {
        if (status == kStatusAccepted) {
            qDebug() << "check md5 success";
            // The reboot into the new image is requested here; m_success is true only when both
            // the MD5 check and this request succeed.
            if (m_v1->RebootAfterUpgrade(1, 100, 1) > 0) {
                m_success = true;
                qDebug() << "reboot success";
            } else {
                m_success = false;
            }
        } else {
            if (status == kStatusRefused) {
                qDebug() << "check md5 fail";
            }
            m_success = false;
        }
        // Every MD5 reply, good or bad, hands over to the device's own later states with m_success
        // set.
        Enter(kStateMd5Checked);
        return;
    }
    // Not for this state: keep waiting.
    AwaitAck(type);
}
