/*
 * Drives SdkLidar end to end against devices of the devsim simulator, and in one test against
 * RawDevice, a pair of sockets that answer with hand-built frames. Every acknowledgement the link
 * emits through MsgCmdAck is copied into m_acks, and Count sorts these by set, id and length into
 * timeouts, stop notes and replies. The tests cover port choice and heartbeats after the
 * handshake, the replies a waited command must refuse, the single reply or timeout of
 * fire-and-forget calls, sequence numbers left unused by refused calls, point storage stopping on
 * heartbeat loss, byte-exact point reads, and multicast search and reset.
 */
#include "protocols/sdk/SdkLidar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include <QNetworkDatagram>
#include <QUdpSocket>

#include "DevSim.h"
#include "NetworkIsolation.h"
#include "link_test_support.h"
#include "protocols/sdk/SdkPclThread.h"

namespace {

using linktest::Bytes;

// Holds one MsgCmdAck emission; data is copied while the slot runs and stays empty when the signal
// gives no bytes.
struct Ack {
    int cmdSet;
    int cmdId;
    Bytes data;
    int length;
};

const uint32_t kHost = linktest::Ip("127.0.0.1");
// Every handshake names this device command port, and RawDevice binds it on 127.0.0.2.
constexpr uint32_t kDeviceCmdPort = 65000;

class SdkLidarTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(quend::test::NetworkIsIsolated()); }

    // Failure is reported with EXPECT_NE because an ASSERT cannot be used in a function that
    // returns a value; the caller then gets nullptr.
    devsim::SimDevice* AddSensor(int lastOctet, int dataType = 0, int pointsPerSecond = 100000)
    {
        devsim::DeviceConfig config = devsim::MakeSensorConfig(1, lastOctet);
        config.dataType = dataType;
        config.pointsPerSecond = pointsPerSecond;
        devsim::SimDevice* device = m_sim.Add(config);
        EXPECT_NE(device, nullptr) << m_sim.LastError().toStdString();
        return device;
    }

    SdkLidar& MakeLink(const SdkLinkTiming& timing = SdkLinkTiming())
    {
        // A second MakeLink replaces m_link and destroys the link made before it.
        m_link = std::make_unique<SdkLidar>(timing);
        QObject::connect(m_link.get(), &SdkLidar::MsgCmdAck, m_link.get(),
                         [this](uchar cmdSet, uchar cmdId, unsigned char* data, int length) {
                             Ack ack{cmdSet, cmdId, {}, length};
                             // Only a non-null pointer with a positive length is copied, so a
                             // timeout, reported with -1, keeps empty data.
                             if (data != nullptr && length > 0) {
                                 ack.data.assign(data, data + length);
                             }
                             m_acks.push_back(ack);
                         });
        return *m_link;
    }

    int Connect(SdkLidar& link, const devsim::SimDevice* device)
    {
        return link.Handshake(device->Config().address.toIPv4Address(), kDeviceCmdPort, kHost, 0,
                              true);
    }

    // Acknowledgements received so far for set and id, with length -1 (timeouts), 1 (a stop
    // sent) or any positive length (replies).
    int Count(int cmdSet, int cmdId, int length) const
    {
        int n = 0;
        for (const Ack& ack : m_acks) {
            // With length kReply, any acknowledgement longer than 1 byte matches, for example a
            // 7-byte reply, while -1 and 1 must match exactly and never count as replies.
            const bool reply = length > 1 && ack.length > 1;
            if (ack.cmdSet == cmdSet && ack.cmdId == cmdId && (ack.length == length || reply)) {
                ++n;
            }
        }
        return n;
    }

    // Keeps the event loop turning for ms, so that anything still due arrives.
    static void Settle(int ms)
    {
        // The predicate never holds, so the wait always runs for the full ms.
        linktest::WaitUntil([] { return false; }, ms);
    }

    devsim::DevSim m_sim;
    std::unique_ptr<SdkLidar> m_link;
    std::vector<Ack> m_acks;
};

// Not a length: given any length above 1, Count matches every acknowledgement longer than 1 byte.
constexpr int kReply = 2;  // Count: any reply that carries bytes

