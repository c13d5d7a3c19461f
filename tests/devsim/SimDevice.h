#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "devsim_commands.h"
#include "devsim_config.h"
#include "devsim_sdk_firmware.h"
#include "devsim_v1_firmware.h"
#include "devsim_wire.h"

class QTimer;
class QUdpSocket;

namespace devsim {

// One simulated sensor or hub on its own loopback address: it broadcasts, answers the commands
// of its protocol generation from its stored state, streams point packets while sampling and
// applies the faults a test scripts into it.
//
// Lives in a thread of its own (DevSim moves it there and calls Open and Close through blocking
// queued calls). The public methods other than Open and Close may be called from any thread:
// they lock the state or queue work to the device's thread. Every datagram goes to 127.0.0.0/8,
// the limited broadcast address or the multicast reply group, and nowhere else.
class SimDevice : public QObject {
    Q_OBJECT

public:
    using EventSink = std::function<void(const QString&)>;

    SimDevice(const DeviceConfig& config, EventSink events);
    ~SimDevice() override;

    const DeviceConfig& Config() const { return m_config; }
    QString Code() const { return m_config.code; }

    DeviceStatus Status() const;
    // A copy of everything the device stores (settings, sensors behind a hub, link).
    DeviceState Settings() const;
    // The newest commands received, oldest first (at most 4096 kept).
    std::vector<ReceivedCommand> ReceivedCommands() const;
    // All commands ever received with this protocol (0 SDK, 1 V1), set and id.
    int CommandCount(int protocol, uint8_t set, uint8_t id) const;

    // What the next heartbeat reply (and the hub's status poll for sensors behind it) reports.
    void SetWorkState(uint8_t workState);
    void SetStatusCode(uint32_t statusCode);
    // False when no sensor of that code stands behind the hub.
    bool SetSubSensorStatus(const QString& code, uint8_t workState, uint32_t statusCode);
    // A sensor joins or leaves the hub; the next list poll shows it.
    bool AttachSubSensor(const SubSensorConfig& sub);
    bool DetachSubSensor(const QString& code);
    void SetPointsPerSecond(int pointsPerSecond);
    // Also sets the coordinate system that the data type implies.
    void SetDataType(int dataType);

    void AddFault(const FaultRule& rule);
    void ClearFaults();

    // How a V1 device answers the firmware commands, and what it kept of the last upgrade.
    void SetV1FirmwareScript(const V1FirmwareScript& script);
    V1FirmwareScript V1Script() const;
    V1FirmwareState V1Firmware() const;
    // Holds the start-up after an upgrade: the status value climbs past status only once
    // gate(status) returns true, so that a test sees every step however late it looks. Called
    // on the device thread with the device's lock held: it must not call back into the device.
    void SetStartupGate(std::function<bool(int32_t status)> gate);
    // How an SDK sensor answers the upgrade commands 0x20 to 0x23, and what it kept.
    void SetSdkFirmwareScript(const SdkFirmwareScript& script);
    SdkFirmwareScript SdkScript() const;
    SdkFirmwareState SdkFirmware() const;

    // Sends the exception-status message (0/0x07, four bytes of status code) to the linked host
    // and keeps the code as the device's status code.
    void PushException(uint32_t statusCode);
    // Sends these bytes as one datagram from the point port to the host's point port, outside
    // the stream (for example a short datagram a receiver must drop).
    void InjectPointDatagram(const QByteArray& bytes);
    // Keeps a copy of the stream's packets as sent, up to maxBytes (0 stops capturing).
    void SetPointCapture(qint64 maxBytes);
    QByteArray TakeCapturedPoints();

    // Device thread. Open binds the sockets and starts broadcasting; false when a socket
    // cannot be bound. Close stops everything and closes the sockets.
    Q_INVOKABLE bool Open();
    Q_INVOKABLE void Close();

private:
    struct FaultPlan {
        bool silence = false;
        int delayMs = 0;
        bool wrongId = false;
        bool replaceReturnCode = false;
        uint8_t returnCode = 0;
        bool badCrc = false;
        int cutBytes = 0;
        bool garbage = false;
        std::vector<uint8_t> garbageBytes;
        bool foreign = false;
    };

