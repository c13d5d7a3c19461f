/*
 * Plays one simulated sensor or hub over loopback UDP. Sockets, timers and point streams live on
 * the device's own thread. Incoming datagrams are decoded into SDK or V1 frames, logged, answered,
 * and replied to through SendSdk or SendV1, which apply the fault rules before Deliver and Write
 * send the bytes. Each answer's effect then starts or stops streams or a reboot. State, status,
 * the command log, faults and capture are shared with other threads under m_mutex, and the setters
 * that change streaming post ApplyEffect to the device thread.
 */
#include "SimDevice.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/byte_io.h"
#include "devsim_points.h"

namespace devsim {

namespace {

// The command log keeps the latest 4096 frames; older ones are dropped from the front.
constexpr size_t kLogLimit = 4096;
constexpr quint16 kLoaderPort = 60000;
// A V1 enter reply carrying this return code sends the device into its loader after the reply.
constexpr uint8_t kLoaderRebootCode = 167;
constexpr uint8_t kV1EnterId = 7;
constexpr uint8_t kV1UpgradeRebootId = 11;
constexpr uint8_t kV1SubEnterId = 192;
constexpr uint8_t kLoaderSubLidarSet = 50;
constexpr uint8_t kSdkHeartbeatId = 0x03;
// The start-up climb after an upgrade ends once the status value reaches this number.
constexpr int32_t kStartupDoneStatus = 30;
// Points go out in bursts on this period; the 9 and 10 ms pulls of the viewer see a few
// bursts each.
constexpr int kStreamPeriodMs = 4;
// A sender that falls further behind than this skips the backlog instead of flooding.
constexpr double kMaxBacklogSeconds = 0.5;
// 4 MiB lets the bursts of several 4 ms ticks queue before writeDatagram starts failing.
constexpr int kPointSendBuffer = 4 * 1024 * 1024;

QHostAddress FromIpv4(uint32_t ip)
{
    return QHostAddress(static_cast<quint32>(ip));
}

// Loopback, the limited broadcast address and the multicast reply group are the only places a
// simulated device may send to, so that nothing it sends can leave the machine even when it
// is told a wrong host address.
bool IsAllowedDestination(const QHostAddress& to)
{
    bool ok = false;
    const quint32 ip = to.toIPv4Address(&ok);
    return ok && ((ip >> 24) == 127 || ip == 0xFFFFFFFFu ||
                  to == QHostAddress(QString::fromLatin1(kMulticastReplyGroup)));
}

bool Matches(const FaultRule& rule, uint8_t set, uint8_t id, bool broadcast)
{
    // A negative set or id in a rule matches any value. A broadcast is matched only by rules with
    // the broadcasts flag; other sends ignore the flag.
    return (rule.cmdSet < 0 || rule.cmdSet == set) && (rule.cmdId < 0 || rule.cmdId == id) &&
           (!broadcast || rule.broadcasts);
}

V1FrameType V1ReplyType(uint8_t id)
{
    // The handshake reply id and the heartbeat id get frame types of their own; every other id is
    // sent as a command.
    if (id == kV1HandshakeReplyId) {
        return V1FrameType::Handshake;
    }
    return id == kV1HeartbeatId ? V1FrameType::Heartbeat : V1FrameType::Command;
}

}  // namespace

// Only state is set up here; the sockets and timers are made in Open on the device thread.
SimDevice::SimDevice(const DeviceConfig& config, EventSink events)
    : m_config(config), m_events(std::move(events)), m_state(StateFromConfig(config))
{
}

SimDevice::~SimDevice() = default;

DeviceStatus SimDevice::Status() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The link fields come from m_state under the same lock, so they form one snapshot. An
    // unlinked device reports a null address and zero ports.
    DeviceStatus status = m_status;
    status.linked = m_state.linked;
    status.sampling = m_state.sampling;
    status.hostAddress = m_state.linked ? FromIpv4(m_state.hostAddress) : QHostAddress();
    status.hostCommandPort = m_state.linked ? m_state.hostCommandPort : 0;
    status.hostPointPort = m_state.linked ? m_state.hostPointPort : 0;
    return status;
}

DeviceState SimDevice::Settings() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

std::vector<ReceivedCommand> SimDevice::ReceivedCommands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy of the log taken under the lock, oldest first.
    return {m_log.begin(), m_log.end()};
}

int SimDevice::CommandCount(int protocol, uint8_t set, uint8_t id) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts are keyed by protocol (0 for SDK and 1 for V1, as RecordLocked is called), set and
    // id. Unlike the log, they are never trimmed.
    const auto found = m_counts.find({protocol, set, id});
    return found == m_counts.end() ? 0 : found->second;
}

void SimDevice::SetWorkState(uint8_t workState)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.workState = workState;
}

void SimDevice::SetStatusCode(uint32_t statusCode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.statusCode = statusCode;
}

bool SimDevice::SetSubSensorStatus(const QString& code, uint8_t workState, uint32_t statusCode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (SubSensorState& sub : m_state.subSensors) {
        // Codes are compared as std::string. Only the first sensor with the code is changed; false
        // means no sensor has it.
        if (sub.code == code.toStdString()) {
            sub.workState = workState;
            sub.statusCode = statusCode;
            return true;
        }
    }
    return false;
}

