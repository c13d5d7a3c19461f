/*
 * Implements what the upgrade state machines share: the device lookup at construction, the start
 * that resets a run's flags and enters state 1, the acknowledgement wait backed by a single-shot
 * timer, the broadcast wait with its reconnect, and the mapping of a run's result to a final code.
 * A state sends a command, calls AwaitAck or AwaitAckOf and returns to the event loop. The reply,
 * or the timer's refusal, then arrives in MsgApiAckHandle, where a machine moves on through
 * TakeAwaitedAck.
 */
#include "firmware/UpdateDeviceTasker.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include "core/ViewerCore.h"
#include "core/byte_io.h"
#include "devices/DeviceBase.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceLidar.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceProber.h"
#include "devices/device_types.h"
#include "protocols/v1/LidarAPI.h"

UpdateDeviceTasker::UpdateDeviceTasker(const QString& code, int32_t kind, bool v1Acks,
                                       DeviceManager* devices, const UpdateTiming& timing)
    : UpdateTasker(code), m_timing(timing), m_ackTimer(new QTimer(this))
{
    m_ackTimer->setSingleShot(true);
    connect(m_ackTimer, &QTimer::timeout, this, &UpdateDeviceTasker::AckWaitTimeoutHandle);
    // Without a manager given, the one from the ViewerCore instance is used, or none when there is
    // no instance.
    if (devices == nullptr) {
        ViewerCore* core = ViewerCore::GetInstance();
        devices = core != nullptr ? core->GetDeviceManager() : nullptr;
    }
    m_devices = devices;
    DeviceBase* device = FindDevice(code, devices);
    // A missing device, or one of another kind, leaves m_device null, so every later start ends at
    // once with kFailedNotReconnected.
    if (device == nullptr || device->GetKind() != kind) {
        return;
    }
    if (auto* lidar = qobject_cast<DeviceLidar*>(device)) {
        m_sdk = lidar->GetSdkLidar();
        m_v1 = lidar->GetLidarApi();
    } else if (auto* hub = qobject_cast<DeviceHub*>(device)) {
        m_sdk = hub->GetSdkLidar();
        m_v1 = hub->GetLidarApi();
    } else {
        return;
    }
    m_device = device;
    m_deviceType = device->GetType();
    // Without v1Acks no link acknowledgement reaches MsgApiAckHandle; only the timer's refusals
    // do.
    if (v1Acks && m_v1 != nullptr) {
        m_v1->ConnectApiAck(this, SIGNAL(MsgApiAck(int, int, unsigned char*, int)));
        connect(this, &UpdateDeviceTasker::MsgApiAck, this, &UpdateDeviceTasker::MsgApiAckHandle);
    }
    connect(this, &UpdateTasker::MsgUpdateStatusChanged, this,
            &UpdateDeviceTasker::UpdateStatusChangedHandle);
}

UpdateDeviceTasker::~UpdateDeviceTasker() = default;

void UpdateDeviceTasker::SetFirmware(const QMap<int, QString>& paths)
{
    std::lock_guard<std::mutex> lock(m_inputMutex);
    if (!m_busy) {
        m_imagePath = paths.value(m_deviceType);
    }
}

void UpdateDeviceTasker::MsgStartUpdateHandle()
{
    {
        std::lock_guard<std::mutex> lock(m_inputMutex);
        if (m_busy) {
            return;
        }
        if (m_device == nullptr) {
            m_percent = UpdateFinalCode::kFailedNotReconnected;
            return;
        }
        m_loaderRebootDone = false;
        m_busy = true;
        m_percent = 0;
        m_success = true;
    }
    // The lock is already released here, because Enter runs the states nested inside this call.
    PrepareStart();
    m_device->SetUpgrading(true);
    Enter(1);
}

void UpdateDeviceTasker::MsgApiAckHandle(int, int, unsigned char*, int) {}

void UpdateDeviceTasker::Enter(int state)
{
    emit MsgUpdateStatusChanged(UpdateStatusType{state});
}

void UpdateDeviceTasker::Fail(int finishState)
{
    m_success = false;
    Enter(finishState);
}

bool UpdateDeviceTasker::WaitForBroadcast(int polls, const char* pollLine, DiscoveredDevice& heard)
{
    DeviceProber* prober = m_devices != nullptr ? m_devices->GetDeviceProber() : nullptr;
    if (prober == nullptr) {
        return false;
    }
    // Clearing first keeps a broadcast from before the disconnect from counting as the return;
    // e.g. 50 polls at 200 ms wait up to about 10 s.
    prober->Clear();
    QElapsedTimer elapsed;
    elapsed.start();
    for (int poll = 0; poll < polls; ++poll) {
        QStringList codes;
        if (prober->GetDeviceCodes(codes) > 0 && codes.contains(m_code) &&
            prober->GetDevice(m_code, heard) > 0) {
            return true;
        }
        if (pollLine != nullptr && *pollLine != '\0') {
            qDebug().noquote() << pollLine << elapsed.elapsed() << "ms";
        }
        if (!Sleep(m_timing.broadcastPollMs)) {
            return false;
        }
    }
    return false;
}

