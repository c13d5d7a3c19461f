#include "protocols/v1/LidarAPI.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QThread>
#include <QTest>
#include <QUdpSocket>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "DevSim.h"
#include "NetworkIsolation.h"
#include "devsim_wire.h"
#include "protocols/v1/Lidar_ctrl_interface_thread.h"

// A V1 link against the device simulator: connect, heartbeat, disconnect and the firmware
// commands, with the engine's tick shortened to 200 ms and the heartbeat to 120 ms. A command
// expires two or three ticks after it is stored, so the tick is kept long enough for a loaded
// machine to answer within it; the tests wait for the replies and states they need, not for time.
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kTickMs = 200;
constexpr uint32_t kHeartbeatMs = 120;
constexpr int kWaitMs = 10000;

// Receives the stack's acknowledgements the way the upgrade workers do: through its own
// signal MsgApiAck, joined by ConnectApiAck, into a slot of the same object.
class AckRecorder : public QObject {
    Q_OBJECT
public:
    struct Ack {
        int type;
        int status;
        Bytes bytes;
        int len;
    };

    AckRecorder() { connect(this, &AckRecorder::MsgApiAck, this, &AckRecorder::MsgApiAckHandle); }

    // Processes events until an acknowledgement of type (and status, unless -99) has come.
    const Ack* WaitFor(int type, int status = -99, int timeoutMs = kWaitMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            for (const Ack& ack : acks) {
                if (ack.type == type && (status == -99 || ack.status == status)) {
                    return &ack;
                }
            }
            if (timer.elapsed() > timeoutMs) {
                return nullptr;
            }
            QTest::qWait(5);
        }
    }
    int Count(int type) const
    {
        int count = 0;
        for (const Ack& ack : acks) {
            count += ack.type == type ? 1 : 0;
        }
        return count;
    }

    std::vector<Ack> acks;

signals:
    void MsgApiAck(int type, int status, unsigned char* buf, int len);

private slots:
    void MsgApiAckHandle(int type, int status, unsigned char* buf, int len)
    {
        acks.push_back(
            {type, status, buf != nullptr && len > 0 ? Bytes(buf, buf + len) : Bytes{}, len});
    }
};

class V1LinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(quend::test::NetworkIsIsolated());
        m_api = std::make_unique<LidarAPI>(kTickMs, kHeartbeatMs);
        m_api->SetHostAddress(QStringLiteral("127.0.0.1"));
        ASSERT_EQ(m_api->ConnectApiAck(&m_acks, SIGNAL(MsgApiAck(int, int, unsigned char*, int))),
                  1);
    }

    devsim::SimDevice* AddDevice(int deviceType = 1)
    {
        devsim::SimDevice* device = m_sim.Add(devsim::MakeV1SensorConfig(deviceType, 2));
        EXPECT_NE(device, nullptr) << m_sim.LastError().toStdString();
        return device;
    }

    int Connect(uint16_t& hostPort)
    {
        return m_api->Connect(QStringLiteral("127.0.0.2"), 65000, hostPort, 50, 13, 5);
    }

    devsim::DevSim m_sim;
    AckRecorder m_acks;
    std::unique_ptr<LidarAPI> m_api;
};

// Every V1 frame the device received with this set and id, oldest first.
std::vector<devsim::ReceivedCommand> Received(const devsim::SimDevice& device, uint8_t set,
                                              uint8_t id)
{
    std::vector<devsim::ReceivedCommand> found;
    for (const devsim::ReceivedCommand& command : device.ReceivedCommands()) {
        if (command.protocol == 1 && command.set == set && command.id == id) {
            found.push_back(command);
        }
    }
    return found;
}

devsim::FaultRule Fault(devsim::FaultKind kind, int set, int id, int count = -1,
                        uint8_t returnCode = 1)
{
    devsim::FaultRule rule;
    rule.kind = kind;
    rule.cmdSet = set;
    rule.cmdId = id;
    rule.count = count;
    rule.returnCode = returnCode;
    return rule;
}

Bytes Image(size_t size)
{
    Bytes image(size);
    for (size_t i = 0; i < size; ++i) {
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return image;
}

Bytes Md5(const Bytes& bytes)
{
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())),
        QCryptographicHash::Md5);
    return Bytes(digest.begin(), digest.end());
}