bool SimDevice::AttachSubSensor(const SubSensorConfig& sub)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The candidate list is rebuilt from the sensors attached now plus the new one, so
        // CheckConfig judges the hub as it would be after the attach, not as it was built.
        DeviceConfig check = m_config;
        check.subSensors.clear();
        for (const SubSensorState& s : m_state.subSensors) {
            SubSensorConfig existing;
            existing.code = QString::fromStdString(s.code);
            existing.deviceType = s.deviceType;
            existing.slot = s.slot;
            existing.lidarId = s.lidarId;
            check.subSensors.push_back(existing);
        }
        check.subSensors.push_back(sub);
        // Refused for a device that is not a hub or when the check reports an error; nothing has
        // been changed at that point.
        if (!m_state.hub || !CheckConfig(check).isEmpty()) {
            return false;
        }
        // A sensor without rates of its own follows what the hub streams now.
        DeviceConfig hub = m_config;
        hub.dataType = m_state.dataType;
        hub.pointsPerSecond = m_state.pointsPerSecond;
        m_state.subSensors.push_back(SubStateFromConfig(sub, hub));
    }
    // Posted to the device thread after the lock is released, because ApplyEffect touches timers
    // there. Streams are rebuilt only while sampling.
    QMetaObject::invokeMethod(this, [this] { ApplyEffect(CommandEffect::StreamChanged); });
    return true;
}

bool SimDevice::DetachSubSensor(const QString& code)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& subs = m_state.subSensors;
        const auto found = std::find_if(subs.begin(), subs.end(), [&](const SubSensorState& s) {
            return s.code == code.toStdString();
        });
        if (found == subs.end()) {
            return false;
        }
        // Only the first sensor with the code is removed.
        subs.erase(found);
    }
    QMetaObject::invokeMethod(this, [this] { ApplyEffect(CommandEffect::StreamChanged); });
    return true;
}

void SimDevice::SetPointsPerSecond(int pointsPerSecond)
{
    // Rates below one point per second are ignored.
    if (pointsPerSecond < 1) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.pointsPerSecond = pointsPerSecond;
        // The new rate replaces each sub-sensor's own rate as well.
        for (SubSensorState& sub : m_state.subSensors) {
            sub.pointsPerSecond = pointsPerSecond;
        }
    }
    QMetaObject::invokeMethod(this, [this] { ApplyEffect(CommandEffect::StreamChanged); });
}

void SimDevice::SetDataType(int dataType)
{
    // Unknown data types are ignored, so streams are built only from types that FindPointType
    // knows.
    if (FindPointType(dataType) == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.dataType = dataType;
        // The coordinate system is derived from the data type, so the two never disagree.
        m_state.coordinateSystem = static_cast<uint8_t>(CoordinateSystemOf(dataType));
        for (SubSensorState& sub : m_state.subSensors) {
            sub.dataType = dataType;
        }
    }
    QMetaObject::invokeMethod(this, [this] { ApplyEffect(CommandEffect::StreamChanged); });
}

void SimDevice::AddFault(const FaultRule& rule)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Rules are only appended here; PlanFaults uses up their counts and removes the spent ones.
    m_faults.push_back(rule);
}

void SimDevice::ClearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

void SimDevice::PushException(uint32_t statusCode)
{
    // The work is posted to the device thread. The status code is stored even when unlinked, but
    // the message is sent only to a linked host.
    QMetaObject::invokeMethod(this, [this, statusCode] {
        QHostAddress host;
        quint16 port = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_state.statusCode = statusCode;
            if (!m_state.linked) {
                return;
            }
            host = FromIpv4(m_state.hostAddress);
            port = m_state.hostCommandPort;
        }
        SdkFrame frame;
        frame.type = SdkFrameType::Message;
        // Pushed messages use their own sequence counter; replies echo the sequence number of the
        // request.
        frame.seq = m_pushSeq++;
        frame.set = 0x00;
        // The payload is set 0x00, id 0x07, then the 4-byte little-endian status code, which is
        // the six-byte layout the exception-status reader expects.
        frame.id = 0x07;
        frame.data.resize(4);
        WriteLe32(frame.data.data(), statusCode);
        // Marked as having no return code, so ReturnCode faults leave the status bytes alone.
        SendSdk(std::move(frame), false, false, host, port);
    });
}

void SimDevice::InjectPointDatagram(const QByteArray& bytes)
{
    QMetaObject::invokeMethod(this, [this, bytes] {
        QHostAddress host;
        quint16 port = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_state.linked) {
                return;
            }
            host = FromIpv4(m_state.hostAddress);
            port = m_state.hostPointPort;
        }
        // Injected bytes skip the fault rules, the capture and the stamping; only Write's
        // destination check applies.
        Write(m_pointSocket, bytes, host, port);
    });
}

void SimDevice::SetPointCapture(qint64 maxBytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A negative limit is clamped to 0, which turns capture off because capture requires a limit
    // above zero.
    m_captureLimit = std::max<qint64>(0, maxBytes);
}

QByteArray SimDevice::TakeCapturedPoints()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QByteArray taken;
    // The swap hands over the captured bytes and empties the buffer, so capture resumes up to the
    // limit from zero.
    taken.swap(m_capture);
    return taken;
}

