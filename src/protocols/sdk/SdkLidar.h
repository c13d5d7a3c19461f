#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include "protocols/sdk/sdk_command_set.h"
#include "protocols/sdk/sdk_link_records.h"

class QThread;
class SdkLidarTask;
struct SdkPointCounters;

// The object through which the system talks to one device over the SDK protocol. Each command
// operation stores a record in the engine's table and either returns at once (fire-and-forget:
// 1 once stored, the reply or a time-out follows as MsgCmdAck) or blocks the calling thread
// until the engine has answered, failed or timed out the record. Operations return 1 on
// success and -1 on failure: a bad argument, the facade lock held by another caller for 50 ms,
// no record stored, no reply, a refusing return code where the result depends on it, or a
// reply too short for the field the operation reads.
//
// Built in, and emitting MsgCmdAck in, its owner's thread; connect to MsgCmdAck there (direct
// connections: data_buf is valid only during the emission). Command operations may be called
// from any thread, one at a time (the facade lock serialises them). ReadPointData is for the
// link's one point consumer. The engine runs in a thread of its own, which the destructor ends.
// Addresses hold the first octet in their most significant byte.
class SdkLidar : public QObject {
    Q_OBJECT

public:
    explicit SdkLidar(const SdkLinkTiming& timing = SdkLinkTiming());
    ~SdkLidar() override;

    // Opens the link: binds the host's command and point ports and sends the handshake; with
    // wait, 1 when the device accepted it with return code 0.
    int Handshake(uint32_t deviceIp, uint32_t deviceCmdPort, uint32_t hostIp, uint32_t spare,
                  bool wait);
    // Sends the disconnect and closes the link's sockets; the device's reply is not awaited.
    int Disconnect();
    int QueryDeviceInfo();
    // The record never waits: a start's reply arrives as MsgCmdAck, a stop counts as done once
    // sent. With wait the caller blocks until the engine marks it done (1) or failed (-1).
    // The five operations a sensor's handler sends without waiting and then waits for in its
    // own event loop can write the sequence number of the command they stored to seq, so that
    // the handler matches the acknowledgement (see AckSequenceNumber) to its own request.
    int SetSampling(bool start, bool wait, int* seq = nullptr);
    int SetCoordinateSystem(uint8_t system, bool wait, int* seq = nullptr);
    int SetIpConfig(uint8_t mode, uint32_t address, uint32_t mask, uint32_t gateway);
    // Waiting forms of the operations with an output buffer copy the whole reply payload
    // (set, id, return code, data) when the return code is 0 and it fits capacity.
    int GetIpInfo(uint8_t* out, int capacity, bool wait, int* seq = nullptr);
    int Reboot();
    // Waiting: the return code and the two values after it go to the outs (all -1 when no
    // usable reply came).
    int WriteConfigParams(const QVector<KeyValueParam>& params, int* code, int* value16,
                          int* value8, bool wait);
    // Waiting: as WriteConfigParams; params is emptied when the reply is missing or refuses.
    int ReadConfigParams(QVector<KeyValueParam>& params, int* code, int* value16, int* value8,
                         bool wait);
    // Waiting: text is emptied first and set from a reply with return code 0.
    int QueryFirmwareTypeText(QString* text, bool wait);
    int RequestUpgrade(uint8_t a, uint8_t b, uint32_t c, uint8_t d, int* code);
    int SendFirmwareData(uint32_t offset, uint32_t length, uint8_t flag, const uint8_t* data);
    // block holds kSdkCompleteTransferBlockSize bytes.
    int CompleteFirmwareTransfer(uint8_t a, uint8_t b, const uint8_t* block);
    // percent is 255 unless the device reported it with return code 0.
    int QueryUpgradeProgress(uint8_t* percent);

    // Refused until InitResetSocket has run.
    int MulticastSearch();
    int MulticastResetDevice(const QString& code, uint8_t value);

    int SetWorkMode(uint8_t mode, int* code);
    int SetExtrinsics(float roll, float pitch, float yaw, int32_t x, int32_t y, int32_t z,
                      bool wait, int* seq = nullptr);
    int GetExtrinsics(uint8_t* out, int capacity, bool wait, int* seq = nullptr);
    int SetRainFogSuppression(bool on, bool wait);
    int SetFan(bool on, bool wait);
    int GetFanState(uint8_t* state, bool wait);
    int SetReturnMode(uint8_t mode, bool wait);
    int GetReturnMode(uint8_t* mode, bool wait);
    int SetImuRate(uint8_t rate, bool wait);
    int GetImuRate(uint8_t* rate, bool wait);

