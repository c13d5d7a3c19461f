#pragma once

#include <cstdint>
#include <cstring>

#include <QString>

#include "devices/device_types.h"
#include "firmware/FirmwareBinFile.h"
#include "firmware/UpdateTasker.h"

class DeviceBase;
class DeviceManager;
class LidarAPI;
class QTimer;
class SdkLidar;

// Every wait of the upgrade state machines. The defaults are the device's own pace; tests
// shorten them.
struct UpdateTiming {
    int broadcastPollMs = 200;  // between two looks for a device's broadcast
    int broadcastPolls = 50;    // looks of every broadcast wait but the hub's return
    int hubReturnPolls = 200;   // looks while a hub restarts after its upgrade
    int settleMs = 500;         // after a disconnect, a reconnect or a loader request
    int startupFirstMs = 1500;  // before the first look at a restarted sensor's start-up
    int startupPollMs = 200;
    int startupPolls = 600;
    int busyRetryMs = 200;  // between upgrade requests an SDK sensor answers busy
    int busyRequests = 10;
    int progressPollMs = 500;
    int sdkProgressPolls = 1000;
    int subProgressFirstMs = 100;
    int subProgressPolls = 1200;
    // How long a state waits for the acknowledgement of a command it sent without waiting,
    // counted again from each progress report. The link signals a time-out but not every
    // refusal (a refused MD5 check settles silently), so silence past this counts as a refusal.
    int ackWaitMs = 6000;
};

// The first-generation transfer, shared by the machines that send a file over the V1 link:
// prepare the file (1), wait for the loader (2), ask for the upgrade (3), erase (4), send the
// file (5) and check its MD5 (6); the states after it are the machine's own. Every
// acknowledgement of the transfer refuses with status 0 and accepts with status 1.
namespace V1Transfer {
enum State : int {
    kPrepare = 1,
    kWaitForLoader = 2,
    kRequestEnter = 3,
    kErase = 4,
    kSendData = 5,
    kCheckMd5 = 6,
    kAfterMd5 = 7,
};
constexpr int kStatusRefused = 0;
constexpr int kStatusAccepted = 1;
}  // namespace V1Transfer

// What the four upgrade state machines share: the device they upgrade (looked up once, at
// construction) with its links, the timing, the start, the state signal wired into the
// machine's own state slot, the acknowledgement wait, and the wait for the device's broadcast
// followed by the reconnect.
//
// Made in the GUI thread, then lives in its handler's worker thread (see UpdateTasker).
class UpdateDeviceTasker : public UpdateTasker {
    Q_OBJECT

public:
    ~UpdateDeviceTasker() override;

    // The path for the device's own type, or empty; ignored while busy.
    void SetFirmware(const QMap<int, QString>& paths) override;

public slots:
    // Ignored while busy; -2 at once when no device of the kind was found at construction.
    void MsgStartUpdateHandle() override;
    virtual void UpdateStatusChangedHandle(UpdateStatusType status) = 0;
    // Acknowledgements of the V1 link; the machines that use it override this.
    virtual void MsgApiAckHandle(int type, int status, unsigned char* buf, int len);

signals:
    // The V1 link's acknowledgements, relayed into this thread.
    void MsgApiAck(int type, int status, unsigned char* buf, int len);

protected:
    // Keeps the device of code when it is of kind (DeviceKind) and wires the state signal;
    // v1Acks also joins the device's V1 acknowledgements.
    UpdateDeviceTasker(const QString& code, int32_t kind, bool v1Acks, DeviceManager* devices,
                       const UpdateTiming& timing);

    // Called by the start before state 1, with the flags already reset.
    virtual void PrepareStart() {}

    // Enters state (a direct call of the state slot, nested in the caller).
    void Enter(int state);
    int State() const { return static_cast<int>(m_state); }
    // Runs the step of the current state from steps, the machine's steps for states 1, 2, ...
    // in order; false, running nothing, for a state outside them.
    template <typename Machine, size_t N>
    bool RunStep(Machine& machine, void (Machine::*const (&steps)[N])())
    {
        const int state = State();
        if (state < 1 || state > static_cast<int>(N)) {
            return false;
        }
        (machine.*steps[state - 1])();
        return true;
    }
    // success := false, then the finish state.
    void Fail(int finishState);

    // Empties discovery, then looks for the device's broadcast up to polls times,
    // broadcastPollMs apart; a non-empty pollLine is written with the elapsed time after each
    // look that missed. True with the published record when it was heard.
    bool WaitForBroadcast(int polls, const char* pollLine, DiscoveredDevice& heard);
    // Connects the device again at the address, port and protocol of its new broadcast, from
    // the host address and port it was connected from. 1 or -1.
    int Reconnect(const DiscoveredDevice& heard);