bool SimDevice::Open()
{
    // Started first: stream start times and packet timestamps are measured from this clock.
    m_clock.start();
    // The configuration decides the first protocol; later reboots may switch it.
    m_speaksV1 = m_config.v1Only;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_status.speaksV1 = m_speaksV1;
    }
    m_commandSocket = new QUdpSocket(this);
    // On failure Open returns false; sockets already made are children of this object and are
    // deleted by Close.
    if (!m_commandSocket->bind(m_config.address, m_config.commandPort)) {
        qWarning("devsim: %s cannot bind %s:%u: %s", qPrintable(m_config.code),
                 qPrintable(m_config.address.toString()), m_config.commandPort,
                 qPrintable(m_commandSocket->errorString()));
        return false;
    }
    // A TTL of 1 keeps multicast replies from this socket on the local link.
    m_commandSocket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
    connect(m_commandSocket, &QUdpSocket::readyRead, this, &SimDevice::CommandReadyRead);

    m_foreignSocket = new QUdpSocket(this);
    // Port 0 lets the system choose. A missing foreign socket is tolerated: Write skips a null
    // socket, so ForeignSender sends are then dropped.
    if (!m_foreignSocket->bind(m_config.foreignAddress, 0)) {
        qWarning("devsim: %s has no foreign address: %s", qPrintable(m_config.code),
                 qPrintable(m_foreignSocket->errorString()));
        delete m_foreignSocket;
        m_foreignSocket = nullptr;
    }

    m_loaderSocket = new QUdpSocket(this);
    if (!m_loaderSocket->bind(m_config.address, kLoaderPort)) {
        qWarning("devsim: %s cannot bind its loader port: %s", qPrintable(m_config.code),
                 qPrintable(m_loaderSocket->errorString()));
        return false;
    }
    connect(m_loaderSocket, &QUdpSocket::readyRead, this, &SimDevice::LoaderReadyRead);

    // Also a device that speaks V1 now may return from an upgrade speaking SDK.
    m_pointSocket = new QUdpSocket(this);
    if (!m_pointSocket->bind(m_config.address, m_config.pointPort)) {
        qWarning("devsim: %s cannot bind its point port %u: %s", qPrintable(m_config.code),
                 m_config.pointPort, qPrintable(m_pointSocket->errorString()));
        return false;
    }
    // Raised so the bursts of point packets fit into the send buffer; see kPointSendBuffer.
    m_pointSocket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kPointSendBuffer);
    // V1-only devices do not join the request group and answer only on the command and loader
    // sockets.
    if (!m_config.v1Only) {
        // Bound to the request group itself, so that only searches and resets arrive here
        // and not the replies other devices send to the reply group.
        const QHostAddress group(QString::fromLatin1(kMulticastRequestGroup));
        m_multicastSocket = new QUdpSocket(this);
        if (!m_multicastSocket->bind(group, kMulticastPort,
                                     QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint) ||
            !m_multicastSocket->joinMulticastGroup(group)) {
            qWarning("devsim: %s cannot listen to %s:%u: %s", qPrintable(m_config.code),
                     kMulticastRequestGroup, kMulticastPort,
                     qPrintable(m_multicastSocket->errorString()));
            return false;
        }
        connect(m_multicastSocket, &QUdpSocket::readyRead, this, &SimDevice::MulticastReadyRead);
    }

    m_broadcastTimer = new QTimer(this);
    m_broadcastTimer->setInterval(m_config.broadcastIntervalMs);
    connect(m_broadcastTimer, &QTimer::timeout, this, &SimDevice::BroadcastTimeoutHandle);
    m_broadcastTimer->start();
    m_streamTimer = new QTimer(this);
    // PreciseTimer keeps the 4 ms ticks close to their period.
    m_streamTimer->setTimerType(Qt::PreciseTimer);
    m_streamTimer->setInterval(kStreamPeriodMs);
    // The stream timer is not started here; RebuildStreams starts it once sampling has at least
    // one stream.
    connect(m_streamTimer, &QTimer::timeout, this, &SimDevice::StreamTimeoutHandle);
    // The first broadcast goes out at once, so Open (and with it DevSim::Add) returns only after
    // it has been sent.
    BroadcastTimeoutHandle();
    return true;
}

void SimDevice::Close()
{
    delete m_broadcastTimer;
    m_broadcastTimer = nullptr;
    delete m_streamTimer;
    m_streamTimer = nullptr;
    m_streams.clear();
    // Each socket is deleted and its pointer cleared; the read loops and Write check for null.
    for (QUdpSocket** socket : {&m_commandSocket, &m_pointSocket, &m_multicastSocket,
                                &m_foreignSocket, &m_loaderSocket}) {
        delete *socket;
        *socket = nullptr;
    }
}

void SimDevice::CommandReadyRead()
{
    // Every pending datagram is drained. While rebooting, datagrams are read and dropped instead
    // of being left queued for later.
    while (m_commandSocket != nullptr && m_commandSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_commandSocket->receiveDatagram();
        if (m_rebooting) {
            continue;
        }
        const QByteArray bytes = datagram.data();
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
        const size_t size = static_cast<size_t>(bytes.size());
        // One datagram may hold several frames, and they are handled in order.
        if (m_speaksV1) {
            for (const V1Frame& frame : DecodeV1Frames(data, size)) {
                HandleV1Frame(frame, datagram.senderAddress(),
                              static_cast<quint16>(datagram.senderPort()));
            }
        } else {
            for (const SdkFrame& frame : DecodeSdkFrames(data, size)) {
                HandleSdkFrame(frame, datagram.senderAddress(),
                               static_cast<quint16>(datagram.senderPort()), false);
            }
        }
    }
}

void SimDevice::LoaderReadyRead()
{
    while (m_loaderSocket != nullptr && m_loaderSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_loaderSocket->receiveDatagram();
        if (m_rebooting) {
            continue;
        }
        const QByteArray bytes = datagram.data();
        for (const V1Frame& frame :
             DecodeV1Frames(reinterpret_cast<const uint8_t*>(bytes.constData()),
                            static_cast<size_t>(bytes.size()))) {
            // Only the enter commands (set 0 id 7, or set 50 id 192) are answered on the loader
            // port; any other frame is neither logged nor answered.
            const bool enter = (frame.set == 0 && frame.id == kV1EnterId) ||
                               (frame.set == kLoaderSubLidarSet && frame.id == kV1SubEnterId);
            if (!enter || m_rebooting) {
                continue;
            }
            uint8_t code = 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                RecordLocked(1, frame.set, frame.id, frame.seq, false, frame.payload);
                // The reply code comes from the firmware script. The reply is written straight
                // through Write, so fault rules do not apply to it.
                code = m_firmwareScript.loaderEnterCode;
            }
            V1Frame reply;
            reply.sender = V1TypeByte(m_config.deviceType) & 0x1F;
            reply.receiver = kV1HostAddressByte;
            reply.seq = frame.seq;
            reply.set = frame.set;
            reply.id = frame.id;
            reply.flags = V1Flags(V1FrameType::Command, false);
            reply.payload.push_back(code);
            const std::vector<uint8_t> encoded = EncodeV1Frame(reply);
            Write(m_loaderSocket,
                  QByteArray(reinterpret_cast<const char*>(encoded.data()),
                             static_cast<int>(encoded.size())),
                  datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
            Event(QStringLiteral("loader asked to enter the upgrade (%1)").arg(code));
            // The device reboots into its loader whatever code the script gave.
            StartReboot(RebootInto::Loader);
        }
    }
}