TEST_F(V1LinkTest, ConnectCompletesWithTheHandshakeReplyAndReportsTheBoundPorts)
{
    devsim::SimDevice* device = AddDevice();
    ASSERT_NE(device, nullptr);
    uint16_t hostPort = 1234;
    ASSERT_EQ(Connect(hostPort), 1);
    // In a fresh namespace the probe finds 50001; the command channel binds 50001 (log port
    // 55002) and the point socket P + 1.
    EXPECT_EQ(hostPort, 50001);
    const devsim::DeviceStatus status = device->Status();
    EXPECT_TRUE(status.linked);
    EXPECT_EQ(status.hostAddress, QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(status.hostPointPort, 50002);
    QUdpSocket taken;
    EXPECT_FALSE(taken.bind(QHostAddress::LocalHost, 50002, QAbstractSocket::DontShareAddress));
    ASSERT_EQ(Received(*device, 50, 33).size(), 1u);
    EXPECT_EQ(Received(*device, 50, 33)[0].data,
              (Bytes{0x01, 0x00, 0x00, 0x7F,  // host 127.0.0.1, least significant byte first
                     0x52, 0xC3}));           // point port 50002
}

TEST_F(V1LinkTest, ConnectWithoutReplyFailsAndClearsTheHostPort)
{
    devsim::SimDevice* device = AddDevice();
    ASSERT_NE(device, nullptr);
    device->AddFault(Fault(devsim::FaultKind::Silence, 50, 36));
    uint16_t hostPort = 1234;
    EXPECT_EQ(Connect(hostPort), -1);
    EXPECT_EQ(hostPort, 0);
}

TEST_F(V1LinkTest, HeartbeatsKeepTheLinkAndTheirLossIsReportedOnce)
{
    devsim::SimDevice* device = AddDevice();
    ASSERT_NE(device, nullptr);
    // A loss takes six intervals without a reply: a longer interval than the fixture's keeps
    // a loaded machine that delays some replies from losing the link.
    constexpr int kIntervalMs = 300;
    m_api = std::make_unique<LidarAPI>(kTickMs, kIntervalMs);
    m_api->SetHostAddress(QStringLiteral("127.0.0.1"));
    ASSERT_EQ(m_api->ConnectApiAck(&m_acks, SIGNAL(MsgApiAck(int, int, unsigned char*, int))), 1);
    uint16_t hostPort = 0;
    ASSERT_EQ(Connect(hostPort), 1);
    // Six answered heartbeats: as many as the timeouts a loss takes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return device->Status().heartbeats >= 6; }, 20000));
    EXPECT_EQ(m_acks.Count(35), 0);
    const std::vector<devsim::ReceivedCommand> beats = Received(*device, 50, 35);
    ASSERT_FALSE(beats.empty());
    EXPECT_EQ(beats[0].data, (Bytes{0x58, 0x02, 0x00, 0x00}));  // twice the 300 ms interval

    device->AddFault(Fault(devsim::FaultKind::Silence, 50, 35));
    const AckRecorder::Ack* lost = m_acks.WaitFor(35, -99, 20000);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->status, 1);
    EXPECT_TRUE(lost->bytes.empty());
    EXPECT_EQ(lost->len, 0);
    // The last heartbeat went out an interval before the loss; let it land, then no more come.
    QTest::qWait(3 * kIntervalMs);
    const int sent = device->Status().heartbeats;
    QTest::qWait(5 * kIntervalMs);
    EXPECT_EQ(m_acks.Count(35), 1);
    EXPECT_EQ(device->Status().heartbeats, sent);  // the heartbeat stopped
}

