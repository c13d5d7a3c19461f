/*
 * Checks the byte ring buffer through its public calls. Allocate sets a capacity. Write adds a
 * block only when all of it fits and returns -1 otherwise. ReadAll drains everything held into a
 * destination and returns the count, or 0 when empty, or -1 when the destination is too small. The
 * tests show that a ring of size 8 holds only 7 bytes, that writes wrap past the end of the
 * storage, and that writes fail with no storage or after Free. The last test runs a writer thread
 * against the reading test thread to show that bytes arrive whole and in order.
 */
#include "core/ByteRingBuffer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(ByteRingBuffer, SizeEightHoldsSevenBytes)
{
    ByteRingBuffer ring;
    ASSERT_TRUE(ring.Allocate(8));
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(ring.Write(bytes, 7), 7);
    // With 7 of 8 held, one more byte would fill every slot, so the write is refused whole with -1
    // rather than partly stored.
    EXPECT_EQ(ring.Write(bytes + 7, 1), -1);
    uint8_t out[8] = {};
    EXPECT_EQ(ring.ReadAll(out, sizeof out), 7);
    // Draining freed the slots, so the same byte now fits.
    EXPECT_EQ(ring.Write(bytes + 7, 1), 1);
}

TEST(ByteRingBuffer, WrapsAroundTheEnd)
{
    ByteRingBuffer ring;
    ASSERT_TRUE(ring.Allocate(8));
    const uint8_t first[3] = {9, 9, 9};
    uint8_t out[8] = {};
    ASSERT_EQ(ring.Write(first, 3), 3);
    // Writing and draining 3 bytes leaves the ring empty but not at its start, so the next six
    // bytes have to wrap.
    ASSERT_EQ(ring.ReadAll(out, sizeof out), 3);
    const uint8_t bytes[6] = {10, 11, 12, 13, 14, 15};
    ASSERT_EQ(ring.Write(bytes, 6), 6);  // 5 at the end, 1 at the start
    EXPECT_EQ(ring.ReadAll(out, sizeof out), 6);
    // ReadAll must join both pieces back in the order they were written.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), std::vector<uint8_t>(bytes, bytes + 6));
}

TEST(ByteRingBuffer, RefusesWhatDoesNotFitWhole)
{
    ByteRingBuffer ring;
    const uint8_t bytes[4] = {1, 2, 3, 4};
    uint8_t out[4] = {};
    EXPECT_EQ(ring.Write(bytes, 4), -1) << "no storage yet";
    EXPECT_EQ(ring.ReadAll(out, 4), 0);
    ASSERT_TRUE(ring.Allocate(8));
    ASSERT_TRUE(ring.Allocate(16)) << "allocating twice replaces the storage";
    EXPECT_EQ(ring.Size(), 16u);
    ASSERT_EQ(ring.Write(bytes, 4), 4);
    EXPECT_EQ(ring.ReadAll(out, 3), -1) << "destination too small";
    EXPECT_EQ(ring.Used(), 4u) << "the bytes stay in the ring";
    ring.Clear();
    // Clear drops the held bytes without reading them, so the ring reads as empty.
    EXPECT_EQ(ring.ReadAll(out, 4), 0);
    ring.Free();
    // After Free the ring behaves as it did before Allocate.
    EXPECT_EQ(ring.Write(bytes, 1), -1);
}

TEST(ByteRingBuffer, OneWriterAndOneReaderSeeEveryByteInOrder)
{
    ByteRingBuffer ring;
    ASSERT_TRUE(ring.Allocate(4096));
    // Four million bytes through a 4096-byte ring force many wraps and many full or empty moments
    // on both sides.
    constexpr uint32_t kTotal = 4'000'000;
    std::thread writer([&] {
        uint8_t chunk[997];
        uint32_t sent = 0;
        while (sent < kTotal) {
            // 997 does not divide 4096, so chunk edges fall at shifting places relative to the
            // wrap point.
            const uint32_t n = std::min<uint32_t>(sizeof chunk, kTotal - sent);
            for (uint32_t i = 0; i < n; ++i) {
                // Each byte is derived from its index as index times 31, truncated to 8 bits, so
                // the reader can check order without shared state; for example, index 9 gives 279,
                // which is stored as 23.
                chunk[i] = static_cast<uint8_t>((sent + i) * 31u);
            }
            // A full ring refuses the whole chunk, so the writer yields and retries until the
            // reader has drained enough.
            while (ring.Write(chunk, n) < 0) {
                std::this_thread::yield();
            }
            sent += n;
        }
    });
    std::vector<uint8_t> out(4096);
    uint32_t received = 0;
    bool inOrder = true;
    while (received < kTotal) {
        // The destination matches the ring size, which holds at most 4095 bytes, so the too-small
        // result of -1 cannot occur.
        const int n = ring.ReadAll(out.data(), static_cast<uint32_t>(out.size()));
        ASSERT_GE(n, 0);
        for (int i = 0; i < n; ++i) {
            // Recomputes the expected byte from the running count; one mismatch latches false for
            // the rest of the run.
            inOrder = inOrder && out[i] == static_cast<uint8_t>((received + i) * 31u);
        }
        received += static_cast<uint32_t>(n);
        // An empty ring gives 0, and yielding lets the writer run.
        if (n == 0) {
            std::this_thread::yield();
        }
    }
    writer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received, kTotal);
}

}  // namespace