void SimDevice::MulticastReadyRead()
{
    while (m_multicastSocket != nullptr && m_multicastSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_multicastSocket->receiveDatagram();
        if (m_rebooting) {
            continue;
        }
        const QByteArray bytes = datagram.data();
        for (const SdkFrame& frame :
             DecodeSdkFrames(reinterpret_cast<const uint8_t*>(bytes.constData()),
                             static_cast<size_t>(bytes.size()))) {
            HandleSdkFrame(frame, datagram.senderAddress(),
                           static_cast<quint16>(datagram.senderPort()), true);
        }
    }
}

void SimDevice::HandleSdkFrame(const SdkFrame& frame, const QHostAddress& from, quint16 port,
                               bool multicast)
{
    // Devices act on commands only; acknowledgements and messages of others are not theirs.
    if (frame.type != SdkFrameType::Command) {
        return;
    }
    // Search (0xE0) and reset (0xE1) in set 0 are the only commands accepted from the multicast
    // socket.
    const bool searchOrReset = frame.set == 0 && (frame.id == 0xE0 || frame.id == 0xE1);
    if (multicast && !searchOrReset) {
        return;
    }
    CommandAnswer answer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before answering, so commands that get no reply are still counted.
        RecordLocked(0, frame.set, frame.id, frame.seq, multicast, frame.data);
        if (m_startupClimb && frame.set == 0 && frame.id == kSdkHeartbeatId) {
            // Start-up after an upgrade: still initialising while the status value climbs.
            if (m_state.workState != 0) {
                // A start-up that reports another work state stays in it.
            } else if (static_cast<int32_t>(m_state.statusCode) >= kStartupDoneStatus) {
                // Example: start status 10 with step 5. Heartbeats raise it to 15, 20, 25 and 30;
                // the fifth heartbeat finds 30, sets work state 1, and its own answer already
                // reports that.
                m_state.workState = 1;
                m_startupClimb = false;
            } else if (!m_startupGate || m_startupGate(static_cast<int32_t>(m_state.statusCode))) {
                m_state.statusCode += m_firmwareScript.startupStep;
            }
        }
        // Firmware commands are answered by the firmware state machine instead of
        // AnswerSdkCommand, and they always get a reply.
        if (IsSdkFirmwareCommand(frame.set, frame.id)) {
            const SdkFirmwareReply reply = AnswerSdkFirmware(
                m_sdkFirmware, m_sdkFirmwareScript, frame.id, frame.data.data(), frame.data.size());
            answer = CommandAnswer();
            answer.reply = true;
            answer.returnCode = reply.returnCode;
            answer.data = reply.data;
        } else {
            answer = AnswerSdkCommand(m_state, frame.set, frame.id, frame.data.data(),
                                      frame.data.size());
        }
        // Heartbeats are counted separately from the command log for the status snapshot.
        if (frame.set == 0 && frame.id == 0x03) {
            ++m_status.heartbeats;
        }
    }
    if (answer.reply) {
        SdkFrame reply;
        reply.type = SdkFrameType::Ack;
        reply.seq = frame.seq;
        reply.set = frame.set;
        // A negative replyId means the reply echoes the request's id.
        reply.id = answer.replyId >= 0 ? static_cast<uint8_t>(answer.replyId) : frame.id;
        // The return code is the first data byte, which is the byte a ReturnCode fault replaces.
        reply.data.push_back(answer.returnCode);
        reply.data.insert(reply.data.end(), answer.data.begin(), answer.data.end());
        // Search and reset replies go to the reply group, whoever asked.
        const QHostAddress to =
            searchOrReset ? QHostAddress(QString::fromLatin1(kMulticastReplyGroup)) : from;
        // Search and reset replies go to the multicast port; every other reply goes to the port
        // the request came from.
        SendSdk(std::move(reply), true, false, to, searchOrReset ? kMulticastPort : port);
    }
    // The effect is applied after the reply is sent, so a reboot or unlink answer still reaches
    // the host before the device goes quiet.
    ApplyEffect(answer.effect);
}

void SimDevice::HandleV1Frame(const V1Frame& frame, const QHostAddress& from, quint16 port)
{
    // V1 firmware commands take their own path and skip AnswerV1Command.
    if (IsV1FirmwareCommand(frame.set, frame.id)) {
        HandleV1FirmwareFrame(frame, from, port);
        return;
    }
    CommandAnswer answer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        RecordLocked(1, frame.set, frame.id, frame.seq, false, frame.payload);
        // V1 answers are chosen by id alone; the command set is not passed.
        answer = AnswerV1Command(m_state, frame.id, frame.payload.data(), frame.payload.size());
        if (frame.id == kV1HeartbeatId) {
            ++m_status.heartbeats;
        }
    }
    if (answer.reply) {
        V1Frame reply;
        reply.sender = V1TypeByte(m_config.deviceType) & 0x1F;
        reply.receiver = kV1HostAddressByte;
        reply.seq = frame.seq;
        reply.set = frame.set;
        reply.id = answer.replyId >= 0 ? static_cast<uint8_t>(answer.replyId) : frame.id;
        // The frame type follows the reply id, so a replyId that names the handshake reply is
        // flagged as a handshake.
        reply.flags = V1Flags(V1ReplyType(reply.id), false);
        reply.payload.push_back(answer.returnCode);
        reply.payload.insert(reply.payload.end(), answer.data.begin(), answer.data.end());
        SendV1(std::move(reply), true, false, from, port);
    }
    ApplyEffect(answer.effect);
}