TEST_F(V1LinkTest, DisconnectClosesTheLinkAndRestartsTheSequenceNumbers)
{
    devsim::SimDevice* device = AddDevice();
    ASSERT_NE(device, nullptr);
    uint16_t hostPort = 0;
    ASSERT_EQ(Connect(hostPort), 1);
    EXPECT_EQ(m_api->RequestEnterUpgrade(1, true), 1);
    EXPECT_EQ(m_api->Disconnect(), 1);
    // The engine sends the disconnect and stops the heartbeat in one step: once the device
    // took the disconnect it has every heartbeat it will get.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !device->Status().linked; }, kWaitMs));
    ASSERT_EQ(Received(*device, 50, 34).size(), 1u);
    EXPECT_EQ(Received(*device, 50, 34)[0].seq, 2);
    const int beats = device->Status().heartbeats;
    QTest::qWait(4 * static_cast<int>(kHeartbeatMs));
    EXPECT_EQ(device->Status().heartbeats, beats);

    // The next connect starts again from sequence number 0.
    ASSERT_EQ(Connect(hostPort), 1);
    const std::vector<devsim::ReceivedCommand> handshakes = Received(*device, 50, 33);
    ASSERT_EQ(handshakes.size(), 2u);
    EXPECT_EQ(handshakes[0].seq, 0);
    EXPECT_EQ(handshakes[1].seq, 0);

    // After a disconnect the channel is closed: a command finds nothing to write to.
    EXPECT_EQ(m_api->Disconnect(), 1);
    EXPECT_EQ(m_api->RequestEnterUpgrade(1, true), -1);
    EXPECT_EQ(Received(*device, 0, 7).size(), 1u);
}

TEST_F(V1LinkTest, UpgradeSequenceCompletes)
{
    devsim::SimDevice* device = AddDevice();
    ASSERT_NE(device, nullptr);
    devsim::V1FirmwareScript script;
    script.eraseProgressReplies = 2;
    script.chunkSize = 256;
    device->SetV1FirmwareScript(script);
    uint16_t hostPort = 0;
    ASSERT_EQ(Connect(hostPort), 1);

    ASSERT_EQ(m_api->RequestEnterUpgrade(1, false), 1);
    const AckRecorder::Ack* entered = m_acks.WaitFor(7);
    ASSERT_NE(entered, nullptr);
    EXPECT_EQ(entered->status, 1);

    const Bytes image = Image(1000);
    ASSERT_EQ(m_api->StartFirmwareFlash(static_cast<int>(image.size()), 1, false), 1);
    const AckRecorder::Ack* erased = m_acks.WaitFor(8, 1);
    ASSERT_NE(erased, nullptr);
    EXPECT_EQ(erased->bytes, (Bytes{0x00, 0x00, 0x01}));  // return code, chunk size 256
    std::vector<int> progress;
    for (const AckRecorder::Ack& ack : m_acks.acks) {
        if (ack.type == 8 && ack.status == 2) {
            ASSERT_EQ(ack.len, 4);
            progress.push_back(ack.bytes[3]);
        }
    }
    EXPECT_EQ(progress, (std::vector<int>{33, 66}));  // the erase rates

    const uint16_t chunk = 256;
    Bytes buffer(1024);
    for (int index = 0; index * chunk < static_cast<int>(image.size()); ++index) {
        const size_t at = static_cast<size_t>(index) * chunk;
        const size_t count = std::min<size_t>(chunk, image.size() - at);
        std::copy(image.begin() + at, image.begin() + at + count, buffer.begin());
        EXPECT_EQ(m_api->SendFirmwareData(buffer.data(), index, chunk, 1, true), 1);
    }
    const Bytes digest = Md5(image);
    ASSERT_EQ(m_api->SendFirmwareMd5(digest.data(), 1, false), 1);
    const AckRecorder::Ack* checked = m_acks.WaitFor(10);
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->status, 1);
    EXPECT_EQ(m_api->RebootAfterUpgrade(1, 100, 1), 1);

    const devsim::V1FirmwareState firmware = device->V1Firmware();
    EXPECT_EQ(firmware.chunks, 4);
    EXPECT_TRUE(firmware.md5Matched);
    EXPECT_EQ(firmware.reboots, 1);
    ASSERT_EQ(Received(*device, 0, 11).size(), 1u);
    EXPECT_EQ(Received(*device, 0, 11)[0].data,
              (Bytes{0x01, 0x01, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x00}));  // device byte, 1, 100, eight zero bytes
}

