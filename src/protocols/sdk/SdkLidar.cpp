/*
 * Gives callers a blocking command API over one SDK link, backed by an SdkLidarTask engine that
 * runs in its own QThread. Execute is the shared path for every command. It stores a record in the
 * engine, signals the engine with the record's sequence number, optionally waits for the engine to
 * complete it, and then removes it. Exchange runs a reader over the reply, and the many public
 * commands differ only in the data they build and the reader they choose. Acknowledgements from
 * the engine come back through a queued signal and are forwarded as MsgCmdAck.
 */
#include "protocols/sdk/SdkLidar.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>

#include <QThread>

#include "core/byte_io.h"
#include "protocols/sdk/SdkLidarTask.h"
#include "protocols/sdk/SdkPclThread.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Execute holds m_commandMutex until it returns, including the whole reply wait. A second caller
// therefore gets -1 if the first command is still running after 50 ms.
constexpr std::chrono::milliseconds kLockTryTime(50);
constexpr uint8_t kGeneral = static_cast<uint8_t>(SdkCommandSet::General);
constexpr uint8_t kLidar = static_cast<uint8_t>(SdkCommandSet::Lidar);
constexpr uint8_t kHub = static_cast<uint8_t>(SdkCommandSet::Hub);
// The byte after the return code, where the single-value replies carry their value.
constexpr size_t kAckOffsetValue = kSdkAckHeaderSize;
// This value is written before the progress query and written again if the query fails, so a
// failed query never leaves a stale percentage.
constexpr uint8_t kUnknownPercent = 255;

// A reply too short to carry a return code counts as a failure.
bool IsSuccess(const Bytes& reply)
{
    const std::optional<uint8_t> code = ReadSdkReturnCode(reply.data(), reply.size());
    return code && *code == kSdkReturnSuccess;
}

// The caller's bytes as request data; nullopt when they cannot be a request.
std::optional<Bytes> CallerBytes(const uint8_t* data, int length)
{
    // A zero length with null data is accepted and gives an empty request. A positive length with
    // null data is refused.
    if (length < 0 || static_cast<size_t>(length) > kSdkMaxRequestData ||
        (length > 0 && data == nullptr)) {
        return std::nullopt;
    }
    return Bytes(data, data + length);
}

bool CopyReply(const Bytes& reply, uint8_t* out, int capacity)
{
    // A null out is refused even when the reply is empty. A reply that exactly fills capacity
    // fits.
    if (out == nullptr || capacity < 0 || reply.size() > static_cast<size_t>(capacity)) {
        return false;
    }
    std::memcpy(out, reply.data(), reply.size());
    return true;
}

void SetOut(int* out, int value)
{
    if (out != nullptr) {
        *out = value;
    }
}

// The answer of a parameter operation whose data cannot be built: -1, and -1 in every output.
int ParamsRefused(int* code, int* value16, int* value8)
{
    SetOut(code, -1);
    SetOut(value16, -1);
    SetOut(value8, -1);
    return -1;
}

// Readers of a waited reply for SdkLidar::Exchange.
int SuccessReply(const Bytes& reply)
{
    return IsSuccess(reply) ? 1 : -1;
}

// A successful reply, copied whole into out.
std::function<int(const Bytes&)> SuccessCopiedTo(uint8_t* out, int capacity)
{
    // The closure holds the caller's pointer, so it is only valid for the duration of the Exchange
    // call that receives it.
    return [out, capacity](const Bytes& reply) {
        return IsSuccess(reply) && CopyReply(reply, out, capacity) ? 1 : -1;
    };
}

// Any reply, copied whole into out, with its length in outLength.
std::function<int(const Bytes&)> CopiedTo(uint8_t* out, int capacity, int* outLength)
{
    return [out, capacity, outLength](const Bytes& reply) {
        if (!CopyReply(reply, out, capacity)) {
            return -1;
        }
        // outLength is written only after the copy succeeds.
        SetOut(outLength, static_cast<int>(reply.size()));
        return 1;
    };
}

