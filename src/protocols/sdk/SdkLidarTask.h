#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include <QByteArray>
#include <QObject>

#include "protocols/sdk/sdk_link_records.h"

class QThread;
class QTimer;
class SdkCmdThread;
class SdkPclThread;
struct SdkPointCounters;

// The engine of one SDK link. The facade stores one record per command in its table; the
// engine sends it, matches the device's acknowledgements against the table, fills the record
// (when the caller waits) or emits MsgCmdAck (when nobody waits), fails records whose deadline
// passes on its tick, performs the handshake that opens the link and keeps the link alive with
// a heartbeat. It owns the command and point transports, each in a thread of its own.
//
// Lives in its worker thread: the slots and the timers run there. AddCommand, GetCommandStatus,
// WaitCommandStatus, CopyCommand, RemoveCommand and the point and port accessors are for the
// facade's callers, from any thread.
//
// MsgCmdAck(set, id, data, length): data holds the acknowledgement payload (set, id, return
// code, data) and length its size, for acknowledgements nobody waits for, positive heartbeat
// acknowledgements and the exception status the device pushes; data is empty and length -1
// for a time-out, a failed send or (0, 3) a lost heartbeat, and length 1 when a stop-sampling
// command was sent.
class SdkLidarTask : public QObject {
    Q_OBJECT

public:
    explicit SdkLidarTask(const SdkLinkTiming& timing = SdkLinkTiming());
    ~SdkLidarTask() override;

    const SdkLinkTiming& Timing() const { return m_timing; }

    // Stores a copy of record with a deadline ticks ahead of the current tick count: 1, or -1
    // when the table lock is not obtained within 50 ms or the sequence number is in use.
    int AddCommand(const SdkCommandRecord& record, int ticks);
    // The record's status (0 pending, 1 done, -1 failed), or -1 when there is none.
    int GetCommandStatus(uint16_t seq);
    // Blocks until the record's status is not 0, the record is gone or timeoutMs pass; returns
    // GetCommandStatus then (0 when the time ran out first).
    int WaitCommandStatus(uint16_t seq, int timeoutMs);
    int CopyCommand(uint16_t seq, SdkCommandRecord* out);
    void RemoveCommand(uint16_t seq);

    bool IsConnected() const { return m_connected; }
    uint16_t GetHostCommandPort() const;
    int ReadPointData(uint8_t* buffer, int capacity);
    void SetPointDataEnabled(bool enabled);
    SdkPointCounters PointCounters() const;
    // Has the command transport bind its multicast sockets on the interface that holds
    // adapterAddress (0: the one the routing table picks). Returns at once.
    void InitResetSocket(uint32_t adapterAddress);

public slots:
    void MsgInitTickTimerHandle();
    void MsgNewCmdComeHandle(ushort seq_num);
    void MsgNewV1CmdComeHandle(ushort seq_num);
    void MsgNewDataRcvHandle();
    void MsgNewV1DataRcvHandle();
    void TickTimerTimeoutHandle();
    void HeartTimerTimeoutHandle();

signals:
    void MsgInitCmdThread();
    void MsgDeleteCmdSocket();
    void MsgInitResetSock();
    void MsgInitPclThread();
    void MsgDeletePclSocket();
    void MsgCmdAck(uchar cmd_set, uchar cmd_id, QByteArray data, int data_len);

private:
    // Engine thread; the table lock is held.
    void HandleGeneralCommand(SdkCommandRecord& record);
    int Handshake(const SdkCommandRecord& record);
    int SendCommand(const SdkCommandRecord& record);
    void SendHeartbeat();
    void DeliverAck(SdkCommandRecord& record, const SdkReceivedFrame& frame);
    void FailCommand(SdkCommandRecord& record);
    void StopHeartbeat();
    // Runs call in the command transport's thread and returns its result, or -1 when it has
    // not run within the transport wait.
    int CallCmdThread(std::function<int(SdkCmdThread*)> call);

    const SdkLinkTiming m_timing;

    // Guards m_commands and m_tickCount; m_statusChanged is signalled under it whenever a
    // record's status changes or a record leaves the table.
    std::timed_mutex m_tableMutex;
    std::condition_variable_any m_statusChanged;
    std::map<uint16_t, SdkCommandRecord> m_commands;
    uint64_t m_tickCount = 0;

    std::atomic<bool> m_connected{false};

    // Engine thread only.
    QTimer* m_tickTimer = nullptr;
    QTimer* m_heartTimer = nullptr;
    bool m_heartbeatAcked = false;
    int m_missedHeartbeats = 0;

    SdkCmdThread* m_cmdThread = nullptr;
    QThread* m_cmdQThread = nullptr;
    SdkPclThread* m_pclThread = nullptr;
    QThread* m_pclQThread = nullptr;
};