    struct Stream {
        std::vector<uint8_t> packets;  // one scan, whole packets back to back
        size_t packetSize = 0;
        size_t packetCount = 0;
        int pointsPerPacket = 0;
        std::string subCode;  // the sensor behind the hub, empty for a sensor's own stream
        double packetsPerSecond = 0.0;
        qint64 startNs = 0;
        qint64 sent = 0;
        size_t next = 0;
    };

    void CommandReadyRead();
    // The loader port: the first generation's enter requests that reach a device through its
    // SDK link's loader socket.
    void LoaderReadyRead();
    void MulticastReadyRead();
    void BroadcastTimeoutHandle();
    void StreamTimeoutHandle();

    void HandleSdkFrame(const SdkFrame& frame, const QHostAddress& from, quint16 port,
                        bool multicast);
    void HandleV1Frame(const V1Frame& frame, const QHostAddress& from, quint16 port);
    void HandleV1FirmwareFrame(const V1Frame& frame, const QHostAddress& from, quint16 port);
    // Counted under the same lock hold that applies the command to the state, so a test that
    // sees a command counted also sees its effect.
    void RecordLocked(int protocol, uint8_t set, uint8_t id, uint16_t seq, bool multicast,
                      const std::vector<uint8_t>& data);
    void ApplyEffect(CommandEffect effect);
    // Same: back as before; Loader: speaking V1 only; Application: speaking SDK, starting up;
    // Never: stays silent.
    enum class RebootInto { Same, Loader, Application, Never };
    void StartReboot(RebootInto into = RebootInto::Same);

    FaultPlan PlanFaults(uint8_t set, uint8_t id, bool broadcast);
    void SendSdk(SdkFrame frame, bool hasReturnCode, bool broadcast, const QHostAddress& to,
                 quint16 port);
    void SendV1(V1Frame frame, bool hasReturnCode, bool broadcast, const QHostAddress& to,
                quint16 port);
    void Deliver(std::vector<uint8_t> bytes, const FaultPlan& plan, bool sdk,
                 const QHostAddress& to, quint16 port);
    void Write(QUdpSocket* socket, const QByteArray& bytes, const QHostAddress& to, quint16 port);
    bool PointsMuted() const;

    void RebuildStreams();
    void StopStreams();
    void Event(const QString& text) const;

    const DeviceConfig m_config;
    const EventSink m_events;

    // Guards m_state, m_faults, m_status, m_log, m_counts, m_capture, m_captureLimit,
    // m_firmwareScript, m_firmware, m_sdkFirmwareScript, m_sdkFirmware, m_startupClimb and
    // m_startupGate.
    mutable std::mutex m_mutex;
    DeviceState m_state;
    std::vector<FaultRule> m_faults;
    DeviceStatus m_status;
    std::deque<ReceivedCommand> m_log;
    std::map<std::tuple<int, uint8_t, uint8_t>, int> m_counts;
    QByteArray m_capture;
    qint64 m_captureLimit = 0;
    V1FirmwareScript m_firmwareScript;
    V1FirmwareState m_firmware;
    SdkFirmwareScript m_sdkFirmwareScript;
    SdkFirmwareState m_sdkFirmware;
    // The application restarted after an upgrade: heartbeats report its start-up.
    bool m_startupClimb = false;
    std::function<bool(int32_t)> m_startupGate;

    // Device thread only.
    QUdpSocket* m_commandSocket = nullptr;
    QUdpSocket* m_pointSocket = nullptr;
    QUdpSocket* m_multicastSocket = nullptr;
    QUdpSocket* m_foreignSocket = nullptr;
    QUdpSocket* m_loaderSocket = nullptr;
    // Speaks the first generation only (its loader, or a device configured so).
    bool m_speaksV1 = false;
    QTimer* m_broadcastTimer = nullptr;
    QTimer* m_streamTimer = nullptr;
    QElapsedTimer m_clock;
    std::vector<Stream> m_streams;
    uint16_t m_broadcastSeq = 0;
    uint16_t m_pushSeq = 0;
    bool m_rebooting = false;
};

}  // namespace devsim