TEST_F(SdkLidarTest, HandshakeTakesTheFirstFreePortsAndHeartbeatsFlow)
{
    devsim::SimDevice* device = AddSensor(2);
    SdkLinkTiming timing;
    // A 100 ms heartbeat lets the test see three heartbeat replies soon after the handshake.
    timing.heartbeatMs = 100;
    SdkLidar& link = MakeLink(timing);
    QUdpSocket held[3];
    // Holding 50001 to 50003 pushes the command socket to 50004 and the point socket to 50005, the
    // next port up.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(linktest::BindShared(held[i], "127.0.0.1", static_cast<quint16>(50001 + i)));
    }
    uint8_t points[64];
    // ReadPointData gives -1 before the handshake and 0 after it when nothing has been received.
    EXPECT_EQ(link.ReadPointData(points, sizeof(points)), -1) << "before the handshake";
    EXPECT_EQ(link.GetHostCommandPort(), 0);

    ASSERT_EQ(Connect(link, device), 1);
    EXPECT_EQ(link.GetHostCommandPort(), 50004);
    const std::vector<devsim::ReceivedCommand> received = device->ReceivedCommands();
    ASSERT_FALSE(received.empty());
    // The handshake is the first command and takes sequence number 0.
    EXPECT_EQ(received.front().seq, 0);
    const Bytes handshake = {
        0x7F, 0x00, 0x00, 0x01,  // host 127.0.0.1 in dotted order
        0x55, 0xC3,              // point port 50005: 50004 holds the command socket
        0x54, 0xC3,              // command port 50004
        0x55, 0xC3,              // point port again
    };
    EXPECT_EQ(received.front().data, handshake);
    EXPECT_EQ(link.ReadPointData(points, sizeof(points)), 0);

    // At least three heartbeat replies of set 0, id 3 must arrive, with no timeout for that
    // command.
    ASSERT_TRUE(linktest::WaitUntil([&] { return Count(0, 3, kReply) >= 3; }));
    EXPECT_EQ(Count(0, 3, -1), 0);

    ASSERT_EQ(link.Disconnect(), 1);
    EXPECT_TRUE(linktest::WaitUntil([&] { return !device->Status().linked; }));
    QUdpSocket probe;
    // DontShareAddress makes this bind fail while any socket still holds 50005.
    EXPECT_TRUE(probe.bind(QHostAddress::LocalHost, 50005, QAbstractSocket::DontShareAddress))
        << "the point port is released";
}

TEST_F(SdkLidarTest, HandshakeFailsWhereNoPortCanBeBound)
{
    devsim::SimDevice* device = AddSensor(2);
    SdkLidar& link = MakeLink();
    // No interface of this namespace holds that address.
    EXPECT_EQ(link.Handshake(device->Config().address.toIPv4Address(), kDeviceCmdPort,
                             linktest::Ip("10.20.30.40"), 0, true),
              -1);
    // No handshake command, set 0 and id 1, reached the device.
    EXPECT_EQ(device->CommandCount(0, 0, 0x01), 0);
}