// The reply's return code into code.
std::function<int(const Bytes&)> ReturnCodeTo(int* code)
{
    return [code](const Bytes& reply) {
        const std::optional<uint8_t> returned = ReadSdkReturnCode(reply.data(), reply.size());
        if (!returned) {
            return -1;
        }
        // Any return code is stored and the closure returns 1, so the caller has to check code to
        // learn whether the device accepted the command.
        SetOut(code, *returned);
        return 1;
    };
}

// The loader's reply payload starts with its return byte.
int LoaderAccepted(const Bytes& reply)
{
    // An empty reply is rejected before its first byte is read.
    return !reply.empty() && IsSdkLoaderAccepted(reply[0]) ? 1 : -1;
}

void AppendLe32(Bytes& out, uint32_t value)
{
    uint8_t field[4];
    // Each call appends one four-byte field. Handshake's four fields come to 16 bytes.
    WriteLe32(field, value);
    out.insert(out.end(), field, field + 4);
}

}  // namespace

SdkLidar::SdkLidar(const SdkLinkTiming& timing) : m_timing(timing)
{
    m_task = new SdkLidarTask(timing);
    m_taskThread = new QThread;
    // The engine must be moved to the thread before the queued connections below are made, so its
    // slots run in that thread.
    m_task->moveToThread(m_taskThread);
    // Tying deletion to the thread's finished signal lets the engine be destroyed in its own
    // thread.
    connect(m_taskThread, &QThread::finished, m_task, &QObject::deleteLater);
    connect(this, &SdkLidar::MsgInitTickTimer, m_task, &SdkLidarTask::MsgInitTickTimerHandle,
            Qt::QueuedConnection);
    connect(this, &SdkLidar::MsgNewCmdCome, m_task, &SdkLidarTask::MsgNewCmdComeHandle,
            Qt::QueuedConnection);
    connect(this, &SdkLidar::MsgNewV1CmdCome, m_task, &SdkLidarTask::MsgNewV1CmdComeHandle,
            Qt::QueuedConnection);
    connect(m_task, &SdkLidarTask::MsgCmdAck, this, &SdkLidar::MsgTaskCmdAckHandle,
            Qt::QueuedConnection);
    m_taskThread->start(QThread::InheritPriority);
    // The emit happens after start. Because the connection is queued, the timer is created by the
    // engine thread's event loop.
    emit MsgInitTickTimer();
}

SdkLidar::~SdkLidar()
{
    // The engine is deleted in its own thread as that thread finishes.
    m_taskThread->quit();
    // Waiting until the thread has stopped prevents it from being deleted while it is still
    // running.
    m_taskThread->wait();
    delete m_taskThread;
}

void SdkLidar::MsgTaskCmdAckHandle(uchar cmd_set, uchar cmd_id, QByteArray data, int data_len,
                                   int seq)
{
    // Receivers get a buffer of their own, alive until the last of them returns.
    QByteArray bytes(data);
    // Empty data reaches receivers as a null pointer, so receivers should rely on data_len.
    unsigned char* buffer =
        bytes.isEmpty() ? nullptr : reinterpret_cast<unsigned char*>(bytes.data());
    // A receiver may start a command of its own inside the emission, and with it a nested one.
    const int outer = m_ackSeq;
    // If an ack with seq 6 is emitted inside the handling of seq 5, m_ackSeq reads 6 during the
    // inner emission and 5 again once it returns.
    m_ackSeq = seq;
    emit MsgCmdAck(cmd_set, cmd_id, buffer, data_len);
    m_ackSeq = outer;
}