TEST_F(V1LinkTest, RefusalsAndRepliesThatAreNotTheCommandsDoNotSucceed)
{
    devsim::SimDevice* device = AddDevice();
    ASSERT_NE(device, nullptr);
    uint16_t hostPort = 0;
    ASSERT_EQ(Connect(hostPort), 1);
    const Bytes chunk(64, 0x11);
    const Bytes digest(16, 0x22);
    struct Case {
        const char* why;
        devsim::FaultRule fault;
    };
    const Case cases[] = {
        {"a reply with the chunk's sequence number but another id",
         Fault(devsim::FaultKind::WrongCommandId, 0, 9, 1)},
        {"the chunk's reply from a foreign address",
         Fault(devsim::FaultKind::ForeignSender, 0, 9, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        device->AddFault(c.fault);
        EXPECT_EQ(m_api->SendFirmwareData(chunk.data(), 0, 64, 1, true), -1);
        EXPECT_EQ(m_api->SendFirmwareData(chunk.data(), 0, 64, 1, true), 1);
    }

    // A chunk the device refuses is settled by its acknowledgement all the same.
    device->AddFault(Fault(devsim::FaultKind::ReturnCode, 0, 9, 1, 2));
    EXPECT_EQ(m_api->SendFirmwareData(chunk.data(), 0, 64, 1, true), 1);

    // Without a waiting caller a refused MD5 check settles its command without a signal.
    device->AddFault(Fault(devsim::FaultKind::ReturnCode, 0, 10, 1, 3));
    ASSERT_EQ(m_api->SendFirmwareMd5(digest.data(), 1, false), 1);

    // An enter request answered with another id: no outcome but the time-out.
    device->AddFault(Fault(devsim::FaultKind::WrongCommandId, 0, 7, 1));
    ASSERT_EQ(m_api->RequestEnterUpgrade(1, false), 1);
    const AckRecorder::Ack* enter = m_acks.WaitFor(7);
    ASSERT_NE(enter, nullptr);
    EXPECT_EQ(enter->status, 0);
    EXPECT_EQ(enter->len, -1);
    // Past the MD5 command's deadline its refusal has still not been reported.
    QTest::qWait(12 * kTickMs);
    EXPECT_EQ(m_acks.Count(10), 0);
}

TEST_F(V1LinkTest, SubSensorUpgradeSequenceAndEraseProgressWithoutEnd)
{
    // Each progress report grants the erase five more ticks; a longer tick than the fixture's
    // keeps that well above the 50 ms between reports, so a loaded machine that delays one
    // report does not time out an erase that would have completed.
    constexpr int kEraseTickMs = 200;
    m_api = std::make_unique<LidarAPI>(kEraseTickMs, kHeartbeatMs);
    m_api->SetHostAddress(QStringLiteral("127.0.0.1"));
    ASSERT_EQ(m_api->ConnectApiAck(&m_acks, SIGNAL(MsgApiAck(int, int, unsigned char*, int))), 1);
    devsim::SimDevice* hub = AddDevice(0);
    ASSERT_NE(hub, nullptr);
    devsim::V1FirmwareScript script;
    script.eraseProgressReplies = 3;
    script.eraseProgressIntervalMs = 50;
    script.chunkSize = 128;
    script.checkPackage = false;  // the bytes sent are not a combined package
    hub->SetV1FirmwareScript(script);
    uint16_t hostPort = 0;
    ASSERT_EQ(m_api->Connect(QStringLiteral("127.0.0.2"), 65000, hostPort, 50, 13, 6), 1);

    Bytes request(1 + 2 * devsim::kCodeFieldSize, 0);
    request[0] = 2;
    devsim::WriteCodeField(request.data() + 1, "QS1110000000111");
    devsim::WriteCodeField(request.data() + 17, "QS3920000000111");
    ASSERT_EQ(m_api->RequestSubLidarsEnterUpgrade(request.data(), static_cast<int>(request.size()),
                                                  false),
              1);
    ASSERT_NE(m_acks.WaitFor(192, 1), nullptr);
    EXPECT_EQ(hub->V1Firmware().subSensors,
              (std::vector<std::string>{"QS1110000000111", "QS3920000000111"}));

    const Bytes package = Image(300);
    ASSERT_EQ(m_api->StartSubLidarFirmwareFlash(static_cast<int>(package.size()), 0, false), 1);
    const AckRecorder::Ack* erased = m_acks.WaitFor(193, 1);
    ASSERT_NE(erased, nullptr);
    EXPECT_EQ(erased->bytes, (Bytes{0x00, 0x80, 0x00}));
    int progress = 0;
    for (const AckRecorder::Ack& ack : m_acks.acks) {
        progress += ack.type == 193 && ack.status == 2 ? 1 : 0;
    }
    EXPECT_EQ(progress, 3);

    Bytes buffer(1024, 0);
    for (int index = 0; index * 128 < static_cast<int>(package.size()); ++index) {
        const size_t at = static_cast<size_t>(index) * 128;
        const size_t count = std::min<size_t>(128, package.size() - at);
        std::copy(package.begin() + at, package.begin() + at + count, buffer.begin());
        EXPECT_EQ(m_api->SendSubLidarFirmwareData(buffer.data(), index, 128, 0, true), 1);
    }
    const Bytes digest = Md5(package);
    ASSERT_EQ(m_api->SendSubLidarFirmwareMd5(digest.data(), 0, false), 1);
    const AckRecorder::Ack* checked = m_acks.WaitFor(195);
    ASSERT_NE(checked, nullptr);
    EXPECT_EQ(checked->status, 1);

    Bytes reply(1024, 0xEE);
    int replyLength = -1;
    ASSERT_EQ(m_api->QuerySubLidarUpgradeProgress(reply.data(), &replyLength), 1);
    EXPECT_EQ(replyLength, 2 + 2 * 18);
    EXPECT_EQ(reply[0], 2);  // overall status: done
    EXPECT_EQ(reply[1], 2);  // entries
    EXPECT_EQ(devsim::ReadCodeField(reply.data() + 2), "QS1110000000111");
    EXPECT_EQ(reply[18], 2);    // done
    EXPECT_EQ(reply[19], 100);  // percent
    EXPECT_EQ(devsim::ReadCodeField(reply.data() + 20), "QS3920000000111");

    // Progress reports seven ticks apart, more than three times the erase's own deadline: the
    // first report keeps the erase until its final reply, which still counts.
    script.eraseProgressIntervalMs = 7 * kEraseTickMs;
    hub->SetV1FirmwareScript(script);
    m_acks.acks.clear();
    ASSERT_EQ(m_api->StartSubLidarFirmwareFlash(static_cast<int>(package.size()), 0, false), 1);
    const AckRecorder::Ack* slow = m_acks.WaitFor(193, 1, 30000);
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(slow->bytes, (Bytes{0x00, 0x80, 0x00}));
    EXPECT_EQ(m_acks.Count(193), 4);  // three progress reports, then the grant; no time-out

    // An erase that reports progress and never ends is not timed out by the link: once the
    // reports stop, nothing follows them (the upgrade's own wait ends such an erase).
    script.eraseProgressIntervalMs = 50;
    script.eraseCompletes = false;
    hub->SetV1FirmwareScript(script);
    m_acks.acks.clear();
    ASSERT_EQ(m_api->StartSubLidarFirmwareFlash(static_cast<int>(package.size()), 0, false), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_acks.Count(193) == 3; }, 10000));
    QTest::qWait(15 * kEraseTickMs);
    EXPECT_EQ(m_acks.Count(193), 3);
    for (const AckRecorder::Ack& ack : m_acks.acks) {
        EXPECT_EQ(ack.status, 2);
    }
}

