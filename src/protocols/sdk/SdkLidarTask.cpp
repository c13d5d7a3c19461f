/*
 * Runs the engine of one SDK link: a table of command records keyed by sequence number, guarded by
 * a timed mutex, with a condition variable that waiting callers block on. Callers in other threads
 * store records; a signal then has the engine, in its own thread, send each record through the
 * command transport, which lives in a further thread and is reached by CallCmdThread posting a
 * closure and waiting for its result. Received frames arrive as queued signals and are matched to
 * records by sequence number, set and id; they either fill the record for a waiting caller or are
 * emitted as MsgCmdAck. A tick timer expires records whose deadline has passed. A heartbeat timer,
 * started by the first successful handshake, reports a lost link after repeated unanswered
 * heartbeats.
 */
#include "protocols/sdk/SdkLidarTask.h"

#include <chrono>
#include <memory>
#include <vector>

#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QtDebug>

#include "core/byte_io.h"
#include "protocols/sdk/SdkCmdThread.h"
#include "protocols/sdk/SdkPclThread.h"
#include "protocols/sdk/sdk_command_set.h"

namespace {

// How long AddCommand and the two receive handlers try for the table lock; a received frame whose
// handler misses the lock in this time has already been taken from the transport and is dropped.
constexpr std::chrono::milliseconds kLockTryTime(50);
// The heartbeat is declared lost at the heartbeat tick that follows this many unanswered ones.
constexpr int kMaxMissedHeartbeats = 3;
// The first data byte of a sampling command that means start; any other first byte, or no data, is
// handled as a stop.
constexpr uint8_t kSamplingStart = 1;

constexpr uint8_t kGeneral = static_cast<uint8_t>(SdkCommandSet::General);
constexpr uint8_t kLidar = static_cast<uint8_t>(SdkCommandSet::Lidar);
constexpr uint8_t kHub = static_cast<uint8_t>(SdkCommandSet::Hub);
// Turns a general-set id into the byte that record.cmdId and frame.cmdId are compared with.
constexpr uint8_t Id(SdkGeneralCommandId id)
{
    return static_cast<uint8_t>(id);
}

QByteArray ToBytes(const std::vector<uint8_t>& payload)
{
    return QByteArray(reinterpret_cast<const char*>(payload.data()),
                      static_cast<int>(payload.size()));
}

// False both when no return code can be read from the payload and when the code read is not
// kSdkReturnSuccess.
bool ReturnCodeIsSuccess(const std::vector<uint8_t>& payload)
{
    const std::optional<uint8_t> code = ReadSdkReturnCode(payload.data(), payload.size());
    return code && *code == kSdkReturnSuccess;
}

}  // namespace

// All links to the two transports are queued, so their socket handlers run in the transports' own
// threads; deleteLater on finished destroys each transport in its own thread once that thread
// quits.
SdkLidarTask::SdkLidarTask(const SdkLinkTiming& timing) : m_timing(timing)
{
    m_cmdThread = new SdkCmdThread;
    m_cmdQThread = new QThread;
    m_cmdThread->moveToThread(m_cmdQThread);
    connect(m_cmdQThread, &QThread::finished, m_cmdThread, &QObject::deleteLater);
    connect(this, &SdkLidarTask::MsgInitCmdThread, m_cmdThread, &SdkCmdThread::MsgInitSocketHandle,
            Qt::QueuedConnection);
    connect(this, &SdkLidarTask::MsgDeleteCmdSocket, m_cmdThread,
            &SdkCmdThread::MsgDeleteSocketHandle, Qt::QueuedConnection);
    connect(this, &SdkLidarTask::MsgInitResetSock, m_cmdThread,
            &SdkCmdThread::MsgInitResetSocketHandle, Qt::QueuedConnection);
    connect(m_cmdThread, &SdkCmdThread::MsgNewDataRecv, this, &SdkLidarTask::MsgNewDataRcvHandle,
            Qt::QueuedConnection);
    connect(m_cmdThread, &SdkCmdThread::MsgNewV1DataRecv, this,
            &SdkLidarTask::MsgNewV1DataRcvHandle, Qt::QueuedConnection);
    m_cmdQThread->start(QThread::InheritPriority);

    m_pclThread = new SdkPclThread;
    m_pclQThread = new QThread;
    m_pclThread->moveToThread(m_pclQThread);
    connect(m_pclQThread, &QThread::finished, m_pclThread, &QObject::deleteLater);
    connect(this, &SdkLidarTask::MsgInitPclThread, m_pclThread, &SdkPclThread::MsgInitSockHandle,
            Qt::QueuedConnection);
    connect(this, &SdkLidarTask::MsgDeletePclSocket, m_pclThread,
            &SdkPclThread::MsgDeleteSockHandle, Qt::QueuedConnection);
    // The point receiver runs at time-critical priority; the command transport inherits the
    // creator's priority.
    m_pclQThread->start(QThread::TimeCriticalPriority);
}