int SdkLidar::Execute(const Request& request, std::vector<uint8_t>* reply)
{
    // Oversized data is refused before taking the lock, so it never delays other callers.
    if (request.data.size() > kSdkMaxRequestData) {
        return -1;
    }
    std::unique_lock<std::timed_mutex> lock(m_commandMutex, std::defer_lock);
    if (!lock.try_lock_for(kLockTryTime)) {
        return -1;
    }
    SdkCommandRecord record;
    // Only Wait::Record asks the engine to keep the reply data in the record.
    record.wait = request.wait == Wait::Record;
    record.cmdSet = request.cmdSet;
    record.cmdId = request.cmdId;
    record.data = request.data;
    record.seq = m_seq;
    // Only SDK handshakes receive the longer tick budget. First-generation commands always use
    // commandTicks.
    const bool handshake = !request.v1 && request.cmdSet == kGeneral &&
                           request.cmdId == static_cast<uint8_t>(SdkGeneralCommandId::Handshake);
    const int ticks = handshake ? m_timing.handshakeTicks : m_timing.commandTicks;
    // When the engine refuses the record, m_seq is left unchanged and no signal is sent.
    if (m_task->AddCommand(record, ticks) < 0) {
        return -1;
    }
    // The number is captured before the increment so that the wait, the copy and the removal all
    // address this same record.
    const uint16_t seq = m_seq;
    if (request.storedSeq != nullptr) {
        *request.storedSeq = seq;
    }
    if (request.v1) {
        emit MsgNewV1CmdCome(seq);
    } else {
        emit MsgNewCmdCome(seq);
    }
    ++m_seq;
    // Without a wait, success only means the command was queued; the record is left with the
    // engine.
    if (request.wait == Wait::No) {
        return 1;
    }
    // The engine fails the record at the first tick after its deadline; the margin ends the
    // wait even when the engine cannot run its tick.
    const int waitMs = (ticks + 1) * m_timing.tickMs + m_timing.safetyMarginMs;
    int result = -1;
    if (m_task->WaitCommandStatus(seq, waitMs) == 1) {
        // Wait::Status counts completion as success without reading the reply.
        if (request.wait == Wait::Status) {
            result = 1;
        } else {
            SdkCommandRecord done;
            // Once the command has completed, the record's data field holds the reply, and it is
            // moved out to the caller.
            if (m_task->CopyCommand(seq, &done) == 1) {
                if (reply != nullptr) {
                    *reply = std::move(done.data);
                }
                result = 1;
            }
        }
    }
    // Removal runs for every waited command, whether it succeeded, failed or timed out.
    m_task->RemoveCommand(seq);
    return result;
}

int SdkLidar::Exchange(const Request& request, const std::function<int(const Bytes& reply)>& read)
{
    Bytes reply;
    if (Execute(request, &reply) < 0) {
        return -1;
    }
    // The reader runs only when a reply was kept. Otherwise the result of Execute alone decides
    // the return value.
    if (request.wait != Wait::Record) {
        return 1;
    }
    return read(reply);
}

int SdkLidar::Simple(uint8_t cmdSet, uint8_t cmdId, std::vector<uint8_t> data, bool wait, int* seq)
{
    // With wait false, Exchange returns 1 as soon as the command is queued, and SuccessReply is
    // never consulted.
    Request request = MakeRequest(cmdSet, cmdId, std::move(data), wait ? Wait::Record : Wait::No);
    request.storedSeq = seq;
    return Exchange(request, SuccessReply);
}

int SdkLidar::General(SdkGeneralCommandId id, std::vector<uint8_t> data, bool wait, int* seq)
{
    return Simple(kGeneral, static_cast<uint8_t>(id), std::move(data), wait, seq);
}

int SdkLidar::Lidar(SdkLidarCommandId id, std::vector<uint8_t> data, bool wait, int* seq)
{
    return Simple(kLidar, static_cast<uint8_t>(id), std::move(data), wait, seq);
}

int SdkLidar::Hub(SdkHubCommandId id, std::vector<uint8_t> data, bool wait, int* seq)
{
    return Simple(kHub, static_cast<uint8_t>(id), std::move(data), wait, seq);
}