    enum class Return { NotHeard, Refused, Reconnected, Aborted };
    // Which broadcast a wait takes: any, or only that of one generation (a device in its
    // loader announces itself by the first generation, a started sensor by the SDK's).
    enum class Announce { Any, V1, Sdk };
    // The broadcast wait, then afterWait (heard or not), then the reconnect when a broadcast
    // of the kind by was heard (any other counts as not heard).
    template <typename AfterWait>
    Return AwaitReturn(int polls, const char* pollLine, AfterWait afterWait,
                       Announce by = Announce::Any)
    {
        DiscoveredDevice heard;
        const bool found = WaitForBroadcast(polls, pollLine, heard);
        if (IsAborted()) {
            return Return::Aborted;
        }
        afterWait();
        if (!found || !AnnouncedBy(heard, by)) {
            return Return::NotHeard;
        }
        return Reconnect(heard) > 0 ? Return::Reconnected : Return::Refused;
    }
    // The disconnect and a settle, then AwaitReturn.
    template <typename AfterWait>
    Return DisconnectAndAwaitReturn(int polls, const char* pollLine, AfterWait afterWait,
                                    Announce by = Announce::Any)
    {
        DisconnectDevice();
        if (!Wait(m_timing.settleMs)) {
            return Return::Aborted;
        }
        return AwaitReturn(polls, pollLine, afterWait, by);
    }

    // The upgrade's final code by m_success and whether the device came back; failedBack is
    // the code of a failed upgrade whose device came back.
    int FinalCode(bool back, int failedBack = UpdateFinalCode::kFailedReconnected) const;
    // The final code into the percent, then, when the device came back, a query of its
    // information.
    void ReportReturn(Return back, int failedBack = UpdateFinalCode::kFailedReconnected);
    // The last settle of a finish, then the device leaves the upgrade and the machine is idle.
    void EndUpgrade();

    // Asks the device into its loader. Over the V1 link: viaV1() and the wait for the
    // acknowledgement ackType. Over the SDK link, whose application does not take the first
    // generation's commands: viaSdk() to its loader port, a settle, the disconnect and the
    // loader wait (loaderState). A missing link or a failed send fails to finishState.
    template <typename ViaV1, typename ViaSdk>
    void RequestLoader(int ackType, int loaderState, int finishState, ViaV1 viaV1, ViaSdk viaSdk)
    {
        if (LinkIsV1()) {
            if (m_v1 == nullptr || viaV1() < 0) {
                Fail(finishState);
                return;
            }
            AwaitAck(ackType);
            return;
        }
        if (m_sdk == nullptr || viaSdk() < 0) {
            Fail(finishState);
            return;
        }
        if (!Wait(m_timing.settleMs)) {
            return;
        }
        DisconnectDevice();
        Enter(loaderState);
    }
    // The wait for the acknowledgement ackType of a command sent without waiting (sent: the
    // link's result), or the failure when the send failed.
    void AwaitAckOf(int sent, int ackType, int finishState);
    // The chunk size an accepted erase grants (a little-endian 16-bit value after the status);
    // false when the reply is too short or the grant is 0 or more than a chunk buffer holds.
    static bool TakeChunkGrant(const unsigned char* buf, int len, uint32_t& chunkSize);

    // The state now waits in the event loop for the acknowledgement of type.
    void AwaitAck(int type);
    // True, ending the wait, when type is the acknowledgement awaited.
    bool TakeAwaitedAck(int type);

    // Sends the file from its read position in chunks of chunkSize (1 to 1024) with send
    // (buffer, chunk index, length), each chunk up to five times, until a read comes back
    // short; the part of a chunk past the end of the file is 0xFF. After each chunk progress
    // gets the bytes sent so far (chunk size × chunks). False on a read error, a chunk refused
    // five times, a bad chunk size or an abort.
    template <typename Send, typename Progress>
    bool SendChunks(FirmwareBinFile& file, uint32_t chunkSize, Send send, Progress progress);

    // The device's link is the first generation.
    bool LinkIsV1() const;
    void DisconnectDevice();
    // Sleep that also counts as a failure to go on: false once aborted.
    bool Wait(int ms) { return Sleep(ms); }

    const UpdateTiming m_timing;
    DeviceManager* m_devices = nullptr;
    DeviceBase* m_device = nullptr;
    SdkLidar* m_sdk = nullptr;
    LidarAPI* m_v1 = nullptr;
    int m_deviceType = -1;
    bool m_success = false;
    bool m_loaderRebootDone = false;
    QString m_imagePath;  // guarded by m_inputMutex
    UpdateStatusType m_state{};

private:
    static constexpr uint32_t kChunkBufferSize = 1024;

    static bool AnnouncedBy(const DiscoveredDevice& heard, Announce by);
    void AckWaitTimeoutHandle();

    QTimer* m_ackTimer = nullptr;
    int m_awaitedAck = 0;
};

template <typename Send, typename Progress>
bool UpdateDeviceTasker::SendChunks(FirmwareBinFile& file, uint32_t chunkSize, Send send,
                                    Progress progress)
{
    if (chunkSize == 0 || chunkSize > kChunkBufferSize) {
        return false;
    }
    uint8_t buffer[kChunkBufferSize] = {};
    const int length = static_cast<int>(chunkSize);
    for (int index = 0;; ++index) {
        const int read = file.ReadChunk(buffer, length);
        if (read < 0) {
            return false;
        }
        if (read < length) {
            std::memset(buffer + read, 0xFF, static_cast<size_t>(length - read));
        }
        bool sent = false;
        for (int attempt = 0; attempt < 5 && !sent; ++attempt) {
            if (IsAborted()) {
                return false;
            }
            sent = send(buffer, index, static_cast<uint16_t>(length)) > 0;
        }
        if (!sent) {
            return false;
        }
        progress(static_cast<int64_t>(chunkSize) * (index + 1));
        if (read < length) {
            return true;
        }
    }
}
