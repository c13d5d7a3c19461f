/*
 * Checks the path of raw hub reads into ring buffers, one per slot and sensor id: nine slots by
 * three ids, reached through GetRing with zero-based indices. Distribute walks the packets of a
 * read, writes each whole packet into its ring, and passes over packets whose slot or id is out of
 * range. It counts a packet that does not fit and stops at an unknown data type.
 * MsgSubLidarChangedHandle empties every ring before it signals. MsgDistributeStateChanged starts
 * and stops a timer in the handler's own thread that pulls reads from its source; the stop also
 * pulls once more. Packet from hub_packets builds a packet from type, slot, id and a fill byte,
 * and Ring gives the key that TakeAll uses for it.
 */
#include "devices/HubPointDataHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "hub_packets.h"

namespace {

using hubgolden::Concat;
using hubgolden::Packet;
using hubgolden::Ring;

std::vector<uint8_t> Take(HubPointRing* ring)
{
    // The buffer is as large as a whole ring, so one ReadAll can empty any ring; a negative count
    // fails the check and yields no bytes.
    std::vector<uint8_t> bytes(HubPointDataHandler::kRingSize);
    const int n = ring->ReadAll(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_GE(n, 0);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

// Every ring's bytes, ring number to bytes; empty rings are left out.
std::map<int, std::vector<uint8_t>> TakeAll(HubPointDataHandler& handler)
{
    std::map<int, std::vector<uint8_t>> all;
    // The keys are s * 3 + i over the zero-based indices, so each of the 27 rings has its own key.
    for (int s = 0; s < 9; ++s) {
        for (int i = 0; i < 3; ++i) {
            std::vector<uint8_t> bytes = Take(handler.GetRing(s, i).get());
            if (!bytes.empty()) {
                all[s * 3 + i] = std::move(bytes);
            }
        }
    }
    return all;
}

TEST(HubPointDataHandler, RoutesEachPacketToItsSlotAndSensorRing)
{
    const auto p11 = Packet(0, 1, 1, 0xA1);
    const auto p93 = Packet(2, 9, 3, 0xB2);
    const auto p42t7 = Packet(7, 4, 2, 0xC3);
    const auto p42t8 = Packet(8, 4, 2, 0xC4);
    const auto p51t4 = Packet(4, 5, 1, 0xD5);
    const auto p51t5 = Packet(5, 5, 1, 0xD6);
    const auto imu = Packet(6, 2, 3, 0xE6);
    const auto t1 = Packet(1, 3, 1, 0xE1);
    const auto t3 = Packet(3, 3, 1, 0xE3);
    const auto slot0 = Packet(2, 0, 1, 0x00);
    const auto slot10 = Packet(0, 10, 1, 0x00);
    const auto id0 = Packet(1, 1, 0, 0x00);
    const auto id4 = Packet(3, 1, 4, 0x00);
    // A type that is not routed, with an explicit length of 1318 bytes.
    const auto type9 = Packet(9, 1, 1, 0x99, 1318);

    struct Case {
        const char* why;
        std::vector<uint8_t> read;
        std::map<int, std::vector<uint8_t>> want;
    };
    // Each read is a concatenation of whole packets, apart from the cut-off cases; want lists, for
    // each ring, the exact bytes it must end up holding, in the order they were read.
    const Case cases[] = {
        {"slot 1 sensor 1 and slot 9 sensor 3 each land in their own ring only",
         Concat({p11, p93}),
         {{Ring(1, 1), p11}, {Ring(9, 3), p93}}},
        {"three-return packets of types 7 and 8 are routed like the others",
         Concat({p42t7, p11, p42t8}),
         {{Ring(4, 2), Concat({p42t7, p42t8})}, {Ring(1, 1), p11}}},
        {"every other data type keeps its length and order",
         Concat({t1, p51t4, imu, t3, p51t5}),
         {{Ring(3, 1), Concat({t1, t3})}, {Ring(5, 1), Concat({p51t4, p51t5})}, {Ring(2, 3), imu}}},
        {"packets for slots 0 and 10 or sensor ids 0 and 4 are passed over by their length",
         Concat({slot0, p11, slot10, id0, p93, id4, p42t7}),
         {{Ring(1, 1), p11}, {Ring(9, 3), p93}, {Ring(4, 2), p42t7}}},
        {"an unknown data type ends the walk: what follows it is lost",
         Concat({p11, type9, p93}),
         {{Ring(1, 1), p11}}},
        {"a read that ends 100 bytes into a packet keeps everything before it",
         Concat({p93, std::vector<uint8_t>(p11.begin(), p11.begin() + 100)}),
         {{Ring(9, 3), p93}}},
        {"a read of fewer than 18 bytes distributes nothing",
         std::vector<uint8_t>(p11.begin(), p11.begin() + 17),
         {}},
        {"a read of one whole IMU sample distributes it", imu, {{Ring(2, 3), imu}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh handler with no source for each case, so no ring carries bytes over from an
        // earlier case.
        HubPointDataHandler handler(nullptr);
        handler.Distribute(c.read.data(), c.read.size());
        EXPECT_EQ(TakeAll(handler), c.want);
    }
}

TEST(HubPointDataHandler, GetRingAnswersOnlyInsideNineSlotsAndThreeIds)
{
    HubPointDataHandler handler(nullptr);
    EXPECT_NE(handler.GetRing(0, 0), nullptr);
    EXPECT_NE(handler.GetRing(8, 2), nullptr);
    EXPECT_NE(handler.GetRing(0, 0), handler.GetRing(8, 2));
    EXPECT_NE(handler.GetRing(0, 1), handler.GetRing(1, 0));
    // Each ring holds 2 MiB, the same as the kRingSize that Take's buffer uses.
    EXPECT_EQ(handler.GetRing(0, 0)->Size(), 2u * 1024 * 1024);
    const std::pair<int, int> outside[] = {{9, 0}, {0, 3}, {-1, 0}, {0, -1}};
    for (const auto& o : outside) {
        SCOPED_TRACE(testing::Message() << o.first << "," << o.second);
        EXPECT_EQ(handler.GetRing(o.first, o.second), nullptr);
    }
}

TEST(HubPointDataHandler, AHeldRingOutlivesTheDistributor)
{
    const auto packet = Packet(2, 4, 2, 0x42);
    std::shared_ptr<HubPointRing> ring;
    {
        HubPointDataHandler handler(nullptr);
        // The shared_ptr keeps the ring alive after the handler is destroyed.
        ring = handler.GetRing(3, 1);
        handler.Distribute(packet.data(), packet.size());
    }
    EXPECT_EQ(Take(ring.get()), packet);
    // ReadAll removes what it returns, so a second take finds nothing.
    EXPECT_EQ(Take(ring.get()), std::vector<uint8_t>{});
}

TEST(HubPointDataHandler, AFullRingDropsWhatDoesNotFitAndKeepsTheRest)
{
    HubPointDataHandler handler(nullptr);
    HubPointRing* ring = handler.GetRing(0, 0).get();
    // This leaves exactly 1000 bytes free in the slot 1, sensor 1 ring.
    const std::vector<uint8_t> filler(2 * 1024 * 1024 - 1000, 0x11);
    ASSERT_EQ(ring->Write(filler.data(), static_cast<uint32_t>(filler.size())),
              static_cast<int>(filler.size()));

    const auto big = Packet(0, 1, 1, 0xA1);
    const auto small = Packet(6, 1, 1, 0xA6);
    const auto other = Packet(0, 1, 2, 0xA2);
    const auto read = Concat({big, small, other});
    // The type 0 packet does not fit into the 1000 free bytes and is dropped and counted. The
    // smaller type 6 packet after it still fits, and the packet for sensor 2 goes to another ring.
    handler.Distribute(read.data(), read.size());

    EXPECT_EQ(handler.DroppedPackets(), 1u);
    EXPECT_EQ(Take(ring), Concat({filler, small}));
    EXPECT_EQ(Take(handler.GetRing(0, 1).get()), other);
}

TEST(HubPointDataHandler, AChangeOfSensorsEmptiesEveryRingBeforeItAnswers)
{
    HubPointDataHandler handler(nullptr);
    const auto read = Concat({Packet(0, 1, 1, 1), Packet(2, 9, 3, 2), Packet(7, 5, 2, 3)});
    handler.Distribute(read.data(), read.size());
    QSignalSpy finished(&handler, &HubPointDataHandler::MsgSubLidarChangeFinished);
    bool emptyWhenAnswered = false;
    // The check runs inside the signal, so it sees the rings as they are when the answer is given,
    // not later.
    QObject::connect(&handler, &HubPointDataHandler::MsgSubLidarChangeFinished, [&] {
        emptyWhenAnswered = true;
        for (int s = 0; s < 9; ++s) {
            for (int i = 0; i < 3; ++i) {
                emptyWhenAnswered = emptyWhenAnswered && handler.GetRing(s, i)->Used() == 0;
            }
        }
    });

    handler.MsgSubLidarChangedHandle();

    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(emptyWhenAnswered);
    const auto next = Packet(6, 1, 1, 4);
    handler.Distribute(next.data(), next.size());
    // The handler distributes again after the change, and only the new packet is present.
    EXPECT_EQ(TakeAll(handler), (std::map<int, std::vector<uint8_t>>{{Ring(1, 1), next}}));
}

// The distributor empties a ring while a point worker takes from it. Every take must be whole
// packets, and no take that starts after an emptying may bring back a packet written before it.
TEST(HubPointDataHandler, EmptyingWhileAReaderTakesNeverHandsOutStaleOrTornBytes)
{
    HubPointDataHandler handler(nullptr);
    HubPointRing* ring = handler.GetRing(3, 1).get();
    constexpr int kPhases = 4000;
    constexpr int kPacketsPerPhase = 200;
    std::atomic<bool> done{false};
    // The reader loads this before it calls ReadAll, so a packet whose phase is at or below the
    // loaded value was written before an emptying that had already returned.
    std::atomic<int> emptiedThrough{-1};  // the last phase whose emptying has returned
    std::atomic<int> torn{0};
    std::atomic<int> stale{0};

    std::thread reader([&] {
        std::vector<uint8_t> buffer(HubPointDataHandler::kRingSize);
        while (!done.load()) {
            const int emptied = emptiedThrough.load();
            const int n = ring->ReadAll(buffer.data(), static_cast<uint32_t>(buffer.size()));
            // Every packet here is 42 bytes, so any count that is not a multiple of 42 means a
            // packet was split.
            if (n < 0 || n % 42 != 0) {
                torn.fetch_add(1);
                continue;
            }
            for (int at = 0; at < n; at += 42) {
                const uint8_t* p = buffer.data() + at;
                // The phase is stored little-endian in body bytes 18 and 19; 4000 phases fit in
                // those 16 bits.
                const int phase = p[18] | (p[19] << 8);
                // Offset 9 holds the type and offsets 1 and 2 the slot and id, and bytes 20 to 41
                // must all still be the fill byte.
                bool whole = p[9] == 6 && p[1] == 4 && p[2] == 2;
                for (int k = 20; k < 42; ++k) {
                    whole = whole && p[k] == 0x5A;
                }
                torn.fetch_add(whole ? 0 : 1);
                stale.fetch_add(phase <= emptied ? 1 : 0);
            }
        }
    });

    for (int phase = 0; phase < kPhases; ++phase) {
        std::vector<uint8_t> packet = Packet(6, 4, 2, 0x5A);
        packet[18] = static_cast<uint8_t>(phase);  // first body bytes: the phase
        packet[19] = static_cast<uint8_t>(phase >> 8);
        std::vector<uint8_t> read;
        // Each phase writes 200 copies, 8400 bytes, and then empties the ring at once.
        for (int k = 0; k < kPacketsPerPhase; ++k) {
            read.insert(read.end(), packet.begin(), packet.end());
        }
        handler.Distribute(read.data(), read.size());
        handler.MsgSubLidarChangedHandle();
        emptiedThrough = phase;
    }
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(stale.load(), 0);
    EXPECT_EQ(ring->Used(), 0u);
}

// A source that hands out queued reads, one per call, as the hub's link would.
class QueueSource {
public:
    void Push(std::vector<uint8_t> bytes)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reads.push_back(std::move(bytes));
    }
    // Returns 0 when no read is queued. A queued read larger than capacity is removed and answered
    // with -1.
    int Read(uint8_t* buffer, uint32_t capacity)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Every call is counted, empty ones included, so a count that stays still shows the timer
        // is not polling.
        ++m_calls;
        if (m_reads.empty()) {
            return 0;
        }
        std::vector<uint8_t> bytes = std::move(m_reads.front());
        m_reads.erase(m_reads.begin());
        if (bytes.size() > capacity) {
            return -1;
        }
        std::memcpy(buffer, bytes.data(), bytes.size());
        return static_cast<int>(bytes.size());
    }
    int Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;  // guards m_reads and m_calls
    std::vector<std::vector<uint8_t>> m_reads;
    int m_calls = 0;
};

TEST(HubPointDataHandler, DistributesOnItsTimerOnlyWhileStartedAndKeepsBytesAcrossAStop)
{
    QueueSource source;
    auto* handler = new HubPointDataHandler(
        [&source](uint8_t* buffer, uint32_t capacity) { return source.Read(buffer, capacity); });
    QThread thread;
    // The handler's timer and slots run in this thread, and the handler is deleted there once the
    // thread finishes.
    handler->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, handler, &QObject::deleteLater);
    thread.start();
    const auto setDistributing = [handler](bool on) {
        // A blocking queued call returns only after the handler's thread has carried out the
        // change.
        QMetaObject::invokeMethod(handler, "MsgDistributeStateChanged",
                                  Qt::BlockingQueuedConnection, Q_ARG(bool, on));
    };
    // GetRing(0, 0) is slot 1, sensor 1, and GetRing(8, 2) is slot 9, sensor 3.
    HubPointRing* ring11 = handler->GetRing(0, 0).get();
    HubPointRing* ring93 = handler->GetRing(8, 2).get();

    const auto first = Packet(0, 1, 1, 0x31);
    source.Push(Concat({first, Packet(2, 9, 3, 0x32)}));
    QTest::qWait(50);
    EXPECT_EQ(source.Calls(), 0) << "the timer must not run before the first start";

    setDistributing(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ring93->Used() > 0; }, 10000));
    setDistributing(false);
    const int callsAtStop = source.Calls();
    // After the stop, no further calls may reach the source.
    QTest::qWait(50);
    EXPECT_EQ(source.Calls(), callsAtStop);