void SimDevice::HandleV1FirmwareFrame(const V1Frame& frame, const QHostAddress& from, quint16 port)
{
    std::vector<V1FirmwareReply> replies;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        RecordLocked(1, frame.set, frame.id, frame.seq, false, frame.payload);
        replies = AnswerV1Firmware(m_firmware, m_firmwareScript, frame.set, frame.id,
                                   frame.payload.data(), frame.payload.size());
        // The sensors the hub reports done now run the version of their type's entry.
        for (const std::string& code : m_firmware.subSensorsDone) {
            for (SubSensorState& sub : m_state.subSensors) {
                const auto version = m_firmware.packageVersions.find(sub.deviceType);
                if (sub.code == code && version != m_firmware.packageVersions.end()) {
                    sub.firmware = version->second;
                }
            }
        }
        // Cleared so that each completed sensor's version is applied once.
        m_firmware.subSensorsDone.clear();
        // The main firmware changes only at the upgrade reboot, and only when the MD5 matched and
        // the script has a new version.
        if (frame.set == 0 && frame.id == kV1UpgradeRebootId && m_firmware.md5Matched &&
            m_firmwareScript.newVersion) {
            m_state.firmware = m_firmwareScript.versionAfterUpgrade;
        }
    }
    // Decided from the first reply before any reply is sent, so delayed replies do not change the
    // outcome.
    const bool enterViaLoader = (frame.id == kV1EnterId || frame.id == kV1SubEnterId) &&
                                !replies.empty() && replies[0].returnCode == kLoaderRebootCode;
    for (const V1FirmwareReply& answer : replies) {
        V1Frame reply;
        reply.sender = V1TypeByte(m_config.deviceType) & 0x1F;
        reply.receiver = kV1HostAddressByte;
        reply.seq = frame.seq;
        reply.set = frame.set;
        reply.id = frame.id;
        reply.flags = V1Flags(V1FrameType::Command, false);
        reply.payload.push_back(answer.returnCode);
        reply.payload.insert(reply.payload.end(), answer.data.begin(), answer.data.end());
        // A delayed reply is copied into the timer. Its fault plan is made when it is sent, not
        // now.
        if (answer.delayMs <= 0) {
            SendV1(std::move(reply), true, false, from, port);
        } else {
            // With this object as context, a pending reply is dropped if the device is destroyed
            // first.
            QTimer::singleShot(answer.delayMs, this, [this, reply, from, port] {
                SendV1(reply, true, false, from, port);
            });
        }
    }
    // The reboot that ends an upgrade: the device answers first, then goes quiet.
    if (frame.set == 0 && frame.id == kV1UpgradeRebootId) {
        RebootInto into = RebootInto::Application;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Loader and Never map to their own reboot kinds; any other script setting returns to
            // the application.
            if (m_firmwareScript.afterUpgrade == V1FirmwareScript::Return::Loader) {
                into = RebootInto::Loader;
            } else if (m_firmwareScript.afterUpgrade == V1FirmwareScript::Return::Never) {
                into = RebootInto::Never;
            }
        }
        StartReboot(into);
    } else if (enterViaLoader) {
        // An enter command answered with the loader code reboots the device into V1.
        StartReboot(RebootInto::Loader);
    }
}

void SimDevice::SetV1FirmwareScript(const V1FirmwareScript& script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_firmwareScript = script;
}

void SimDevice::SetStartupGate(std::function<bool(int32_t status)> gate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The gate is called while m_mutex is held, so it must not call members of this device that
    // take the lock.
    m_startupGate = std::move(gate);
}

V1FirmwareScript SimDevice::V1Script() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_firmwareScript;
}

V1FirmwareState SimDevice::V1Firmware() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_firmware;
}

void SimDevice::SetSdkFirmwareScript(const SdkFirmwareScript& script)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sdkFirmwareScript = script;
}

SdkFirmwareScript SimDevice::SdkScript() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sdkFirmwareScript;
}

SdkFirmwareState SimDevice::SdkFirmware() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sdkFirmware;
}

void SimDevice::RecordLocked(int protocol, uint8_t set, uint8_t id, uint16_t seq, bool multicast,
                             const std::vector<uint8_t>& data)
{
    ReceivedCommand command;
    command.protocol = protocol;
    command.set = set;
    command.id = id;
    command.seq = seq;
    command.multicast = multicast;
    command.data = data;
    m_log.push_back(std::move(command));
    // Once the log holds more than 4096 entries, the oldest is dropped.
    if (m_log.size() > kLogLimit) {
        m_log.pop_front();
    }
    // Counts go on past the log limit.
    ++m_counts[{protocol, set, id}];
}