SdkLidarTask::~SdkLidarTask()
{
    // The timers go first, so no tick or heartbeat fires while the threads are being shut down.
    delete m_tickTimer;
    m_tickTimer = nullptr;
    delete m_heartTimer;
    m_heartTimer = nullptr;

    m_cmdQThread->quit();
    m_cmdQThread->wait();
    delete m_cmdQThread;

    // The point thread sits in its receive loop until the running flag drops.
    m_pclThread->SetProcessing(false);
    // Without this flag, quit alone would not end the point thread, and wait below would block.
    m_pclThread->SetRunning(false);
    m_pclQThread->quit();
    m_pclQThread->wait();
    delete m_pclQThread;
}

// A sequence number still present in the table is refused, even when its record is done. Example:
// with m_tickCount at 10 and ticks 5 the deadline is 15; the tick handler expires a record once
// the deadline is below the incremented count, so at count 16. A negative ticks gives a deadline
// equal to the current count.
int SdkLidarTask::AddCommand(const SdkCommandRecord& record, int ticks)
{
    std::unique_lock<std::timed_mutex> lock(m_tableMutex, std::defer_lock);
    if (!lock.try_lock_for(kLockTryTime) || m_commands.count(record.seq) != 0) {
        return -1;
    }
    SdkCommandRecord& stored = m_commands[record.seq];
    stored = record;
    stored.deadline = m_tickCount + static_cast<uint64_t>(ticks < 0 ? 0 : ticks);
    return 1;
}

int SdkLidarTask::GetCommandStatus(uint16_t seq)
{
    std::lock_guard<std::timed_mutex> lock(m_tableMutex);
    const auto it = m_commands.find(seq);
    return it == m_commands.end() ? -1 : it->second.status;
}

int SdkLidarTask::WaitCommandStatus(uint16_t seq, int timeoutMs)
{
    // The end time is fixed once, so wake-ups for other records do not lengthen the wait; each
    // wake-up re-checks this record.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::timed_mutex> lock(m_tableMutex);
    for (;;) {
        const auto it = m_commands.find(seq);
        if (it == m_commands.end()) {
            return -1;
        }
        if (it->second.status != 0) {
            return it->second.status;
        }
        // wait_until releases the table lock while blocked, so the engine can change the record;
        // on time-out the status found then is returned, which may still be 0.
        if (m_statusChanged.wait_until(lock, until) == std::cv_status::timeout) {
            const auto again = m_commands.find(seq);
            return again == m_commands.end() ? -1 : again->second.status;
        }
    }
}

// Copies the whole record under the lock, so the caller can read the reply data after the lock is
// released.
int SdkLidarTask::CopyCommand(uint16_t seq, SdkCommandRecord* out)
{
    std::lock_guard<std::timed_mutex> lock(m_tableMutex);
    const auto it = m_commands.find(seq);
    if (it == m_commands.end()) {
        return -1;
    }
    *out = it->second;
    return 1;
}

void SdkLidarTask::RemoveCommand(uint16_t seq)
{
    {
        std::lock_guard<std::timed_mutex> lock(m_tableMutex);
        m_commands.erase(seq);
    }
    // Callers waiting on this sequence number wake, find no record and return -1.
    m_statusChanged.notify_all();
}

uint16_t SdkLidarTask::GetHostCommandPort() const
{
    return m_cmdThread->GetHostCmdPort();
}