TEST_F(V1LinkTest, BusyFacadeRefusesWithinItsLockTimeAndLeavesTheHostPort)
{
    devsim::SimDevice* device = AddDevice();
    ASSERT_NE(device, nullptr);
    device->AddFault(Fault(devsim::FaultKind::Silence, 0, 11));
    // With a 2 s tick, a reboot to a silent device holds the command lock for at least 4 s
    // after the device received it ...
    auto api = std::make_unique<LidarAPI>(2000, kHeartbeatMs);
    api->SetHostAddress(QStringLiteral("127.0.0.1"));
    uint16_t slowPort = 0;
    ASSERT_EQ(api->Connect(QStringLiteral("127.0.0.2"), 65000, slowPort, 50, 13, 5), 1);
    int first = 0;
    std::thread caller([&] { first = api->RebootAfterUpgrade(1, 100, 1); });
    // The command goes out after its caller took the lock.
    const bool sent = QTest::qWaitFor([&] { return !Received(*device, 0, 11).empty(); }, kWaitMs);
    EXPECT_TRUE(sent);
    // ... so a second command gives up after 50 ms, and a busy connect leaves its port alone.
    EXPECT_EQ(api->RequestEnterUpgrade(1, false), -1);
    uint16_t untouched = 4321;
    EXPECT_EQ(api->Connect(QStringLiteral("127.0.0.2"), 65000, untouched, 50, 13, 5), -1);
    EXPECT_EQ(untouched, 4321);
    caller.join();
    EXPECT_EQ(first, -1);
}