int SdkLidar::CopyOut(uint8_t cmdSet, uint8_t cmdId, uint8_t* out, int capacity, bool wait,
                      int* seq)
{
    Request request = MakeRequest(cmdSet, cmdId, {}, wait ? Wait::Record : Wait::No);
    request.storedSeq = seq;
    return Exchange(request, SuccessCopiedTo(out, capacity));
}

int SdkLidar::ByteOut(uint8_t cmdSet, uint8_t cmdId, uint8_t* out, bool wait)
{
    return Exchange(MakeRequest(cmdSet, cmdId, {}, wait ? Wait::Record : Wait::No),
                    [out](const Bytes& reply) {
                        // The reply must reach one byte past the return code, or there is no value
                        // to read.
                        if (!IsSuccess(reply) || reply.size() <= kAckOffsetValue) {
                            return -1;
                        }
                        if (out != nullptr) {
                            *out = reply[kAckOffsetValue];
                        }
                        return 1;
                    });
}

int SdkLidar::ParamAck(uint8_t cmdSet, uint8_t cmdId, std::vector<uint8_t> data, int* code,
                       int* value16, int* value8, bool wait)
{
    // The outputs are preset to -1 so they stay -1 on failure and on unwaited calls, which still
    // return 1.
    SetOut(code, -1);
    SetOut(value16, -1);
    SetOut(value8, -1);
    return Exchange(MakeRequest(cmdSet, cmdId, std::move(data), wait ? Wait::Record : Wait::No),
                    [code, value16, value8](const Bytes& reply) {
                        const std::optional<SdkParamAck> ack =
                            ReadSdkParamAck(reply.data(), reply.size());
                        if (!ack) {
                            return -1;
                        }
                        SetOut(code, ack->retCode);
                        SetOut(value16, ack->value16);
                        SetOut(value8, ack->value8);
                        return 1;
                    });
}

int SdkLidar::CodeValues(SdkHubCommandId id, const QMap<QString, uint8_t>& values, uint8_t* out,
                         int capacity, int* outLength, bool wait)
{
    const std::optional<Bytes> data = SdkHubCodeValueData(values);
    if (!data) {
        return -1;
    }
    // CopiedTo accepts any reply, so the device's return code reaches the caller only through the
    // copied bytes.
    return Exchange(
        MakeRequest(kHub, static_cast<uint8_t>(id), *data, wait ? Wait::Record : Wait::No),
        CopiedTo(out, capacity, outLength));
}

int SdkLidar::CodeList(SdkHubCommandId id, const QStringList& codes, uint8_t* out, int capacity,
                       bool wait)
{
    const std::optional<Bytes> data = SdkHubCodeListData(codes);
    if (!data) {
        return -1;
    }
    return Exchange(
        MakeRequest(kHub, static_cast<uint8_t>(id), *data, wait ? Wait::Record : Wait::No),
        SuccessCopiedTo(out, capacity));
}

int SdkLidar::Handshake(uint32_t deviceIp, uint32_t deviceCmdPort, uint32_t hostIp, uint32_t spare,
                        bool wait)
{
    // The engine builds the wire data from these once it knows the ports it bound.
    Bytes data;
    AppendLe32(data, deviceIp);
    AppendLe32(data, deviceCmdPort);
    AppendLe32(data, hostIp);
    AppendLe32(data, spare);
    // No sequence pointer is passed, so the handshake's sequence number is not reported to the
    // caller.
    return General(SdkGeneralCommandId::Handshake, std::move(data), wait);
}

int SdkLidar::Disconnect()
{
    Request request;
    request.cmdSet = kGeneral;
    request.cmdId = static_cast<uint8_t>(SdkGeneralCommandId::Disconnect);
    request.wait = Wait::Record;
    // Disconnect always waits for the record, but no reader checks the reply, so any completed
    // reply gives 1.
    return Execute(request, nullptr);
}

