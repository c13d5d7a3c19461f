/*
 * Exercises ByteBuffer's growth rule, its copying between buffers and its errors. A new buffer
 * holds 65536 bytes; an append that fills the buffer grows it to twice the needed length and logs
 * one debug line. AppendFrom empties its source, Reserve below the length is refused, and a
 * released buffer grows again on the next append.
 */
#include "core/ByteBuffer.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QtGlobal>

#include <numeric>
#include <vector>

namespace {

// Filled by Capture while it is installed as Qt's message handler.
QStringList g_debugLines;

void Capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_debugLines << message;
}

// Returns n bytes counting up from start and wrapping past 255. For example, Sequence(3, 7) gives
// 7, 8, 9.
std::vector<uint8_t> Sequence(size_t n, uint8_t start = 0)
{
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
}

TEST(ByteBuffer, GrowsWhenTheNewBytesFillItExactly)
{
    ByteBuffer buffer;
    EXPECT_EQ(buffer.GetCapacity(), 65536u);
    const std::vector<uint8_t> bytes = Sequence(65536);
    g_debugLines.clear();
    // The handler is installed only around the Append, so only that call's messages are captured;
    // the previous handler is restored right after.
    QtMessageHandler previous = qInstallMessageHandler(Capture);
    // 65536 new bytes exactly fill the 65536 capacity, and the buffer still grows, to 2 × 65536 =
    // 131072.
    EXPECT_EQ(buffer.Append(bytes.data(), bytes.size()), 1);
    qInstallMessageHandler(previous);
    EXPECT_EQ(buffer.GetCapacity(), 131072u);
    EXPECT_EQ(buffer.GetLength(), 65536u);
    ASSERT_EQ(g_debugLines.size(), 1);
    EXPECT_TRUE(g_debugLines[0].contains("reserve from ") && g_debugLines[0].contains("65536") &&
                g_debugLines[0].contains(" to ") && g_debugLines[0].contains("131072"))
        << g_debugLines[0].toStdString();
    EXPECT_EQ(std::vector<uint8_t>(buffer.Data(), buffer.Data() + 65536), bytes);
}

TEST(ByteBuffer, GrowsToTwiceTheNeededLength)
{
    ByteBuffer buffer;
    const std::vector<uint8_t> first = Sequence(60000);
    const std::vector<uint8_t> second = Sequence(10000, 7);
    ASSERT_EQ(buffer.Append(first.data(), first.size()), 1);
    ASSERT_EQ(buffer.Append(second.data(), second.size()), 1);
    // 60000 + 10000 = 70000 bytes exceed 65536, so capacity becomes 2 × 70000 = 140000 rather than
    // double the old 65536.
    EXPECT_EQ(buffer.GetCapacity(), 2u * 70000u);
    // The second sequence starts at 7, so offset 60000 marks where it begins.
    EXPECT_EQ(buffer.Data()[60000], 7);
    EXPECT_EQ(buffer.Data()[59999], first[59999]);
}

TEST(ByteBuffer, AppendFromEmptiesTheSourceButKeepsItsStorage)
{
    ByteBuffer source;
    ByteBuffer target;
    const std::vector<uint8_t> bytes = Sequence(100);
    ASSERT_EQ(source.Append(bytes.data(), bytes.size()), 1);
    ASSERT_EQ(target.Append(bytes.data(), 10), 1);
    // 10 bytes plus the source's 100 gives 110. Offset 10 holds the source's first byte, 0, and
    // offset 109 its last, 99.
    EXPECT_EQ(target.AppendFrom(source), 1);
    EXPECT_EQ(source.GetLength(), 0u);
    EXPECT_EQ(source.GetCapacity(), 65536u);
    ASSERT_EQ(target.GetLength(), 110u);
    EXPECT_EQ(target.Data()[10], 0);
    EXPECT_EQ(target.Data()[109], 99);
}

TEST(ByteBuffer, ReserveBelowTheLengthIsRefusedAndKeepsTheBytes)
{
    ByteBuffer buffer;
    const std::vector<uint8_t> bytes = Sequence(200);
    ASSERT_EQ(buffer.Append(bytes.data(), bytes.size()), 1);
    // 100 is below the length of 200, so Reserve returns -1 and sets error 1. Reserve(200), equal
    // to the length, succeeds and resets the error to 0.
    EXPECT_EQ(buffer.Reserve(100), -1);
    EXPECT_EQ(buffer.GetError(), 1);
    EXPECT_EQ(buffer.GetLength(), 200u);
    EXPECT_EQ(std::vector<uint8_t>(buffer.Data(), buffer.Data() + 200), bytes);
    EXPECT_EQ(buffer.Reserve(200), 1);
    EXPECT_EQ(buffer.GetError(), 0);
    EXPECT_EQ(std::vector<uint8_t>(buffer.Data(), buffer.Data() + 200), bytes);
}

TEST(ByteBuffer, ReleasedBufferGrowsAgainOnAppend)
{
    ByteBuffer buffer;
    // Release drops the capacity to 0; the one-byte Append must then grow the buffer again.
    buffer.Release();
    EXPECT_EQ(buffer.GetCapacity(), 0u);
    const uint8_t byte = 42;
    EXPECT_EQ(buffer.Append(&byte, 1), 1);
    EXPECT_EQ(buffer.GetLength(), 1u);
    EXPECT_EQ(buffer.Data()[0], 42);
}

}  // namespace
