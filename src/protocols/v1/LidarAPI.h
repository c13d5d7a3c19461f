#pragma once

#include <cstdint>

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>

#include "protocols/v1/Lidar_log_stream.h"
#include "protocols/v1/LidarAPI_impl.h"
#include "protocols/v1/v1_message.h"

class QThread;

// The caller's side of a V1 link. Its command functions block in the caller's thread (the GUI
// thread or an upgrade worker's) until the engine has settled the command or its deadline has
// passed, and return 1 or -1 (the two erase starts return the granted chunk size when they
// wait); a call that does not wait returns 1 once the command is stored. One command runs at a
// time: a call that cannot take the command lock within 50 ms returns -1 at once.
//
// Reply destinations are the caller's buffers of at least 1009 bytes (the progress query's
// 1024); they are written only by a call that waits, after the reply has been copied into the
// engine's message. Bytes to send are copied when the call is made.
//
// The engine runs in a thread the facade owns; the tick and the heartbeat interval are passed
// to it (100 ms and 2000 ms by default). Outcomes nobody waits for reach the consumers joined
// by ConnectApiAck.
class LidarAPI : public QObject {
    Q_OBJECT
public:
    static constexpr int kLockWaitMs = 50;
    static constexpr int kCheckMs = 10;
    static constexpr int kMaxSubLidarRequest = 1024;
    // Ticks of a flash start's deadline, set by the engine's command step.
    static constexpr uint32_t kFlashTicks = 30;

    explicit LidarAPI(int tick_ms = LidarAPI_impl::kDefaultTickMs,
                      uint32_t heartbeat_interval_ms = LidarAPI_impl::kDefaultHeartbeatMs);
    ~LidarAPI() override;

    void SetHostAddress(const QString& host_ip);
    // Joins msg_API_ack to receiver's member (a SIGNAL() or SLOT() text with the arguments
    // (int, int, unsigned char*, int)). Each receiver gets its own copy of the bytes, valid
    // while its member runs, in the receiver's thread. Joining the same member again changes
    // nothing. Call it in the receiver's thread. 1, or -1 when the member does not fit.
    int ConnectApiAck(QObject* receiver, const char* member);

    // Connects: opens the link's sockets, sends the handshake and waits for its reply. On
    // success host_port becomes the bound control port; on a failure after the command was
    // stored it becomes 0 (a busy facade leaves it alone).
    int Connect(const QString& device_ip, uint16_t device_port, uint16_t& host_port,
                uint8_t cmd_set, uint8_t receiver_type, uint8_t receiver_index);
    int Disconnect();

    int RequestEnterUpgrade(uint8_t device, bool wait);
    int StartFirmwareFlash(int image_size, uint8_t device, bool wait);
    // packet_index is carried in 16 bits; a larger one is refused.
    int SendFirmwareData(const unsigned char* data, int packet_index, uint16_t length,
                         uint8_t device, bool wait);
    int SendFirmwareMd5(const unsigned char* md5, uint8_t device, bool wait);
    int RebootAfterUpgrade(int value1, int value2, uint8_t device);
    int RequestSubLidarsEnterUpgrade(const unsigned char* data, int length, bool wait);
    int StartSubLidarFirmwareFlash(int image_size, uint8_t device, bool wait);
    int SendSubLidarFirmwareData(const unsigned char* data, int packet_index, uint16_t length,
                                 uint8_t device, bool wait);
    int SendSubLidarFirmwareMd5(const unsigned char* md5, uint8_t device, bool wait);
    // reply holds 1024 bytes; it receives the reply after its return code, and reply_length
    // (when given) how many bytes of it came: 0 unless the call returns 1.
    int QuerySubLidarUpgradeProgress(unsigned char* reply, int* reply_length = nullptr);