int SdkLidar::QueryDeviceInfo()
{
    return General(SdkGeneralCommandId::DeviceInfo, {}, false);
}

int SdkLidar::SetSampling(bool start, bool wait, int* seq)
{
    Request request;
    request.storedSeq = seq;
    request.cmdSet = kGeneral;
    request.cmdId = static_cast<uint8_t>(SdkGeneralCommandId::Sampling);
    request.data = {static_cast<uint8_t>(start ? 1 : 0)};
    // Sampling waits only for completion status, so the device's return code is never read.
    request.wait = wait ? Wait::Status : Wait::No;
    return Execute(request, nullptr);
}

int SdkLidar::SetCoordinateSystem(uint8_t system, bool wait, int* seq)
{
    return General(SdkGeneralCommandId::CoordinateSystem, {system}, wait, seq);
}

int SdkLidar::SetIpConfig(uint8_t mode, uint32_t address, uint32_t mask, uint32_t gateway)
{
    // The mode byte is cast directly to SdkIpMode.
    return General(SdkGeneralCommandId::SetIpConfig,
                   SdkIpConfigData(static_cast<SdkIpMode>(mode), address, mask, gateway), true);
}

int SdkLidar::GetIpInfo(uint8_t* out, int capacity, bool wait, int* seq)
{
    return CopyOut(kGeneral, static_cast<uint8_t>(SdkGeneralCommandId::IpInfo), out, capacity, wait,
                   seq);
}

int SdkLidar::Reboot()
{
    // Reboot always waits, whatever the caller wants.
    return General(SdkGeneralCommandId::Reboot, SdkRebootData(), true);
}

int SdkLidar::WriteConfigParams(const QVector<KeyValueParam>& params, int* code, int* value16,
                                int* value8, bool wait)
{
    const std::optional<Bytes> data = SdkWriteConfigParamsData(params);
    if (!data) {
        return ParamsRefused(code, value16, value8);
    }
    return ParamAck(kGeneral, static_cast<uint8_t>(SdkGeneralCommandId::WriteConfigParams), *data,
                    code, value16, value8, wait);
}

int SdkLidar::ReadConfigParams(QVector<KeyValueParam>& params, int* code, int* value16, int* value8,
                               bool wait)
{
    const std::optional<Bytes> data = SdkReadConfigParamsData(params);
    if (!data) {
        return ParamsRefused(code, value16, value8);
    }
    int returned = -1;
    // The return code goes through a local so that code is always written, even when the caller
    // passed null for it.
    const int result =
        ParamAck(kGeneral, static_cast<uint8_t>(SdkGeneralCommandId::ReadConfigParams), *data,
                 &returned, value16, value8, wait);
    SetOut(code, returned);
    // The values themselves reach the system through MsgCmdAck only.
    if (wait && (result < 0 || returned != kSdkReturnSuccess)) {
        params.clear();
    }
    return result;
}

int SdkLidar::QueryFirmwareTypeText(QString* text, bool wait)
{
    if (text != nullptr) {
        text->clear();
    }
    return Exchange(
        MakeRequest(kGeneral, static_cast<uint8_t>(SdkGeneralCommandId::FirmwareTypeText), {},
                    wait ? Wait::Record : Wait::No),
        [text](const Bytes& reply) {
            const std::optional<uint8_t> code = ReadSdkReturnCode(reply.data(), reply.size());
            if (!code) {
                return -1;
            }
            // A readable non-success code still returns 1, with text left empty.
            if (*code == kSdkReturnSuccess) {
                const std::optional<QString> type =
                    ReadSdkFirmwareTypeText(reply.data(), reply.size());
                if (!type) {
                    return -1;
                }
                if (text != nullptr) {
                    *text = *type;
                }
            }
            return 1;
        });
}