TEST_F(SdkLidarTest, WaitedCommandFailsOnEveryReplyItMustNotAccept)
{
    devsim::SimDevice* device = AddSensor(2);
    SdkLidar& link = MakeLink();
    ASSERT_EQ(Connect(link, device), 1);

    struct Case {
        const char* why;
        bool hasFault;
        devsim::FaultKind kind;
        int want;
    };
    // Each fault rule has a count of 1, so it spoils only the SetFan of its own row; the clean
    // rows before and after show that the link recovers from each failure.
    const Case kCases[] = {
        {"answered", false, devsim::FaultKind::Silence, 1},
        {"no reply", true, devsim::FaultKind::Silence, -1},
        {"reply after the record expired", true, devsim::FaultKind::LateReply, -1},
        {"reply for another command id", true, devsim::FaultKind::WrongCommandId, -1},
        {"reply from another address", true, devsim::FaultKind::ForeignSender, -1},
        {"device refuses", true, devsim::FaultKind::ReturnCode, -1},
        {"answered again", false, devsim::FaultKind::Silence, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        if (c.hasFault) {
            devsim::FaultRule rule;
            rule.kind = c.kind;
            rule.cmdSet = 1;
            rule.cmdId = 0x04;
            rule.count = 1;
            // Seconds past the record's expiry, which a busy link thread may reach late.
            rule.delayMs = 3000;
            device->AddFault(rule);
        }
        EXPECT_EQ(link.SetFan(true, true), c.want);
    }

    // Operations that hand the return code back succeed with it.
    devsim::FaultRule refuse;
    refuse.kind = devsim::FaultKind::ReturnCode;
    refuse.returnCode = 5;
    refuse.cmdSet = 1;
    refuse.cmdId = 0x00;
    refuse.count = 1;
    device->AddFault(refuse);
    int code = -1;
    EXPECT_EQ(link.SetWorkMode(1, &code), 1);
    EXPECT_EQ(code, 5);
}

TEST_F(SdkLidarTest, FireAndForgetDeliversTheReplyOrExactlyOneTimeout)
{
    devsim::SimDevice* device = AddSensor(2);
    SdkLidar& link = MakeLink();
    ASSERT_EQ(Connect(link, device), 1);

    ASSERT_EQ(link.QueryDeviceInfo(), 1);
    ASSERT_TRUE(linktest::WaitUntil([&] { return Count(0, 2, kReply) == 1; }));
    const Ack& reply = m_acks.back();
    ASSERT_GE(reply.data.size(), 3u);
    // The reply bytes begin with the command's set and id, then the return code.
    EXPECT_EQ(reply.data[0], 0x00);
    EXPECT_EQ(reply.data[1], 0x02);
    EXPECT_EQ(reply.data[2], 0x00) << "return code";

    devsim::FaultRule silence;
    silence.cmdSet = 0;
    silence.cmdId = 0x02;
    device->AddFault(silence);
    // With the silence rule in place the call still returns 1, because it only sends; the outcome
    // arrives later as an acknowledgement of length -1.
    ASSERT_EQ(link.QueryDeviceInfo(), 1);
    ASSERT_TRUE(linktest::WaitUntil([&] { return Count(0, 2, -1) == 1; }));
    Settle(800);
    // After 800 ms of settling there is still one timeout and the reply count is unchanged, so
    // neither is repeated.
    EXPECT_EQ(Count(0, 2, -1), 1);
    EXPECT_EQ(Count(0, 2, kReply), 1);
}

TEST_F(SdkLidarTest, StopSamplingIsDoneOnceSentEvenWithoutReply)
{
    devsim::SimDevice* device = AddSensor(2);
    SdkLidar& link = MakeLink();
    ASSERT_EQ(Connect(link, device), 1);
    devsim::FaultRule silence;
    silence.cmdSet = 0;
    silence.cmdId = 0x04;
    device->AddFault(silence);

    // Both stops return 1 though the device never answers, and each leaves an acknowledgement of
    // length 1 instead of a timeout.
    EXPECT_EQ(link.SetSampling(false, true), 1);
    EXPECT_EQ(link.SetSampling(false, false), 1);
    // Neither record waits, so each stop also goes out as its note to the receivers.
    ASSERT_TRUE(linktest::WaitUntil([&] { return Count(0, 4, 1) >= 2; }));
    Settle(800);
    EXPECT_EQ(Count(0, 4, 1), 2);
    EXPECT_EQ(Count(0, 4, -1), 0);
    EXPECT_EQ(device->CommandCount(0, 0, 0x04), 2);
}

TEST_F(SdkLidarTest, SecondCallerIsRefusedWhileACallWaits)
{
    devsim::SimDevice* device = AddSensor(2);
    SdkLidar& link = MakeLink();
    ASSERT_EQ(Connect(link, device), 1);
    devsim::FaultRule silence;
    silence.cmdSet = 1;
    silence.cmdId = 0x04;
    silence.count = 1;
    device->AddFault(silence);

    std::atomic<int> first{0};
    // SetFan blocks until its reply or its timeout, so it runs on a thread of its own.
    std::thread waiting([&] { first = link.SetFan(true, true); });
    // Once the device has the command, the first caller waits with the facade lock held.
    ASSERT_TRUE(linktest::WaitUntil([&] { return device->CommandCount(0, 1, 0x04) == 1; }));
    uint8_t state = 0;
    // While the first call waits, a second waited call returns -1 at once, and the check below
    // shows that its command, set 1 and id 0x05, is never sent.
    EXPECT_EQ(link.GetFanState(&state, true), -1);
    waiting.join();
    EXPECT_EQ(first, -1);
    EXPECT_EQ(device->CommandCount(0, 1, 0x05), 0);
    // Once the first call has failed, the same query succeeds.
    EXPECT_EQ(link.GetFanState(&state, true), 1);
}

TEST_F(SdkLidarTest, RefusedArgumentsSendNothingAndUseNoSequenceNumber)
{
    devsim::SimDevice* device = AddSensor(2);
    SdkLidar& link = MakeLink();
    ASSERT_EQ(Connect(link, device), 1);

    // Slot 0, slot 10 and an on value of 2 are refused before anything is sent.
    const std::pair<uint8_t, uint8_t> kRefused[] = {{0, 1}, {10, 1}, {1, 2}};
    for (const auto& [slot, on] : kRefused) {
        SCOPED_TRACE(slot * 10 + on);
        EXPECT_EQ(link.HubSetSlotPower(slot, on), -1);
    }
    EXPECT_EQ(link.MulticastSearch(), -1) << "before InitResetSocket";
    EXPECT_EQ(link.HubSetSubLidarRainFog(nullptr, 1501, false), -1);
    // None of the refused calls sent anything, so the device has seen no command of set 2, id
    // 0x02.
    EXPECT_EQ(device->CommandCount(0, 2, 0x02), 0);

    ASSERT_EQ(link.QueryDeviceInfo(), 1);
    ASSERT_EQ(link.SetFan(true, false), 1);
    link.HubSetSlotPower(9, 0);  // sent; a sensor refuses hub commands
    ASSERT_TRUE(linktest::WaitUntil([&] { return device->CommandCount(0, 2, 0x02) == 1; }));
    std::vector<uint16_t> seqs;
    for (const devsim::ReceivedCommand& command : device->ReceivedCommands()) {
        // Heartbeats, set 0 and id 3, are left out, which leaves the handshake and the three calls
        // sent after the refusals; their numbers 0 to 3 have no gap, so the refusals consumed
        // none.
        if (!(command.set == 0 && command.id == 0x03)) {
            seqs.push_back(command.seq);
        }
    }
    EXPECT_EQ(seqs, (std::vector<uint16_t>{0, 1, 2, 3}));
}

TEST_F(SdkLidarTest, MutedHeartbeatAcksReportTheLossOnceAndStopPointStorage)
{
    devsim::SimDevice* device = AddSensor(2, 0, 50000);
    SdkLinkTiming timing;
    timing.heartbeatMs = 100;
    SdkLidar& link = MakeLink(timing);
    ASSERT_EQ(Connect(link, device), 1);
    link.SetPointDataEnabled(true);
    ASSERT_EQ(link.SetSampling(true, true), 1);
    ASSERT_TRUE(linktest::WaitUntil([&] { return link.PointCounters().stored > 0; }));

    devsim::FaultRule mute;
    mute.cmdSet = 0;
    mute.cmdId = 0x03;
    device->AddFault(mute);
    // The loss is reported as one timeout acknowledgement for the heartbeat command.
    ASSERT_TRUE(linktest::WaitUntil([&] { return Count(0, 3, -1) == 1; }));
    const SdkPointCounters atLoss = link.PointCounters();
    ASSERT_TRUE(
        linktest::WaitUntil([&] { return link.PointCounters().rejected > atLoss.rejected + 20; }));
    const SdkPointCounters stopped = link.PointCounters();
    Settle(1000);
    EXPECT_EQ(Count(0, 3, -1), 1);
    // A further second of settling adds no second loss report and no stored point, while
    // rejections still grow.
    EXPECT_EQ(link.PointCounters().stored, stopped.stored);
    EXPECT_GT(link.PointCounters().rejected, stopped.rejected) << "the stream goes on";
}

TEST_F(SdkLidarTest, ReadPointDataReturnsExactlyTheStreamedPackets)
{
    devsim::SimDevice* device = AddSensor(2, 0, 100000);
    // The simulator records the point bytes it sends, up to 64 MiB, for comparison with what the
    // link hands out.
    device->SetPointCapture(64 * 1024 * 1024);
    SdkLidar& link = MakeLink();
    ASSERT_EQ(Connect(link, device), 1);
    link.SetPointDataEnabled(true);
    ASSERT_EQ(link.SetSampling(true, true), 1);

    // Each drain offers a buffer as large as the ring.
    std::vector<uint8_t> buffer(SdkPclThread::kRingSize);
    QByteArray received;
    auto drain = [&] {
        const int n = link.ReadPointData(buffer.data(), static_cast<int>(buffer.size()));
        // An ASSERT inside this void lambda only returns from the lambda, so the wait keeps
        // polling after the failure is recorded.
        ASSERT_GE(n, 0);
        received.append(reinterpret_cast<const char*>(buffer.data()), n);
    };
    ASSERT_TRUE(linktest::WaitUntil([&] {
        drain();
        // 1318 bytes is one type 0 packet, so this waits for 20 packets.
        return received.size() >= 20 * 1318;
    }));
    // A datagram cut short, of the stream's own type: kept, it would shift every packet after it.
    QByteArray cut(700, '\x11');
    // Setting byte 9 to 0 gives the 700-byte datagram the stream's data type 0, though a type 0
    // packet needs 1318 bytes.
    cut[9] = 0;
    device->InjectPointDatagram(cut);
    ASSERT_TRUE(linktest::WaitUntil([&] {
        drain();
        // The cut datagram must be rejected, and 60 packets must have been received in all.
        return link.PointCounters().rejected >= 1 && received.size() >= 60 * 1318;
    }));
    ASSERT_EQ(link.SetSampling(false, true), 1);
    ASSERT_TRUE(linktest::WaitUntil([&] { return !device->Status().sampling; }));
    // The capture is taken after sampling has stopped, so no packet is added to it afterwards.
    const QByteArray sent = device->TakeCapturedPoints();
    ASSERT_TRUE(linktest::WaitUntil([&] {
        drain();
        return received.size() >= sent.size();
    }));

    // A size that is a multiple of 1318 shows that only whole packets were stored, and a ringFull
    // of 0 shows that none were lost to a full ring.
    EXPECT_EQ(received.size() % 1318, 0);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
    EXPECT_EQ(link.PointCounters().ringFull, 0u);
}

TEST_F(SdkLidarTest, MulticastSearchHearsEveryDeviceAndResetOnlyTheNamedOne)
{
    devsim::SimDevice* first = AddSensor(2);
    devsim::SimDevice* second = AddSensor(3);
    SdkLidar& link = MakeLink();
    // MulticastSearch needs this reset socket, as its refusal before InitResetSocket in an earlier
    // test shows.
    ASSERT_EQ(link.InitResetSocket(kHost), 1);

    auto codeOf = [](const Ack& ack) {
        // Bytes 3 to 18: the code, zero-padded.
        if (ack.data.size() < 19) {
            // Shorter replies give an empty code, and qstrnlen stops at the first zero within the
            // 16 bytes.
            return QString();
        }
        return QString::fromLatin1(
            reinterpret_cast<const char*>(ack.data.data() + 3),
            static_cast<int>(qstrnlen(reinterpret_cast<const char*>(ack.data.data() + 3), 16)));
    };
    ASSERT_EQ(link.MulticastSearch(), 1);
    ASSERT_TRUE(linktest::WaitUntil([&] { return Count(0, 0xE0, kReply) == 2; }));
    QStringList codes;
    for (const Ack& ack : m_acks) {
        codes.push_back(codeOf(ack));
    }
    // The two devices may answer in either order, so the codes are sorted before the comparison.
    codes.sort();
    EXPECT_EQ(codes, (QStringList{first->Code(), second->Code()}));

    ASSERT_EQ(link.MulticastResetDevice(second->Code(), 1), 1);
    ASSERT_TRUE(linktest::WaitUntil([&] { return Count(0, 0xE1, kReply) == 1; }));
    EXPECT_EQ(codeOf(m_acks.back()), second->Code());
    // After settling there are still two search replies and one reset reply, with no timeouts, so
    // the reset reached only the named device.
    Settle(800);
    EXPECT_EQ(Count(0, 0xE0, kReply), 2);
    EXPECT_EQ(Count(0, 0xE0, -1), 0);
    EXPECT_EQ(Count(0, 0xE1, kReply), 1);
    EXPECT_EQ(Count(0, 0xE1, -1), 0);
}

// A device played by the test itself, for replies the simulator never sends: valid frames
// whose payload ends before the field the caller reads.
class RawDevice {
public:
    bool Open()
    {
        const QHostAddress address(QStringLiteral("127.0.0.2"));
        // Both binds must succeed: the SDK command port and the loader port 60000 on the device
        // address.
        return m_command.bind(address, kDeviceCmdPort) && m_loader.bind(address, 60000);
    }

    // Runs call in a thread of its own and answers every command it sends whose set and id
    // have an entry with that payload, under the command's sequence number, until call returns.
    int Run(const std::function<int()>& call, const std::map<std::pair<int, int>, Bytes>& sdk,
            const std::map<std::pair<int, int>, Bytes>& loader = {})
    {
        // Written by the caller thread and read by this loop.
        std::atomic<bool> done{false};
        int result = 0;
        std::thread caller([&] {
            result = call();
            done = true;
        });
        while (!done) {
            // Turns the event loop for at most 50 ms, ending early when the call has returned or a
            // datagram is waiting.
            linktest::WaitUntil(
                [&] {
                    return done || m_command.hasPendingDatagrams() ||
                           m_loader.hasPendingDatagrams();
                },
                50);
            while (m_command.hasPendingDatagrams()) {
                const QNetworkDatagram d = m_command.receiveDatagram();
                const Bytes frame = linktest::FromQt(d.data());
                // Fewer than 15 bytes cannot hold the 9-byte header, set, id and the 4-byte CRC,
                // so such a frame gets no answer.
                if (frame.size() < 15) {
                    continue;
                }
                // The sequence number sits in bytes 5 and 6, low byte first, and set and id sit in
                // bytes 9 and 10.
                const uint16_t seq = static_cast<uint16_t>(frame[5] | frame[6] << 8);
                const auto it = sdk.find({frame[9], frame[10]});
                if (it != sdk.end()) {
                    // The answer is a type 1 frame under the command's own sequence number, sent
                    // back to the sender's address and port.
                    m_command.writeDatagram(linktest::ToQt(linktest::SdkFrame(1, seq, it->second)),
                                            d.senderAddress(),
                                            static_cast<quint16>(d.senderPort()));
                }
            }
            while (m_loader.hasPendingDatagrams()) {
                const QNetworkDatagram d = m_loader.receiveDatagram();
                const Bytes frame = linktest::FromQt(d.data());
                // A loader frame of fewer than 13 bytes is skipped; the sequence number of a
                // longer one is read from bytes 6 and 7.
                if (frame.size() < 13) {
                    continue;
                }
                const uint16_t seq = static_cast<uint16_t>(frame[6] | frame[7] << 8);
                const auto it = loader.find({frame[9], frame[10]});
                if (it != loader.end()) {
                    m_loader.writeDatagram(
                        linktest::ToQt(LoaderFrame(seq, frame[9], frame[10], it->second)),
                        d.senderAddress(), static_cast<quint16>(d.senderPort()));
                }
            }
        }
        caller.join();
        return result;
    }

private:
    // 0x55, length word (total | 0x0400), CRC-8 (init 0x77) over bytes 0-2, sender, receiver,
    // sequence number, flags, set, id, payload, CRC-16 (init 0x3692) over everything before it,
    // low byte first.
    static Bytes LoaderFrame(uint16_t seq, uint8_t cmdSet, uint8_t cmdId, const Bytes& payload)
    {
        // For the one-byte payload {0x00}, total is 14, and the length word becomes 0x0E, 0x04, as
        // in kLoaderReply.
        const size_t total = payload.size() + 13;
        Bytes f = {0x55, static_cast<uint8_t>(total), static_cast<uint8_t>((total >> 8) | 0x04)};
        f.push_back(CalcCrc8(f.data(), 3, 0x77));
        // Sender 0xAD and receiver 0x0A, as in kLoaderReply, with flags 0.
        f.insert(f.end(), {0xAD, 0x0A, static_cast<uint8_t>(seq), static_cast<uint8_t>(seq >> 8),
                           0x00, cmdSet, cmdId});
        f.insert(f.end(), payload.begin(), payload.end());
        // The CRC-16 covers every byte so far and is appended low byte first.
        const uint16_t crc = CalcV1Crc16(f.data(), f.size(), 0x3692);
        f.push_back(static_cast<uint8_t>(crc));
        f.push_back(static_cast<uint8_t>(crc >> 8));
        return f;
    }

    QUdpSocket m_command;
    QUdpSocket m_loader;
};

TEST_F(SdkLidarTest, RepliesTooShortForTheirFieldAreFailures)
{
    RawDevice device;
    ASSERT_TRUE(device.Open());
    SdkLidar& link = MakeLink();
    const uint32_t deviceIp = linktest::Ip("127.0.0.2");
    // The handshake needs an answer with set 0, id 1 and return code 0; each payload given to Run
    // starts with set and id.
    ASSERT_EQ(device.Run([&] { return link.Handshake(deviceIp, kDeviceCmdPort, kHost, 0, true); },
                         {{{0, 0x01}, {0x00, 0x01, 0x00}}}),
              1);

    uint8_t state = 0x77;
    EXPECT_EQ(
        device.Run([&] { return link.GetFanState(&state, true); }, {{{1, 0x05}, {0x01, 0x05}}}), -1)
        << "no return code";
    EXPECT_EQ(device.Run([&] { return link.GetFanState(&state, true); },
                         {{{1, 0x05}, {0x01, 0x05, 0x00}}}),
              -1)
        << "no state byte";
    EXPECT_EQ(device.Run([&] { return link.GetFanState(&state, true); },
                         {{{1, 0x05}, {0x01, 0x05, 0x00, 0x01}}}),
              1);
    // Only the payload that reaches the state byte succeeds, and that byte, 1, is written out.
    EXPECT_EQ(state, 1);

    int code = 0;
    int value16 = 0;
    int value8 = 0;
    QVector<KeyValueParam> params(1);
    params[0].key = 1;
    params[0].value = {1};
    EXPECT_EQ(
        device.Run([&] { return link.WriteConfigParams(params, &code, &value16, &value8, true); },
                   {{{0, 0x0B}, {0x00, 0x0B, 0x00, 0x34}}}),
        -1)
        << "16-bit value cut in half";
    // On failure both outputs are set to -1 instead of being left at 0.
    EXPECT_EQ(code, -1);
    EXPECT_EQ(value16, -1);

    QString text = QStringLiteral("old");
    EXPECT_EQ(device.Run([&] { return link.QueryFirmwareTypeText(&text, true); },
                         {{{0, 0xFF}, {0x00, 0xFF, 0x00, 0x05, 0x00, 'A', 'p'}}}),
              -1)
        << "text shorter than its length";
    // A failed text query clears the old text.
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(device.Run([&] { return link.QueryFirmwareTypeText(&text, true); },
                         {{{0, 0xFF}, {0x00, 0xFF, 0x00, 0x02, 0x00, 'A', 'p'}}}),
              1);
    EXPECT_EQ(text, QStringLiteral("Ap"));

    uint8_t percent = 0;
    EXPECT_EQ(device.Run([&] { return link.QueryUpgradeProgress(&percent); },
                         {{{0, 0x23}, {0x00, 0x23, 0x00}}}),
              -1);
    // A failed progress query writes 255.
    EXPECT_EQ(percent, 255);

    // The loader's reply carries its return byte right after the command id.
    struct LoaderCase {
        const char* why;
        Bytes payload;
        int want;
    };
    const LoaderCase kLoader[] = {{"accepted", {0x00}, 1},
                                  {"accepted, rebooting into the loader first", {167}, 1},
                                  {"refused", {0x05}, -1}};
    for (const LoaderCase& c : kLoader) {
        SCOPED_TRACE(c.why);
        // Only the loader map is given, so no SDK command gets an answer; return bytes 0 and 167
        // count as accepted and 5 as refused.
        EXPECT_EQ(
            device.Run([&] { return link.RequestEnterUpgradeV1(); }, {}, {{{0, 7}, c.payload}}),
            c.want);
    }
}

}  // namespace