void SimDevice::ApplyEffect(CommandEffect effect)
{
    DeviceState state;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A snapshot, so events and stream decisions run without holding the lock; the Reboot case
        // takes the lock again to change state.
        state = m_state;
    }
    switch (effect) {
        case CommandEffect::None:
            break;
        case CommandEffect::Linked:
            // A new link ends any stream of an earlier link; sampling must be started again.
            StopStreams();
            Event(m_speaksV1 ? QStringLiteral("linked (V1) to %1")
                                   .arg(FromIpv4(state.hostAddress).toString())
                             : QStringLiteral("linked to %1:%2, points to port %3")
                                   .arg(FromIpv4(state.hostAddress).toString())
                                   .arg(state.hostCommandPort)
                                   .arg(state.hostPointPort));
            break;
        case CommandEffect::Unlinked:
            StopStreams();
            Event(QStringLiteral("disconnected"));
            break;
        case CommandEffect::SamplingChanged:
            if (state.sampling) {
                RebuildStreams();
                Event(QStringLiteral("sampling started"));
            } else {
                StopStreams();
                Event(QStringLiteral("sampling stopped"));
            }
            break;
        // Settings changed while not sampling are only stored, and take effect when sampling
        // starts.
        case CommandEffect::StreamChanged:
            if (state.sampling) {
                RebuildStreams();
            }
            break;
        case CommandEffect::Reboot: {
            // A sensor that finished writing an upgrade runs it after this reboot.
            bool upgraded = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                upgraded = m_sdkFirmware.finished;
                // The firmware is switched and the finished flag cleared only when a finished
                // upgrade meets a script with a new version.
                if (upgraded && m_sdkFirmwareScript.newVersion) {
                    m_state.firmware = m_sdkFirmwareScript.versionAfterUpgrade;
                    m_sdkFirmware.finished = false;
                }
            }
            // A finished upgrade reboots into the application, which speaks SDK and starts the
            // climb; otherwise the device comes back speaking the same protocol.
            StartReboot(upgraded ? RebootInto::Application : RebootInto::Same);
            break;
        }
    }
}

void SimDevice::StartReboot(RebootInto into)
{
    // Set first, so the read handlers drop datagrams from this point on.
    m_rebooting = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The link and sampling are lost, as a real reboot would lose them; the host must link
        // again.
        m_state.linked = false;
        m_state.sampling = false;
        m_status.rebooting = true;
    }
    StopStreams();
    if (m_broadcastTimer != nullptr) {
        m_broadcastTimer->stop();
    }
    // Never leaves the device silent: the broadcast timer is stopped and no return timer is
    // scheduled.
    if (into == RebootInto::Never) {
        Event(QStringLiteral("rebooting, never to return"));
        return;
    }
    Event(QStringLiteral("rebooting for %1 ms").arg(m_config.rebootMs));
    QTimer::singleShot(m_config.rebootMs, this, [this, into] {
        m_rebooting = false;
        // Same leaves m_speaksV1 as it was.
        if (into == RebootInto::Loader) {
            m_speaksV1 = true;
        } else if (into == RebootInto::Application) {
            m_speaksV1 = false;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_status.rebooting = false;
            m_status.speaksV1 = m_speaksV1;
            // Only a return into the application restarts the climb from the script's start
            // values.
            if (into == RebootInto::Application) {
                m_state.workState = m_firmwareScript.startupWorkState;
                m_state.statusCode = static_cast<uint32_t>(m_firmwareScript.startupStatus);
                m_startupClimb = true;
            }
        }
        if (m_broadcastTimer != nullptr) {
            m_broadcastTimer->start();
            // A broadcast goes out at once on return instead of waiting a full interval.
            BroadcastTimeoutHandle();
        }
        Event(QStringLiteral("up again after reboot"));
    });
}

void SimDevice::BroadcastTimeoutHandle()
{
    if (m_rebooting || m_commandSocket == nullptr) {
        return;
    }
    const QHostAddress everyone(QHostAddress::Broadcast);
    const std::string code = m_config.code.toStdString();
    if (m_speaksV1) {
        SendV1(MakeV1Broadcast(m_broadcastSeq++, code, V1TypeByte(m_config.deviceType),
                               m_config.commandPort),
               false, true, everyone, kV1DiscoveryPort);
    } else {
        SendSdk(MakeSdkBroadcast(m_broadcastSeq++, code, static_cast<uint8_t>(m_config.deviceType)),
                false, true, everyone, kSdkDiscoveryPort);
    }
    // Counted even when a Silence fault swallowed the broadcast.
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_status.broadcastsSent;
}

SimDevice::FaultPlan SimDevice::PlanFaults(uint8_t set, uint8_t id, bool broadcast)
{
    FaultPlan plan;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Every matching rule with a non-zero count adds to the plan. LateReply keeps the longest
    // delay and Truncated the largest cut, while ReturnCode and GarbageBefore take the last
    // matching rule. A rule with count 3 affects three sends; a negative count never runs out.
    for (FaultRule& rule : m_faults) {
        if (rule.count == 0 || !Matches(rule, set, id, broadcast)) {
            continue;
        }
        switch (rule.kind) {
            case FaultKind::Silence:
                plan.silence = true;
                break;
            case FaultKind::LateReply:
                plan.delayMs = std::max(plan.delayMs, rule.delayMs);
                break;
            case FaultKind::WrongCommandId:
                plan.wrongId = true;
                break;
            case FaultKind::ReturnCode:
                plan.replaceReturnCode = true;
                plan.returnCode = rule.returnCode;
                break;
            case FaultKind::BadCrc:
                plan.badCrc = true;
                break;
            case FaultKind::Truncated:
                plan.cutBytes = std::max(plan.cutBytes, rule.cutBytes);
                break;
            case FaultKind::GarbageBefore:
                plan.garbage = true;
                plan.garbageBytes = rule.garbage;
                break;
            case FaultKind::ForeignSender:
                plan.foreign = true;
                break;
        }
        if (rule.count > 0) {
            --rule.count;
        }
    }
    // Spent rules are removed, so ClearFaults is needed only for rules with negative counts.
    m_faults.erase(std::remove_if(m_faults.begin(), m_faults.end(),
                                  [](const FaultRule& rule) { return rule.count == 0; }),
                   m_faults.end());
    return plan;
}