TEST(V1ProbeSocket, SharesTheDiscoveryPortAndHearsV1Broadcasts)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    // Discovery listens on port 50000 of every address with address sharing.
    QUdpSocket discovery;
    ASSERT_TRUE(discovery.bind(QHostAddress::AnyIPv4, 50000,
                               QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    Lidar_ctrl_interface_thread ctrl;
    auto status = std::make_shared<V1WorkerStatus>();
    ctrl.create_probe_udp_socket(status);
    ASSERT_EQ(status->wait(0), 1);

    devsim::DevSim sim;
    devsim::DeviceConfig config = devsim::MakeV1SensorConfig(1, 3);
    config.broadcastIntervalMs = 50;
    ASSERT_NE(sim.Add(config), nullptr);
    QElapsedTimer timer;
    timer.start();
    std::vector<uint32_t> heard;
    while (heard.empty() && timer.elapsed() < kWaitMs) {
        QTest::qWait(20);
        heard = ctrl.take_probe_senders();
    }
    EXPECT_EQ(heard, (std::vector<uint32_t>{0x7F000003}));
    EXPECT_TRUE(discovery.hasPendingDatagrams());
}

TEST(V1ControlWrite, WaitsForABusyControlThreadInsteadOfDroppingTheFrame)
{
    ASSERT_TRUE(quend::test::NetworkIsIsolated());
    QUdpSocket device;
    ASSERT_TRUE(device.bind(QHostAddress(QStringLiteral("127.0.0.2")), 65000));
    QThread worker;
    Lidar_ctrl_interface_thread ctrl;
    ctrl.moveToThread(&worker);
    worker.start();
    ctrl.set_host_address(QStringLiteral("127.0.0.1"));
    ctrl.set_device_address(QHostAddress(QStringLiteral("127.0.0.2")), 65000,
                            ctrl.find_free_port());
    auto status = std::make_shared<V1WorkerStatus>();
    QMetaObject::invokeMethod(
        &ctrl, [&ctrl, status] { ctrl.create_control_udp_socket(status); }, Qt::QueuedConnection);
    ASSERT_EQ(status->wait(kWaitMs), 1);

    // The control thread is busy for longer than a lock would be held: the frame waits for it.
    QMetaObject::invokeMethod(
        &ctrl, [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); },
        Qt::QueuedConnection);
    const Bytes frame{0xAA, 0x01, 0x02};
    EXPECT_EQ(ctrl.write_ctrl_data_to_interface(frame.data(), static_cast<int>(frame.size())), 3);
    const bool arrived = QTest::qWaitFor([&] { return device.hasPendingDatagrams(); }, kWaitMs);
    EXPECT_TRUE(arrived);
    if (arrived) {
        const QByteArray received = device.receiveDatagram().data();
        EXPECT_EQ(Bytes(received.begin(), received.end()), frame);
    }

    auto closed = std::make_shared<V1WorkerStatus>();
    QMetaObject::invokeMethod(
        &ctrl, [&ctrl, closed] { ctrl.delete_control_udp_socket(closed); }, Qt::QueuedConnection);
    EXPECT_EQ(closed->wait(kWaitMs), 1);
    worker.quit();
    worker.wait();
}

}  // namespace

#include "LidarAPI_test.moc"