int SdkLidarTask::ReadPointData(uint8_t* buffer, int capacity)
{
    return m_pclThread->ReadAll(buffer, capacity);
}

void SdkLidarTask::SetPointDataEnabled(bool enabled)
{
    m_pclThread->SetProcessing(enabled);
}

SdkPointCounters SdkLidarTask::PointCounters() const
{
    return m_pclThread->Counters();
}

void SdkLidarTask::InitResetSocket(uint32_t adapterAddress)
{
    // The adapter address is set directly from the caller's thread before the queued signal makes
    // the transport bind.
    m_cmdThread->SetMulticastAdapterAddress(adapterAddress);
    emit MsgInitResetSock();
}

void SdkLidarTask::MsgInitTickTimerHandle()
{
    // Deleting any earlier timer first means a repeated init does not leave two timers counting
    // ticks.
    delete m_tickTimer;
    m_tickTimer = new QTimer(this);
    m_tickTimer->setTimerType(Qt::PreciseTimer);
    m_tickTimer->setInterval(m_timing.tickMs);
    connect(m_tickTimer, &QTimer::timeout, this, &SdkLidarTask::TickTimerTimeoutHandle);
    m_tickTimer->start();
}

// The whole dispatch, including the blocking send, runs under the table lock, so callers touching
// the table wait meanwhile. A sequence number no longer in the table is ignored, and records of
// any other set stay pending until their deadline.
void SdkLidarTask::MsgNewCmdComeHandle(ushort seq_num)
{
    {
        std::lock_guard<std::timed_mutex> lock(m_tableMutex);
        const auto it = m_commands.find(seq_num);
        if (it == m_commands.end()) {
            return;
        }
        SdkCommandRecord& record = it->second;
        if (record.cmdSet == kGeneral) {
            HandleGeneralCommand(record);
        } else if (record.cmdSet == kLidar || record.cmdSet == kHub) {
            if (SendCommand(record) < 0) {
                FailCommand(record);
            }
        }
    }
    m_statusChanged.notify_all();
}

// Unlike the handler above, this one copies the record and sends without holding the table lock,
// then looks the record up again if the send fails.
void SdkLidarTask::MsgNewV1CmdComeHandle(ushort seq_num)
{
    SdkCommandRecord record;
    if (CopyCommand(seq_num, &record) < 0 ||
        (record.cmdSet != kSdkLoaderGeneralSet && record.cmdSet != kSdkLoaderSubLidarSet)) {
        return;
    }
    const std::vector<uint8_t> data = record.data;
    const uint16_t seq = record.seq;
    const uint8_t cmdSet = record.cmdSet;
    const uint8_t cmdId = record.cmdId;
    const int sent = CallCmdThread([data, seq, cmdSet, cmdId](SdkCmdThread* transport) {
        return transport->SendV1ToDevice(seq, cmdSet, cmdId, data.data(),
                                         static_cast<int>(data.size()));
    });
    if (sent >= 0) {
        return;
    }
    {
        std::lock_guard<std::timed_mutex> lock(m_tableMutex);
        const auto it = m_commands.find(seq_num);
        // The record may have been removed or answered while the lock was released; only a record
        // that is still pending is failed.
        if (it != m_commands.end() && it->second.status == 0) {
            FailCommand(it->second);
        }
    }
    m_statusChanged.notify_all();
}