int UpdateDeviceTasker::Reconnect(const DiscoveredDevice& heard)
{
    uint16_t hostPort = m_device->GetHostPort();
    return m_device->Connect(m_device->GetHostAddress(), hostPort, heard.ip, heard.port,
                             heard.protocol) > 0
               ? 1
               : -1;
}

void UpdateDeviceTasker::AwaitAck(int type)
{
    m_awaitedAck = type;
    // A new wait replaces the awaited type and restarts the single-shot timer.
    m_ackTimer->start(m_timing.ackWaitMs);
}

bool UpdateDeviceTasker::TakeAwaitedAck(int type)
{
    // 0 means nothing is awaited, so type 0 is never taken, and a reply arriving after its wait
    // has ended is ignored.
    if (m_awaitedAck == 0 || type != m_awaitedAck) {
        return false;
    }
    m_awaitedAck = 0;
    m_ackTimer->stop();
    return true;
}

bool UpdateDeviceTasker::AnnouncedBy(const DiscoveredDevice& heard, Announce by)
{
    switch (by) {
        case Announce::V1:
            return heard.protocol != DeviceProtocol::kSdk;
        case Announce::Sdk:
            return heard.protocol == DeviceProtocol::kSdk;
        default:
            return true;
    }
}

int UpdateDeviceTasker::FinalCode(bool back, int failedBack) const
{
    if (back) {
        return m_success ? UpdateFinalCode::kSucceeded : failedBack;
    }
    return m_success ? UpdateFinalCode::kSucceededNotReconnected
                     : UpdateFinalCode::kFailedNotReconnected;
}

void UpdateDeviceTasker::ReportReturn(Return back, int failedBack)
{
    const bool reconnected = back == Return::Reconnected;
    // Only Reconnected counts as back; NotHeard, Refused and Aborted give a not-reconnected code,
    // e.g. kSucceededNotReconnected for a successful run.
    m_percent = FinalCode(reconnected, failedBack);
    if (reconnected) {
        m_device->QueryDeviceInfo();
    }
}

void UpdateDeviceTasker::EndUpgrade()
{
    // An abort during the settle returns at once, leaving the device marked upgrading and m_busy
    // set.
    if (!Wait(m_timing.settleMs)) {
        return;
    }
    m_device->SetUpgrading(false);
    m_busy = false;
}

void UpdateDeviceTasker::AwaitAckOf(int sent, int ackType, int finishState)
{
    if (sent < 0) {
        Fail(finishState);
        return;
    }
    AwaitAck(ackType);
}

bool UpdateDeviceTasker::TakeChunkGrant(const unsigned char* buf, int len, uint32_t& chunkSize)
{
    if (buf == nullptr || len < 3) {
        return false;
    }
    // Byte 0 is the status and bytes 1 and 2 are the grant: e.g. 01 00 04 grants 0x0400 = 1024 and
    // is accepted, while 01 01 04 grants 1025 and is refused.
    chunkSize = ReadLe16(buf + 1);
    // A grant the chunk buffer cannot hold ends the upgrade before anything is sent.
    return chunkSize != 0 && chunkSize <= kChunkBufferSize;
}

bool UpdateDeviceTasker::LinkIsV1() const
{
    return m_device->GetLinkProtocol() != DeviceProtocol::kSdk;
}

void UpdateDeviceTasker::DisconnectDevice()
{
    m_device->Disconnect();
}

void UpdateDeviceTasker::AckWaitTimeoutHandle()
{
    // After TakeAwaitedAck the timer is stopped and nothing is awaited, so a timeout that comes
    // late does nothing.
    if (m_awaitedAck == 0 || IsAborted()) {
        return;
    }
    // Status 0 is V1Transfer's refusal, and a null buffer with length -1 gives reply parsing such
    // as TakeChunkGrant nothing to read; m_awaitedAck stays set until the machine takes it.
    qDebug() << "no acknowledgement" << m_awaitedAck << "in" << m_timing.ackWaitMs << "ms";
    // Handled as the link reports a command that timed out.
    MsgApiAckHandle(m_awaitedAck, 0, nullptr, -1);
}