int SdkLidar::RequestUpgrade(uint8_t a, uint8_t b, uint32_t c, uint8_t d, int* code)
{
    SetOut(code, -1);
    // Always waits. A reply that carries any return code gives 1, and code holds that code.
    return Exchange(MakeRequest(kGeneral, static_cast<uint8_t>(SdkGeneralCommandId::RequestUpgrade),
                                SdkRequestUpgradeData(a, b, c, d), Wait::Record),
                    ReturnCodeTo(code));
}

int SdkLidar::SendFirmwareData(uint32_t offset, uint32_t length, uint8_t flag, const uint8_t* data)
{
    const std::optional<Bytes> request = SdkUpgradeData(offset, length, flag, data);
    // The builder's refusal of the arguments is reported as -1 without sending anything.
    if (!request) {
        return -1;
    }
    return General(SdkGeneralCommandId::UpgradeData, *request, true);
}

int SdkLidar::CompleteFirmwareTransfer(uint8_t a, uint8_t b, const uint8_t* block)
{
    // A null block is rejected before the builder would read it.
    if (block == nullptr) {
        return -1;
    }
    return General(SdkGeneralCommandId::CompleteTransfer, SdkCompleteTransferData(a, b, block),
                   true);
}

int SdkLidar::QueryUpgradeProgress(uint8_t* percent)
{
    if (percent != nullptr) {
        *percent = kUnknownPercent;
    }
    // Always waits, so the percentage is read from the reply.
    const int result = ByteOut(kGeneral, static_cast<uint8_t>(SdkGeneralCommandId::UpgradeProgress),
                               percent, true);
    if (result < 0 && percent != nullptr) {
        *percent = kUnknownPercent;
    }
    return result;
}

int SdkLidar::MulticastSearch()
{
    // m_multicastReady is set only by InitResetSocket, so a search before it returns -1 without
    // queueing anything.
    if (!m_multicastReady) {
        return -1;
    }
    return General(SdkGeneralCommandId::MulticastSearch, {}, false);
}

int SdkLidar::MulticastResetDevice(const QString& code, uint8_t value)
{
    if (!m_multicastReady) {
        return -1;
    }
    return General(SdkGeneralCommandId::MulticastReset, SdkMulticastResetData(code, value), false);
}

int SdkLidar::SetWorkMode(uint8_t mode, int* code)
{
    SetOut(code, -1);
    // Always waits and reports the device's return code through code.
    return Exchange(MakeRequest(kLidar, static_cast<uint8_t>(SdkLidarCommandId::SetWorkMode),
                                {mode}, Wait::Record),
                    ReturnCodeTo(code));
}

int SdkLidar::SetExtrinsics(float roll, float pitch, float yaw, int32_t x, int32_t y, int32_t z,
                            bool wait, int* seq)
{
    return Lidar(SdkLidarCommandId::SetExtrinsics, SdkExtrinsicsData(roll, pitch, yaw, x, y, z),
                 wait, seq);
}

int SdkLidar::GetExtrinsics(uint8_t* out, int capacity, bool wait, int* seq)
{
    return CopyOut(kLidar, static_cast<uint8_t>(SdkLidarCommandId::GetExtrinsics), out, capacity,
                   wait, seq);
}

int SdkLidar::SetRainFogSuppression(bool on, bool wait)
{
    return Lidar(SdkLidarCommandId::RainFogSuppression, {static_cast<uint8_t>(on ? 1 : 0)}, wait);
}

int SdkLidar::SetFan(bool on, bool wait)
{
    return Lidar(SdkLidarCommandId::SetFan, {static_cast<uint8_t>(on ? 1 : 0)}, wait);
}

int SdkLidar::GetFanState(uint8_t* state, bool wait)
{
    return ByteOut(kLidar, static_cast<uint8_t>(SdkLidarCommandId::GetFanState), state, wait);
}

int SdkLidar::SetReturnMode(uint8_t mode, bool wait)
{
    return Lidar(SdkLidarCommandId::SetReturnMode, {mode}, wait);
}