bool SimDevice::PointsMuted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only a Silence rule with both set and id negative mutes points, and points do not use up its
    // count.
    return std::any_of(m_faults.begin(), m_faults.end(), [](const FaultRule& rule) {
        return rule.kind == FaultKind::Silence && rule.cmdSet < 0 && rule.cmdId < 0;
    });
}

void SimDevice::SendSdk(SdkFrame frame, bool hasReturnCode, bool broadcast, const QHostAddress& to,
                        quint16 port)
{
    const FaultPlan plan = PlanFaults(frame.set, frame.id, broadcast);
    if (plan.silence) {
        return;
    }
    if (plan.wrongId) {
        // The id goes up by one as uint8_t: a 0x03 reply goes out as 0x04, and 0xFF wraps to 0x00.
        ++frame.id;
    }
    // Only frames that carry a return code get it replaced, in their first data byte.
    if (plan.replaceReturnCode && hasReturnCode && !frame.data.empty()) {
        frame.data[0] = plan.returnCode;
    }
    Deliver(EncodeSdkFrame(frame), plan, true, to, port);
}

void SimDevice::SendV1(V1Frame frame, bool hasReturnCode, bool broadcast, const QHostAddress& to,
                       quint16 port)
{
    const FaultPlan plan = PlanFaults(frame.set, frame.id, broadcast);
    if (plan.silence) {
        return;
    }
    if (plan.wrongId) {
        ++frame.id;
    }
    if (plan.replaceReturnCode && hasReturnCode && !frame.payload.empty()) {
        frame.payload[0] = plan.returnCode;
    }
    Deliver(EncodeV1Frame(frame), plan, false, to, port);
}

void SimDevice::Deliver(std::vector<uint8_t> bytes, const FaultPlan& plan, bool sdk,
                        const QHostAddress& to, quint16 port)
{
    if (bytes.empty()) {
        return;
    }
    if (plan.badCrc) {
        // Every bit of the last byte is flipped, so the frame no longer matches its trailing
        // bytes.
        bytes.back() ^= 0xFF;
    }
    if (plan.cutBytes > 0) {
        // At least one byte is kept: a 10-byte frame with a cut of 20 goes out as 1 byte.
        bytes.resize(bytes.size() - std::min(bytes.size() - 1, size_t(plan.cutBytes)));
    }
    QByteArray datagram;
    if (plan.garbage) {
        std::vector<uint8_t> garbage = plan.garbageBytes;
        if (garbage.empty()) {
            // A false SDK start byte whose header CRC cannot match.
            garbage = sdk ? std::vector<uint8_t>{0x00, 0xAA, 0x01, 0x13, 0x37, 0x00}
                          : std::vector<uint8_t>{0x00, 0x13, 0x37, 0xFF};
        }
        datagram.append(reinterpret_cast<const char*>(garbage.data()),
                        static_cast<int>(garbage.size()));
    }
    datagram.append(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
    const bool foreign = plan.foreign;
    if (plan.delayMs > 0) {
        QTimer::singleShot(plan.delayMs, this, [this, datagram, foreign, to, port] {
            // The socket is chosen when the timer fires; after Close it is null, and Write drops
            // the datagram.
            Write(foreign ? m_foreignSocket : m_commandSocket, datagram, to, port);
        });
        return;
    }
    Write(foreign ? m_foreignSocket : m_commandSocket, datagram, to, port);
}

void SimDevice::Write(QUdpSocket* socket, const QByteArray& bytes, const QHostAddress& to,
                      quint16 port)
{
    // Port 0 means no host port is known yet, so nothing is sent.
    if (socket == nullptr || port == 0) {
        return;
    }
    if (!IsAllowedDestination(to)) {
        qWarning("devsim: %s refuses to send to %s", qPrintable(m_config.code),
                 qPrintable(to.toString()));
        return;
    }
    // The result is not checked here; only StreamTimeoutHandle reacts to a failed write.
    socket->writeDatagram(bytes, to, port);
}

void SimDevice::RebuildStreams()
{
    StopStreams();
    DeviceState state;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        state = m_state;
    }
    // Streams need a linked host, sampling and a bound point socket; otherwise they stay stopped.
    if (!state.linked || !state.sampling || m_pointSocket == nullptr) {
        return;
    }
    auto add = [&](int dataType, int pointsPerSecond, const ExtrinsicPose& pose, uint8_t slot,
                   uint8_t lidarId, const std::string& subCode) {
        const PointTypeInfo* type = FindPointType(dataType);
        if (type == nullptr || pointsPerSecond < 1) {
            return;
        }
        ScanSetup scan;
        scan.dataType = dataType;
        scan.pose = pose;
        // Points per scan, rounded up. 20000 points/s at 10 scans/s gives 2000; 15 points/s at 10
        // scans/s gives 2; the result is at least 1.
        scan.points =
            std::max(1, (pointsPerSecond + m_config.scansPerSecond - 1) / m_config.scansPerSecond);
        scan.slot = slot;
        scan.lidarId = lidarId;
        Stream stream;
        stream.packets = BuildScanPackets(scan);
        stream.packetSize = type->packetSize;
        // packets holds one whole scan back to back, so the packet count follows from its length.
        stream.packetCount = stream.packets.size() / type->packetSize;
        stream.pointsPerPacket = type->pointsPerPacket;
        stream.subCode = subCode;
        // The rate stays fractional: 20000 points/s at 96 points per packet is about 208.33
        // packets/s.
        stream.packetsPerSecond = static_cast<double>(pointsPerSecond) / type->pointsPerPacket;
        // Counted from here, after the scan is built: building a large scan takes long enough
        // that the time spent on it would otherwise go out as one burst of overdue packets.
        stream.startNs = m_clock.nsecsElapsed();
        m_streams.push_back(std::move(stream));
    };
    if (state.hub) {
        for (const SubSensorState& sub : state.subSensors) {
            // Only sensors that IsAttached accepts get a stream.
            if (IsAttached(state, sub)) {
                add(sub.dataType, sub.pointsPerSecond, sub.scenePose,
                    static_cast<uint8_t>(sub.slot), static_cast<uint8_t>(sub.lidarId), sub.code);
            }
        }
    } else {
        // A single sensor streams as slot 0, id 1, with an empty sub-code, so it carries the
        // device's own status code.
        add(state.dataType, state.pointsPerSecond, state.scenePose, 0, 1, std::string());
    }
    // The timer starts only when at least one stream was built.
    if (!m_streams.empty() && m_streamTimer != nullptr) {
        m_streamTimer->start();
    }
}