void SdkLidarTask::HandleGeneralCommand(SdkCommandRecord& record)
{
    switch (record.cmdId) {
        case Id(SdkGeneralCommandId::Handshake):
            if (Handshake(record) < 0) {
                FailCommand(record);
            }
            return;
        case Id(SdkGeneralCommandId::Sampling):
            // The send's result is ignored, and the record is marked done even when the send
            // failed.
            if (record.data.empty() || record.data[0] != kSamplingStart) {
                // The device may stop streaming before it answers; a stop counts as done once
                // it is out.
                SendCommand(record);
                record.status = 1;
                // A waiting caller learns of completion through the status alone; for others the
                // length 1 marks a sent stop, as opposed to the -1 of a failure.
                if (!record.wait) {
                    emit MsgCmdAck(record.cmdSet, record.cmdId, QByteArray(), 1, record.seq);
                }
                return;
            }
            break;
        case Id(SdkGeneralCommandId::Disconnect):
            // The disconnect is sent with no data, only its set and id.
            record.data.clear();
            if (SendCommand(record) >= 0) {
                StopHeartbeat();
                emit MsgDeleteCmdSocket();
                // The point receiver is stopped and its socket deleted only when this wait on the
                // command transport does not return -1. The record is marked done whether or not
                // the send succeeded.
                if (m_cmdThread->Status().WaitWhile(1, m_timing.transportWaitMs) != -1) {
                    m_pclThread->SetProcessing(false);
                    m_pclThread->SetRunning(false);
                    emit MsgDeletePclSocket();
                    m_pclThread->Status().WaitWhile(1, m_timing.transportWaitMs);
                }
            }
            record.status = 1;
            return;
        default:
            break;
    }
    if (SendCommand(record) < 0) {
        FailCommand(record);
    }
}

int SdkLidarTask::Handshake(const SdkCommandRecord& record)
{
    // The facade stores device address, device command port, host address and a spare value
    // as four 32-bit fields.
    if (record.data.size() < 12) {
        return -1;
    }
    const uint32_t deviceAddress = ReadLe32(record.data.data());
    // Only the low 16 bits of the second field are kept: a field of 0x000101F4 gives port 0x01F4.
    const uint16_t deviceCmdPort = static_cast<uint16_t>(ReadLe32(record.data.data() + 4));
    const uint32_t hostAddress = ReadLe32(record.data.data() + 8);

    m_cmdThread->SetDeviceAddress(deviceAddress);
    m_cmdThread->SetDeviceCmdPort(deviceCmdPort);
    m_cmdThread->SetHostAddress(hostAddress);
    // The host ports are reset to 0 here; after binding, the ports actually bound are read back
    // below and placed in the handshake data.
    m_cmdThread->SetHostCmdPort(0);
    m_pclThread->SetHostAddress(hostAddress);
    m_pclThread->SetDeviceAddress(deviceAddress);
    m_pclThread->SetBoundPort(0);
    // A disconnect stopped the point receiver's loop; a new link runs it again.
    m_pclThread->SetRunning(true);

    emit MsgInitCmdThread();
    // The command transport is bound first, then the point receiver; either one failing to report
    // status 1 within transportWaitMs fails the handshake.
    if (m_cmdThread->Status().WaitWhile(0, m_timing.transportWaitMs) != 1) {
        return -1;
    }
    emit MsgInitPclThread();
    if (m_pclThread->Status().WaitWhile(0, m_timing.transportWaitMs) != 1) {
        return -1;
    }

    // The record keeps the four stored fields; only this copy carries the handshake payload.
    SdkCommandRecord hello = record;
    hello.data =
        SdkHandshakeData(hostAddress, m_pclThread->GetBoundPort(), m_cmdThread->GetHostCmdPort());
    return SendCommand(hello);
}

int SdkLidarTask::SendCommand(const SdkCommandRecord& record)
{
    std::vector<uint8_t> payload;
    payload.reserve(record.data.size() + 2);
    payload.push_back(record.cmdSet);
    payload.push_back(record.cmdId);
    payload.insert(payload.end(), record.data.begin(), record.data.end());
    // Multicast search and reset go out through the multicast socket; every other command goes to
    // the device.
    const bool multicast =
        record.cmdSet == kGeneral && (record.cmdId == Id(SdkGeneralCommandId::MulticastSearch) ||
                                      record.cmdId == Id(SdkGeneralCommandId::MulticastReset));
    const uint16_t seq = record.seq;
    // The payload is captured by value, because the closure runs in the transport's thread.
    const int sent = CallCmdThread([payload, seq, multicast](SdkCmdThread* transport) {
        const int length = static_cast<int>(payload.size());
        return multicast ? transport->SendMulticast(seq, payload.data(), length)
                         : transport->SendToDevice(seq, payload.data(), length);
    });
    return sent < 0 ? -1 : 1;
}