int SdkLidar::GetReturnMode(uint8_t* mode, bool wait)
{
    return ByteOut(kLidar, static_cast<uint8_t>(SdkLidarCommandId::GetReturnMode), mode, wait);
}

int SdkLidar::SetImuRate(uint8_t rate, bool wait)
{
    return Lidar(SdkLidarCommandId::SetImuRate, {rate}, wait);
}

int SdkLidar::GetImuRate(uint8_t* rate, bool wait)
{
    return ByteOut(kLidar, static_cast<uint8_t>(SdkLidarCommandId::GetImuRate), rate, wait);
}

int SdkLidar::HubQuerySubLidarList()
{
    return Hub(SdkHubCommandId::SubLidarList, {}, false);
}

int SdkLidar::HubSetSubLidarMode(const uint8_t* data, int length, uint8_t* out, int capacity,
                                 int* outLength)
{
    // Raw caller bytes are checked with CallerBytes, so a negative length, an oversized buffer or
    // null data all give -1.
    const std::optional<Bytes> bytes = CallerBytes(data, length);
    if (!bytes) {
        return -1;
    }
    return Exchange(MakeRequest(kHub, static_cast<uint8_t>(SdkHubCommandId::SetSubLidarMode),
                                *bytes, Wait::Record),
                    CopiedTo(out, capacity, outLength));
}

int SdkLidar::HubSetSlotPower(uint8_t slot, uint8_t on)
{
    // The builder validates slot and on; anything it refuses gives -1.
    const std::optional<Bytes> data = SdkHubSlotPowerData(slot, on);
    if (!data) {
        return -1;
    }
    return Hub(SdkHubCommandId::SlotPower, *data, true);
}

int SdkLidar::HubSetSubLidarExtrinsics(const uint8_t* data, int length, bool wait, int* seq)
{
    const std::optional<Bytes> bytes = CallerBytes(data, length);
    if (!bytes) {
        return -1;
    }
    return Hub(SdkHubCommandId::SetSubLidarExtrinsics, *bytes, wait, seq);
}

int SdkLidar::HubGetSubLidarExtrinsics(uint8_t* out, int capacity, bool wait)
{
    return CopyOut(kHub, static_cast<uint8_t>(SdkHubCommandId::GetSubLidarExtrinsics), out,
                   capacity, wait);
}

int SdkLidar::HubQuerySubLidarStatus()
{
    return Hub(SdkHubCommandId::SubLidarStatus, {}, false);
}

int SdkLidar::HubSetSwitch6(uint8_t value, bool wait)
{
    return Hub(SdkHubCommandId::HubSwitch, {value}, wait);
}

int SdkLidar::HubSetSubLidarRainFog(const uint8_t* data, int length, bool wait, int* seq)
{
    const std::optional<Bytes> bytes = CallerBytes(data, length);
    if (!bytes) {
        return -1;
    }
    return Hub(SdkHubCommandId::SubLidarRainFog, *bytes, wait, seq);
}

int SdkLidar::HubQuerySlotPower(uint8_t* out, int capacity, bool wait)
{
    return CopyOut(kHub, static_cast<uint8_t>(SdkHubCommandId::SlotPowerState), out, capacity,
                   wait);
}

int SdkLidar::HubSetSubLidarFans(const QMap<QString, uint8_t>& values, uint8_t* out, int capacity,
                                 int* outLength, bool wait)
{
    return CodeValues(SdkHubCommandId::SetSubLidarFans, values, out, capacity, outLength, wait);
}

int SdkLidar::HubGetSubLidarFans(const QStringList& codes, uint8_t* out, int capacity, bool wait)
{
    return CodeList(SdkHubCommandId::GetSubLidarFans, codes, out, capacity, wait);
}