void SimDevice::StopStreams()
{
    if (m_streamTimer != nullptr) {
        m_streamTimer->stop();
    }
    m_streams.clear();
}

void SimDevice::StreamTimeoutHandle()
{
    const qint64 now = m_clock.nsecsElapsed();
    const bool muted = PointsMuted();
    QHostAddress host;
    quint16 port = 0;
    bool capture = false;
    std::vector<uint32_t> errorCodes(m_streams.size(), 0);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_state.linked || !m_state.sampling) {
            return;
        }
        host = FromIpv4(m_state.hostAddress);
        port = m_state.hostPointPort;
        capture = m_captureLimit > 0;
        for (size_t i = 0; i < m_streams.size(); ++i) {
            // Each stream carries the device status code unless a sub-sensor's code matches its
            // sub-code; with several matches, the last one wins.
            errorCodes[i] = m_state.statusCode;
            for (const SubSensorState& sub : m_state.subSensors) {
                if (sub.code == m_streams[i].subCode) {
                    errorCodes[i] = sub.statusCode;
                }
            }
        }
    }
    if (!IsAllowedDestination(host) || port == 0) {
        return;
    }
    qint64 skipped = 0;
    qint64 packets = 0;
    qint64 points = 0;
    std::vector<qint64> due(m_streams.size());
    for (size_t i = 0; i < m_streams.size(); ++i) {
        Stream& s = m_streams[i];
        // Packets due since the stream started: 0.5 s at 208.33 packets/s gives 104.
        due[i] = static_cast<qint64>(
            std::floor(static_cast<double>(now - s.startNs) * s.packetsPerSecond / 1e9));
        // The backlog cap is half a second of packets, at least 1. At 200 packets/s the cap is
        // 100, so a stream 130 behind skips 30.
        const qint64 cap =
            std::max<qint64>(1, static_cast<qint64>(s.packetsPerSecond * kMaxBacklogSeconds));
        if (due[i] - s.sent > cap) {
            const qint64 drop = due[i] - s.sent - cap;
            skipped += drop;
            s.sent += drop;
            // The ring position moves past the skipped packets as though they had been sent, so
            // the content keeps pace with time.
            s.next = static_cast<size_t>((s.next + static_cast<size_t>(drop)) % s.packetCount);
        }
    }
    // Interleave the streams of a hub as its sensors would, one packet of each in turn.
    bool more = true;
    bool blocked = false;
    // Each pass sends at most one packet per stream and repeats while any stream is still due.
    while (more && !blocked) {
        more = false;
        for (size_t i = 0; i < m_streams.size() && !blocked; ++i) {
            Stream& s = m_streams[i];
            if (s.sent >= due[i]) {
                continue;
            }
            uint8_t* packet = s.packets.data() + s.next * s.packetSize;
            // The timestamp follows the packet's index, not the time it is sent: packet 200 at 200
            // packets/s is stamped one second after the start.
            const qint64 timestamp = s.startNs + static_cast<qint64>(static_cast<double>(s.sent) *
                                                                     1e9 / s.packetsPerSecond);
            // Stamped in place in the ring with the stream's status code, so reused packets get
            // fresh values.
            StampPacket(packet, static_cast<uint64_t>(timestamp), errorCodes[i]);
            // Muted packets count as skipped but still advance, so the stream stays on schedule.
            if (muted) {
                ++skipped;
            } else {
                const qint64 written =
                    m_pointSocket->writeDatagram(reinterpret_cast<const char*>(packet),
                                                 static_cast<qint64>(s.packetSize), host, port);
                // s.sent is not raised, so the same packet is tried again at the next tick, and
                // the other streams wait too.
                if (written < 0) {
                    // The socket's send buffer is full: carry on at the next tick.
                    blocked = true;
                    break;
                }
                ++packets;
                points += s.pointsPerPacket;
                if (capture) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // Only whole packets are captured; once the next one would pass the limit,
                    // capture stops adding.
                    if (m_capture.size() + static_cast<qint64>(s.packetSize) <= m_captureLimit) {
                        m_capture.append(reinterpret_cast<const char*>(packet),
                                         static_cast<int>(s.packetSize));
                    }
                }
            }
            ++s.sent;
            // After the last packet of the scan, the ring starts again at its first packet.
            s.next = (s.next + 1) % s.packetCount;
            more = more || s.sent < due[i];
        }
    }
    // Totals are added once per tick under the lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status.packetsSent += packets;
    m_status.pointsSent += points;
    m_status.packetsSkipped += skipped;
}

void SimDevice::Event(const QString& text) const
{
    // Without a sink, events are dropped; the line is prefixed with the device code.
    if (m_events) {
        m_events(QStringLiteral("%1: %2").arg(m_config.code, text));
    }
}

}  // namespace devsim