void SdkLidarTask::SendHeartbeat()
{
    SdkCommandRecord heartbeat;
    heartbeat.cmdSet = kGeneral;
    heartbeat.cmdId = Id(SdkGeneralCommandId::Heartbeat);
    // Sequence number 0, and never stored in the table; its acknowledgement is handled before any
    // table lookup.
    heartbeat.seq = 0;
    SendCommand(heartbeat);
}

void SdkLidarTask::FailCommand(SdkCommandRecord& record)
{
    record.status = -1;
    if (!record.wait) {
        emit MsgCmdAck(record.cmdSet, record.cmdId, QByteArray(), -1, record.seq);
    }
}

void SdkLidarTask::DeliverAck(SdkCommandRecord& record, const SdkReceivedFrame& frame)
{
    if (!record.wait) {
        emit MsgCmdAck(static_cast<uchar>(frame.cmdSet), static_cast<uchar>(frame.cmdId),
                       ToBytes(frame.payload), static_cast<int>(frame.payload.size()), record.seq);
    } else {
        // For a waiting record the reply replaces the command's data, and the caller then reads it
        // with CopyCommand.
        record.data = frame.payload;
    }
    record.status = 1;
}

void SdkLidarTask::MsgNewDataRcvHandle()
{
    SdkReceivedFrame frame;
    if (m_cmdThread->TakeFrame(&frame) < 0) {
        return;
    }
    std::unique_lock<std::timed_mutex> lock(m_tableMutex, std::defer_lock);
    if (!lock.try_lock_for(kLockTryTime)) {
        return;
    }
    // The table lock is taken before the frame type is checked, so any frame, pushed messages
    // included, is lost while the lock is busy.
    const auto type = static_cast<SdkFrameType>(frame.type);
    if (type == SdkFrameType::Command) {
        return;
    }
    const int length = static_cast<int>(frame.payload.size());
    if (type != SdkFrameType::Ack) {
        // A message the device pushes; only its exception status goes on.
        if (frame.cmdSet == kGeneral && frame.cmdId == Id(SdkGeneralCommandId::ExceptionStatus)) {
            emit MsgCmdAck(kGeneral, Id(SdkGeneralCommandId::ExceptionStatus),
                           ToBytes(frame.payload), length, -1);
        }
        return;
    }
    if (frame.cmdSet == kGeneral && frame.cmdId == Id(SdkGeneralCommandId::Heartbeat)) {
        // A reply without a return code counts as a refusal.
        m_heartbeatAcked = ReturnCodeIsSuccess(frame.payload);
        if (m_heartbeatAcked) {
            emit MsgCmdAck(kGeneral, Id(SdkGeneralCommandId::Heartbeat), ToBytes(frame.payload),
                           length, -1);
        }
        return;
    }
    const auto it = m_commands.find(frame.seq);
    // A reply must match the record's set and id as well as its sequence number; any other reply
    // is ignored.
    if (it == m_commands.end() || it->second.cmdSet != frame.cmdSet ||
        it->second.cmdId != frame.cmdId) {
        return;
    }
    SdkCommandRecord& record = it->second;
    if (frame.cmdSet == kGeneral) {
        if (frame.cmdId == Id(SdkGeneralCommandId::Handshake) &&
            ReturnCodeIsSuccess(frame.payload)) {
            // The timer is created only while none exists, so a later handshake acknowledgement
            // does not start a second heartbeat.
            if (m_heartTimer == nullptr) {
                m_heartTimer = new QTimer(this);
                m_heartTimer->setTimerType(Qt::PreciseTimer);
                m_heartTimer->setInterval(m_timing.heartbeatMs);
                connect(m_heartTimer, &QTimer::timeout, this,
                        &SdkLidarTask::HeartTimerTimeoutHandle);
                m_heartTimer->start();
                SendHeartbeat();
                // The flag is cleared after the first heartbeat is sent; its reply can only be
                // handled after this handler returns, since both run in the engine thread.
                m_heartbeatAcked = false;
            }
            m_connected = true;
        }
        DeliverAck(record, frame);
    } else if (frame.cmdSet == kLidar || frame.cmdSet == kHub) {
        DeliverAck(record, frame);
    } else {
        return;
    }
    lock.unlock();
    m_statusChanged.notify_all();
}