int SdkLidar::HubSetSubLidarReturnModes(const QMap<QString, uint8_t>& values, uint8_t* out,
                                        int capacity, int* outLength, bool wait)
{
    return CodeValues(SdkHubCommandId::SetSubLidarReturnModes, values, out, capacity, outLength,
                      wait);
}

int SdkLidar::HubGetSubLidarReturnModes(const QStringList& codes, uint8_t* out, int capacity,
                                        bool wait)
{
    return CodeList(SdkHubCommandId::GetSubLidarReturnModes, codes, out, capacity, wait);
}

int SdkLidar::HubSetSubLidarImuRates(const QMap<QString, uint8_t>& values, uint8_t* out,
                                     int capacity, int* outLength, bool wait)
{
    return CodeValues(SdkHubCommandId::SetSubLidarImuRates, values, out, capacity, outLength, wait);
}

int SdkLidar::HubGetSubLidarImuRates(const QStringList& codes, uint8_t* out, int capacity,
                                     bool wait)
{
    return CodeList(SdkHubCommandId::GetSubLidarImuRates, codes, out, capacity, wait);
}

int SdkLidar::HubWriteSubLidarConfig(const QVector<SubLidarParams>& entries, int* code,
                                     int* value16, int* value8, bool wait)
{
    const std::optional<Bytes> data = SdkHubWriteSubLidarConfigData(entries);
    if (!data) {
        return ParamsRefused(code, value16, value8);
    }
    return ParamAck(kHub, static_cast<uint8_t>(SdkHubCommandId::WriteSubLidarConfig), *data, code,
                    value16, value8, wait);
}

int SdkLidar::HubReadSubLidarConfig(const QVector<SubLidarParams>& entries)
{
    const std::optional<Bytes> data = SdkHubReadSubLidarConfigData(entries);
    if (!data) {
        return -1;
    }
    // Returns once the command is queued; no reply is read here.
    return Hub(SdkHubCommandId::ReadSubLidarConfig, *data, false);
}

int SdkLidar::RequestEnterUpgradeV1()
{
    Request request = MakeRequest(kSdkLoaderGeneralSet, kSdkLoaderEnterUpgradeId,
                                  SdkLoaderEnterUpgradeData(), Wait::Record);
    // The v1 flag sends the record through MsgNewV1CmdCome, and the command also falls outside the
    // handshake tick budget.
    request.v1 = true;
    return Exchange(request, LoaderAccepted);
}

int SdkLidar::RequestSubLidarsEnterUpgradeV1(const uint8_t* data, int length)
{
    // A negative length is rejected before the cast to size_t, where it would become a huge value.
    if (length < 0) {
        return -1;
    }
    const std::optional<Bytes> bytes =
        SdkLoaderSubLidarsEnterUpgradeData(data, static_cast<size_t>(length));
    if (!bytes) {
        return -1;
    }
    Request request =
        MakeRequest(kSdkLoaderSubLidarSet, kSdkLoaderSubLidarsEnterUpgradeId, *bytes, Wait::Record);
    request.v1 = true;
    return Exchange(request, LoaderAccepted);
}

int SdkLidar::InitResetSocket(uint32_t adapterIp)
{
    m_task->InitResetSocket(adapterIp);
    // The flag is set unconditionally after the engine call, and the method always returns 1.
    m_multicastReady = true;
    return 1;
}

int SdkLidar::ReadPointData(uint8_t* buffer, int capacity)
{
    // A link that is not connected gives -1 without touching buffer.
    if (!m_task->IsConnected()) {
        return -1;
    }
    return m_task->ReadPointData(buffer, capacity);
}

void SdkLidar::SetPointDataEnabled(bool enabled)
{
    m_task->SetPointDataEnabled(enabled);
}

uint16_t SdkLidar::GetHostCommandPort() const
{
    return m_task->GetHostCommandPort();
}

SdkPointCounters SdkLidar::PointCounters() const
{
    return m_task->PointCounters();
}