    // Commands without a caller in the system.
    int ReadStatus(uint32_t value1, uint32_t value2, unsigned char* reply, bool wait);    // 18
    int SendDataBlock(const unsigned char* data, uint32_t value, int length, bool wait);  // 19
    int PointDataOn();                                                                    // 20
    int PointDataOff();                                                                   // 20
    int Command21(double number, uint16_t value, unsigned char* reply);                   // 21
    int Command22(uint8_t value);                                                         // 22
    int Command25(uint16_t value);                                                        // 25
    int Command26(uint16_t value);                                                        // 26
    int SetWorkMode(uint8_t mode);                                                        // 27
    int SetBrightness(uint16_t value);                                                    // 28
    int Command29(uint16_t value, bool wait);                                             // 29
    int LogOn();                                                                          // 30
    int LogOff();                                                                         // 30
    int SetHeartbeatInterval(uint32_t interval_ms);                                       // 35
    int Command37(uint32_t value, bool wait);                                             // 37
    int Command38(unsigned char* reply, bool wait);                                       // 38
    int Command39(uint32_t value);                                                        // 39
    int Command40(uint32_t value);                                                        // 40
    int Command42(uint32_t value1, uint32_t value2);                                      // 42
    int Command43(uint32_t value);                                                        // 43
    // length must be 16.
    int SendCipherBlock(uint32_t value, const unsigned char* block, int length);  // 44
    int Command160();                                                             // 160
    int Command161(uint8_t value);                                                // 161
    int Command162(uint8_t value1, uint8_t value2);                               // 162
    // data: at most 16 bytes are used.
    int Command165(unsigned char* reply, const unsigned char* data, int length, bool wait);
    int Command166(uint32_t value1, uint32_t value2, const unsigned char* data, int length,
                   bool wait);
    int Command167(unsigned char* reply, const unsigned char* data, int length, bool wait);
    int Command168(unsigned char* reply, const unsigned char* data, int length, bool wait);
    int Command170(unsigned char* reply, const unsigned char* data, int length, bool wait);
    int Command172(unsigned char* reply);
    int Command173(const unsigned char* data, int length, uint32_t value, bool wait);
    int Command174();
    int GeneralCommand1(unsigned char* reply, uint8_t receiver_type, uint8_t receiver_index,
                        bool wait);
    int GeneralCommand80(uint8_t value, int16_t length, const unsigned char* data);
    int GeneralCommand81(uint8_t value, unsigned char* reply);
    int GeneralCommand255(unsigned char* reply);
    int OpenSerialPort(const QString& port_name);
    int CloseSerialPort();

    // Buffered point bytes and log payloads, at most capacity; the count taken.
    int ReadPclData(unsigned char* dest, int capacity);
    int ReadLogData(unsigned char* dest, int capacity);
    // Joins the receiver's msg_need_get_log / msg_need_get_data to member (queued).
    int ConnectNeedGetLog(QObject* receiver, const char* member);
    int ConnectNeedGetData(QObject* receiver, const char* member);
    void SetCommandSet(uint8_t cmd_set);
    void SetReceiver(uint8_t type, uint8_t index);

signals:
    void Msg_to_impl(ushort seq_num);
    void msg_init_tick_timer();
    // A status push of the device; buffer is valid during the emission only.
    void msg_cb_status_changed(unsigned char* buffer, int data_len);

private slots:
    void msg_cb_status_changed_hande(QByteArray buffer);

private:
    struct Call {
        int32_t msg_class = kV1ClassDevice;
        V1CommandId id = V1CommandId::Connect;
        uint32_t ticks = 2;
        bool wait = true;
        uint8_t wait_flag = 1;  // the message's own flag while the caller waits
        int checks = 0;         // > 0: the caller gives up after that many 10 ms checks
        unsigned char* reply = nullptr;
        bool raw_status = false;  // the settled status itself is the result
    };
    // Stores msg as call describes and, when the call waits, takes its outcome. settled
    // receives the message when it settled with 1; stored tells whether it was stored at all.
    int run(const Call& call, LidarApiMessage& msg, LidarApiMessage* settled = nullptr,
            bool* stored = nullptr);
    int simple(int32_t msg_class, V1CommandId id, uint32_t ticks = 2);
    int with_byte(V1CommandId id, uint8_t value, int checks = 0);
    int with_half(V1CommandId id, uint16_t value, bool wait = true);
    int with_word(V1CommandId id, uint32_t value, bool wait = true, int checks = 0);
    int block_command(V1CommandId id, unsigned char* reply, const unsigned char* data, int length,
                      bool wait, uint32_t value1 = 0, uint32_t value2 = 0);
    int chunk(int32_t msg_class, V1CommandId id, const unsigned char* data, int packet_index,
              uint16_t length, uint8_t device, bool wait);
    int digest(int32_t msg_class, V1CommandId id, const unsigned char* md5, uint8_t device,
               bool wait);
    int flash(int32_t msg_class, V1CommandId id, uint32_t ticks, int image_size, uint8_t device,
              bool wait);

    LidarAPI_impl* m_impl = nullptr;
    QThread* m_thread = nullptr;
    QMutex m_commandMutex;  // one command function at a time; guards m_seqCounter
    uint16_t m_seqCounter = 0;
    Lidar_log_stream m_log;
};