    setDistributing(true);
    const auto second = Packet(7, 1, 1, 0x33);
    source.Push(second);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return ring11->Used() == first.size() + second.size(); }, 10000));
    setDistributing(false);
    EXPECT_EQ(Take(ring11), Concat({first, second}));

    thread.quit();
    thread.wait();
}

// Packets that reached the link after the last step of a run are distributed by the stop, not
// kept back for the next start.
TEST(HubPointDataHandler, AStopDistributesWhatArrivedSinceTheLastStep)
{
    QueueSource source;
    auto* handler = new HubPointDataHandler(
        [&source](uint8_t* buffer, uint32_t capacity) { return source.Read(buffer, capacity); });
    QThread thread;
    handler->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, handler, &QObject::deleteLater);
    thread.start();
    HubPointRing* ring42 = handler->GetRing(3, 1).get();

    QMetaObject::invokeMethod(handler, "MsgDistributeStateChanged", Qt::BlockingQueuedConnection,
                              Q_ARG(bool, true));
    const auto last = Packet(2, 4, 2, 0x41);
    // In the distributor's thread, so that no timer step runs between the arrival and the stop.
    QMetaObject::invokeMethod(
        handler,
        [&] {
            source.Push(last);
            handler->MsgDistributeStateChanged(false);
        },
        Qt::BlockingQueuedConnection);
    EXPECT_EQ(Take(ring42), last);

    // A stop without a run before it takes nothing.
    source.Push(Packet(2, 4, 2, 0x42));
    // ring42 is empty at this point because Take drained it above.
    const int calls = source.Calls();
    QMetaObject::invokeMethod(handler, "MsgDistributeStateChanged", Qt::BlockingQueuedConnection,
                              Q_ARG(bool, false));
    // The stop comes without a start before it, so it makes no call to the source and leaves the
    // pushed packet unread.
    EXPECT_EQ(source.Calls(), calls);
    EXPECT_EQ(ring42->Used(), 0u);

    thread.quit();
    thread.wait();
}

}  // namespace