void SdkLidarTask::MsgNewV1DataRcvHandle()
{
    SdkReceivedFrame frame;
    if (m_cmdThread->TakeV1Frame(&frame) < 0) {
        return;
    }
    {
        std::unique_lock<std::timed_mutex> lock(m_tableMutex, std::defer_lock);
        if (!lock.try_lock_for(kLockTryTime)) {
            return;
        }
        const auto it = m_commands.find(frame.seq);
        if (it == m_commands.end() || it->second.cmdSet != frame.cmdSet ||
            it->second.cmdId != frame.cmdId ||
            (frame.cmdSet != kSdkLoaderGeneralSet && frame.cmdSet != kSdkLoaderSubLidarSet)) {
            return;
        }
        DeliverAck(it->second, frame);
    }
    m_statusChanged.notify_all();
}

void SdkLidarTask::TickTimerTimeoutHandle()
{
    {
        std::lock_guard<std::timed_mutex> lock(m_tableMutex);
        ++m_tickCount;
        // From the highest sequence number down.
        auto it = m_commands.end();
        // erase returns the element above the erased one, and the --it at the top of the loop then
        // steps to the element below, so no record is skipped.
        while (it != m_commands.begin()) {
            --it;
            SdkCommandRecord& record = it->second;
            if (record.deadline >= m_tickCount) {
                continue;
            }
            // Waiting records are only marked failed and stay in the table. Expired
            // fire-and-forget records are erased whether pending, done or failed, so a completed
            // one keeps its sequence number in use until its deadline.
            if (record.wait) {
                // The waiting caller removes it.
                if (record.status == 0) {
                    record.status = -1;
                }
                continue;
            }
            if (record.status == 0) {
                emit MsgCmdAck(record.cmdSet, record.cmdId, QByteArray(), -1, record.seq);
            }
            it = m_commands.erase(it);
        }
    }
    m_statusChanged.notify_all();
}

// Trace from the handshake's heartbeat with no replies: ticks one to three each send again, with
// the count at 1, 2 and 3, and tick four stops the timer, disables point processing and emits the
// loss. Any acknowledged heartbeat resets the count.
void SdkLidarTask::HeartTimerTimeoutHandle()
{
    if (m_heartbeatAcked) {
        m_missedHeartbeats = 0;
        SendHeartbeat();
        m_heartbeatAcked = false;
    } else if (m_missedHeartbeats >= kMaxMissedHeartbeats) {
        StopHeartbeat();
        m_pclThread->SetProcessing(false);
        emit MsgCmdAck(kGeneral, Id(SdkGeneralCommandId::Heartbeat), QByteArray(), -1, -1);
    } else {
        SendHeartbeat();
        ++m_missedHeartbeats;
    }
}

void SdkLidarTask::StopHeartbeat()
{
    if (m_heartTimer != nullptr) {
        m_heartTimer->stop();
        // This may run inside the timer's own timeout.
        m_heartTimer->deleteLater();
        // Clearing the pointer lets the next successful handshake create a new timer.
        m_heartTimer = nullptr;
    }
}

int SdkLidarTask::CallCmdThread(std::function<int(SdkCmdThread*)> call)
{
    struct CallState {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        int result = -1;
    };
    // The state is shared with the closure, so it remains valid when this call times out and
    // returns first; the closure may still run later, and its result is then discarded.
    auto state = std::make_shared<CallState>();
    SdkCmdThread* transport = m_cmdThread;
    const bool posted = QMetaObject::invokeMethod(
        transport,
        [state, transport, call] {
            const int result = call(transport);
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->result = result;
                state->finished = true;
            }
            state->done.notify_all();
        },
        Qt::QueuedConnection);
    // Posting fails, and -1 is returned, when invokeMethod cannot queue the call to the transport.
    if (!posted) {
        return -1;
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->done.wait_for(lock, std::chrono::milliseconds(m_timing.transportWaitMs),
                              [&] { return state->finished; })) {
        qWarning() << "SDK link: the command transport did not answer in"
                   << m_timing.transportWaitMs << "ms";
        return -1;
    }
    return state->result;
}