    int HubQuerySubLidarList();
    // Copies the whole reply payload and its length when it fits, whatever the return code.
    int HubSetSubLidarMode(const uint8_t* data, int length, uint8_t* out, int capacity,
                           int* outLength);
    int HubSetSlotPower(uint8_t slot, uint8_t on);
    // Writes the stored command's sequence number to seq, as the five operations above do.
    int HubSetSubLidarExtrinsics(const uint8_t* data, int length, bool wait, int* seq = nullptr);
    int HubGetSubLidarExtrinsics(uint8_t* out, int capacity, bool wait);
    int HubQuerySubLidarStatus();
    int HubSetSwitch6(uint8_t value, bool wait);
    // Writes the stored command's sequence number to seq, as the operations above do.
    int HubSetSubLidarRainFog(const uint8_t* data, int length, bool wait, int* seq = nullptr);
    int HubQuerySlotPower(uint8_t* out, int capacity, bool wait);
    // Waiting: the whole reply payload and its length when it fits, whatever the return code.
    int HubSetSubLidarFans(const QMap<QString, uint8_t>& values, uint8_t* out, int capacity,
                           int* outLength, bool wait);
    int HubGetSubLidarFans(const QStringList& codes, uint8_t* out, int capacity, bool wait);
    int HubSetSubLidarReturnModes(const QMap<QString, uint8_t>& values, uint8_t* out, int capacity,
                                  int* outLength, bool wait);
    int HubGetSubLidarReturnModes(const QStringList& codes, uint8_t* out, int capacity, bool wait);
    int HubSetSubLidarImuRates(const QMap<QString, uint8_t>& values, uint8_t* out, int capacity,
                               int* outLength, bool wait);
    int HubGetSubLidarImuRates(const QStringList& codes, uint8_t* out, int capacity, bool wait);
    int HubWriteSubLidarConfig(const QVector<SubLidarParams>& entries, int* code, int* value16,
                               int* value8, bool wait);
    int HubReadSubLidarConfig(const QVector<SubLidarParams>& entries);

    // First-generation commands to the device's loader; 1 when it accepts.
    int RequestEnterUpgradeV1();
    int RequestSubLidarsEnterUpgradeV1(const uint8_t* data, int length);

    // Has the engine bind the multicast sockets on the interface holding adapterIp (0: the one
    // the routing table picks) and readies this object for multicast requests. Returns 1 at
    // once; a failed bind or join only makes the later requests reach no device.
    int InitResetSocket(uint32_t adapterIp = 0);
    // Every point byte buffered since the last call: whole packets back to back, as received.
    // -1 before the handshake was acknowledged, and when more is buffered than capacity (then
    // nothing is taken).
    int ReadPointData(uint8_t* buffer, int capacity);
    void SetPointDataEnabled(bool enabled);
    // The host port the link's command socket bound during the handshake, 0 before.
    uint16_t GetHostCommandPort() const;
    SdkPointCounters PointCounters() const;
    // While MsgCmdAck is emitted: the sequence number of the command it answers, or -1 for a
    // heartbeat or a pushed message. -1 outside an emission. The facade's thread only.
    int AckSequenceNumber() const { return m_ackSeq; }

signals:
    void MsgInitTickTimer();
    void MsgNewCmdCome(ushort seq_num);
    void MsgNewV1CmdCome(ushort seq_num);
    void MsgCmdAck(uchar cmd_set, uchar cmd_id, unsigned char* data_buf, int data_len);

private slots:
    void MsgTaskCmdAckHandle(uchar cmd_set, uchar cmd_id, QByteArray data, int data_len, int seq);

private:
    enum class Wait : uint8_t { No, Record, Status };
    struct Request {
        uint8_t cmdSet = 0;
        uint8_t cmdId = 0;
        std::vector<uint8_t> data;
        Wait wait = Wait::No;
        bool v1 = false;
        int* storedSeq = nullptr;  // receives the sequence number once the record is stored
    };
    static Request MakeRequest(uint8_t cmdSet, uint8_t cmdId, std::vector<uint8_t> data, Wait wait)
    {
        Request request;
        request.cmdSet = cmdSet;
        request.cmdId = cmdId;
        request.data = std::move(data);
        request.wait = wait;
        return request;
    }

    // Stores, signals and (when asked) waits. Returns -1 on failure; 1 otherwise, with reply
    // holding the acknowledgement payload when the record waited.
    int Execute(const Request& request, std::vector<uint8_t>* reply);
    // Execute, then the reply of a waiting record read by read, whose answer is the call's: -1
    // when the command failed, 1 for a record that does not wait.
    int Exchange(const Request& request,
                 const std::function<int(const std::vector<uint8_t>& reply)>& read);
    int Simple(uint8_t cmdSet, uint8_t cmdId, std::vector<uint8_t> data, bool wait,
               int* seq = nullptr);
    int General(SdkGeneralCommandId id, std::vector<uint8_t> data, bool wait, int* seq = nullptr);
    int Lidar(SdkLidarCommandId id, std::vector<uint8_t> data, bool wait, int* seq = nullptr);
    int Hub(SdkHubCommandId id, std::vector<uint8_t> data, bool wait, int* seq = nullptr);
    int CopyOut(uint8_t cmdSet, uint8_t cmdId, uint8_t* out, int capacity, bool wait,
                int* seq = nullptr);
    int ByteOut(uint8_t cmdSet, uint8_t cmdId, uint8_t* out, bool wait);
    int CodeValues(SdkHubCommandId id, const QMap<QString, uint8_t>& values, uint8_t* out,
                   int capacity, int* outLength, bool wait);
    int CodeList(SdkHubCommandId id, const QStringList& codes, uint8_t* out, int capacity,
                 bool wait);
    int ParamAck(uint8_t cmdSet, uint8_t cmdId, std::vector<uint8_t> data, int* code, int* value16,
                 int* value8, bool wait);

    const SdkLinkTiming m_timing;
    SdkLidarTask* m_task = nullptr;
    QThread* m_taskThread = nullptr;

    // Serialises the command operations and guards m_seq; held while a call waits.
    std::timed_mutex m_commandMutex;
    uint16_t m_seq = 0;
    std::atomic<bool> m_multicastReady{false};
    int m_ackSeq = -1;  // facade's thread
};
