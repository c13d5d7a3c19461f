/*
 * Checks the single-sensor reply readers against byte records built by hand. Each test lays out a
 * payload field by field, reads it, then shortens it or passes null to pin down exactly where the
 * reader stops. No socket or device is involved, so each case shows only the byte layout and the
 * length rules: which lengths are refused, which are padded with zeros, and which end a walk
 * early.
 */
#include "devices/lidar_ack.h"

#include <gtest/gtest.h>

#include <vector>

TEST(LidarAckTest, HeartbeatNeedsSixBytes)
{
    const std::vector<uint8_t> data = {
        0x01,                    // work state: normal
        0x00,                    // further byte
        0x00, 0x00, 0x00, 0x40,  // status code 0x40000000 (level 1)
        0xEE,                    // beyond the record: not read
    };
    // The reader needs the first six bytes and accepts more; the seventh byte, 0xEE, does not
    // change the result.
    const auto heartbeat = ReadLidarHeartbeat(data.data(), data.size());
    ASSERT_TRUE(heartbeat);
    EXPECT_EQ(heartbeat->workState, 1);
    EXPECT_EQ(heartbeat->statusCode, 0x40000000u);
    // Five bytes are one short of the record, so the reader returns an empty optional instead of
    // reading past the end.
    EXPECT_FALSE(ReadLidarHeartbeat(data.data(), 5));
    // A null pointer is refused even when the size given would be enough.
    EXPECT_FALSE(ReadLidarHeartbeat(nullptr, 6));
}

TEST(LidarAckTest, FirmwareVersionPadsEachByteToTwoDigits)
{
    struct Case {
        std::array<uint8_t, 4> bytes;
        const char* want;
    };
    // The first two bytes are padded to two digits and separated by dots. The last two are written
    // together, each padded to two digits. A byte above 99, such as 255, keeps all three digits,
    // which gives "25507".
    const Case kCases[] = {
        {{3, 8, 0, 0}, "03.08.0000"},
        {{1, 10, 255, 7}, "01.10.25507"},
        {{0, 0, 0, 0}, "00.00.0000"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(FormatFirmwareVersion(c.bytes), QString::fromLatin1(c.want));
        // The array formatter and the raw-byte reader must give the same text for the same four
        // bytes.
        EXPECT_EQ(ReadLidarFirmwareVersion(c.bytes.data(), 4), QString::fromLatin1(c.want));
    }
    const uint8_t shortData[] = {1, 2, 3};
    // Three bytes cannot hold the four version bytes, so the reader returns nothing.
    EXPECT_FALSE(ReadLidarFirmwareVersion(shortData, sizeof(shortData)));
}

TEST(LidarAckTest, ExtrinsicsInDegreesAndMillimetres)
{
    const std::vector<uint8_t> data = {
        0x00, 0x00, 0x80, 0x3F,  // roll 1.0
        0x00, 0x00, 0x00, 0xC0,  // pitch -2.0
        0x00, 0x00, 0x34, 0x43,  // yaw 180.0
        0xD2, 0x04, 0x00, 0x00,  // x 1234 mm
        0x2E, 0xFB, 0xFF, 0xFF,  // y -1234 mm
        0x00, 0x00, 0x00, 0x00,  // z 0
    };
    // The record is 24 bytes: three little-endian floats in degrees, then three little-endian
    // int32 values in millimetres.
    const auto e = ReadLidarExtrinsics(data.data(), data.size());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->roll, 1.0f);
    EXPECT_EQ(e->pitch, -2.0f);
    EXPECT_EQ(e->yaw, 180.0f);
    EXPECT_EQ(e->x, 1234);
    EXPECT_EQ(e->y, -1234);
    EXPECT_EQ(e->z, 0);
    // The pose holds metres, so the millimetre values are divided by 1000: 1234 becomes 1.234 and
    // -1234 becomes -1.234.
    const ExtrinsicPose pose = ExtrinsicsToPose(*e);
    EXPECT_EQ(pose.x, 1.234f);
    EXPECT_EQ(pose.y, -1.234f);
    // 23 bytes is one short of the 24-byte record, so nothing is returned.
    EXPECT_FALSE(ReadLidarExtrinsics(data.data(), 23));
}

TEST(LidarAckTest, PoseToMillimetresTruncatesTowardZero)
{
    struct Case {
        float metres;
        int32_t mm;
    };
    // Metres times 1000, truncated toward zero. 1.2345 gives 1234.5, then 1234. -1.2345 gives
    // -1234, not -1235. ±0.0009 gives 0. 1e9 m is 1e12 mm, which is pinned to the int32 limits
    // instead of wrapping.
    const Case kCases[] = {
        {1.2345f, 1234},      {-1.2345f, -1234},          {0.0009f, 0}, {-0.0009f, 0}, {2.0f, 2000},
        {1.0e9f, 2147483647}, {-1.0e9f, -2147483647 - 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.metres);
        ExtrinsicPose pose;
        pose.x = c.metres;
        // A fractional yaw checks that angles pass through the conversion unchanged while only the
        // distance is truncated.
        pose.yaw = 45.5f;
        const LidarExtrinsicsMm e = PoseToExtrinsics(pose);
        EXPECT_EQ(e.x, c.mm);
        EXPECT_EQ(e.yaw, 45.5f);
    }
}

TEST(LidarAckTest, IpInfoCountsBytesAShortReplyLacksAsZero)
{
    // 13 bytes: the mode byte, then four bytes each for address, mask and gateway, in network
    // order.
    const std::vector<uint8_t> data = {
        0x01,                    // mode: static
        0xC0, 0xA8, 0x01, 0x32,  // address 192.168.1.50
        0xFF, 0xFF, 0xFF, 0x00,  // mask 255.255.255.0
        0xC0, 0xA8, 0x01, 0x01,  // gateway 192.168.1.1
    };
    const auto info = ReadLidarIpInfo(data.data(), data.size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->mode, 1);
    EXPECT_EQ(info->address, (std::array<uint8_t, 4>{192, 168, 1, 50}));
    EXPECT_EQ(info->mask, (std::array<uint8_t, 4>{255, 255, 255, 0}));
    EXPECT_EQ(info->gateway, (std::array<uint8_t, 4>{192, 168, 1, 1}));
    // A success without data bytes is an all-zero record.
    for (const uint8_t* none : {data.data(), static_cast<const uint8_t*>(nullptr)}) {
        // Size 0 succeeds with a valid pointer and with null alike, so a success reply without
        // data is not an error.
        const auto empty = ReadLidarIpInfo(none, 0);
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->mode, 0);
        EXPECT_EQ(empty->address, (std::array<uint8_t, 4>{}));
        EXPECT_EQ(empty->mask, (std::array<uint8_t, 4>{}));
        EXPECT_EQ(empty->gateway, (std::array<uint8_t, 4>{}));
    }
    // Null together with a non-zero size is refused.
    EXPECT_FALSE(ReadLidarIpInfo(nullptr, 5));
    // Read through a copy of exactly size bytes, so a read past the reply would be caught by
    // the sanitizer pass.
    for (size_t size : {5u, 9u, 12u}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> shortReply(data.begin(), data.begin() + size);
        const auto cut = ReadLidarIpInfo(shortReply.data(), shortReply.size());
        ASSERT_TRUE(cut);
        EXPECT_EQ(cut->address, (std::array<uint8_t, 4>{192, 168, 1, 50}));
        // At 5 bytes only the mode and address are present, so the mask reads as zero. At 9 bytes
        // the mask is complete.
        EXPECT_EQ(cut->mask, size >= 9 ? (std::array<uint8_t, 4>{255, 255, 255, 0})
                                       : (std::array<uint8_t, 4>{}));
        EXPECT_EQ(cut->gateway, size == 12 ? (std::array<uint8_t, 4>{192, 168, 1, 0})
                                           : (std::array<uint8_t, 4>{}));
    }
}

TEST(LidarAckTest, ConfigParamWalkAppliesEntriesBeforeACutOne)
{
    // The walk skips the first three bytes. Each entry is then a 16-bit key, a 16-bit length and
    // that many value bytes.
    const std::vector<uint8_t> data = {
        0x00, 0x00, 0x00,        // 16-bit value and byte after the return code
        0x02, 0x00, 0x01, 0x00,  // key 2 (scan pattern), length 1
        0x05,                    // value 5
        0x01, 0x00, 0x02, 0x00,  // key 1 (high sensitivity), length 2
        0x01, 0x09,              // value 1, 9
        0x02, 0x00, 0x04, 0x00,  // key 2, length 4: runs past the end
        0x07, 0x07,
    };
    // 20 bytes: the entries at offsets 3 and 8 fit. The one at 14 declares 4 value bytes but only
    // 2 remain, so it is dropped and the walk stops.
    const QVector<KeyValueParam> params = WalkConfigParamReply(data.data(), data.size());
    ASSERT_EQ(params.size(), 2);
    EXPECT_EQ(params[0].key, 2);
    EXPECT_EQ(params[0].value, std::vector<uint8_t>{5});
    EXPECT_EQ(params[1].key, 1);
    EXPECT_EQ(params[1].value, (std::vector<uint8_t>{1, 9}));
    // An entry head cut short ends the walk as well.
    EXPECT_EQ(WalkConfigParamReply(data.data(), 10).size(), 1);
    // At 3 bytes nothing follows the skipped prefix. At 1 byte the data is shorter than the prefix
    // itself.
    EXPECT_TRUE(WalkConfigParamReply(data.data(), 3).isEmpty());
    EXPECT_TRUE(WalkConfigParamReply(data.data(), 1).isEmpty());
}

TEST(LidarAckTest, FirmwareTypeTextRules)
{
    struct Case {
        const char* why;
        const char* text;
        bool wellFormed;
        bool application;
        int pairs;
    };
    // The text is split at each single space into key:value parts. A part without exactly one
    // colon, including the empty part left by a double space, marks the whole text malformed with
    // no pairs. Only the first value of FmType counts, and the result is application only when
    // that value is App.
    const Case kCases[] = {
        {"application firmware", "FmType:App", true, true, 1},
        {"loader firmware", "FmType:Loader", true, false, 1},
        {"no FmType key", "Ver:1.2", true, false, 1},
        {"valid pair then a part without a colon", "FmType:App junk", false, false, 0},
        {"two spaces leave an empty part", "FmType:App  Ver:1", false, false, 0},
        {"two colons in one part", "FmType:App:x", false, false, 0},
        {"first value of a key wins", "FmType:App Ver:2 FmType:Loader", true, true, 2},
        {"empty text", "", false, false, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        const QByteArray text(c.text);
        // The length is a little-endian 16-bit field; only its low byte is set because every text
        // here is shorter than 256 bytes.
        std::vector<uint8_t> data = {static_cast<uint8_t>(text.size()), 0x00};  // 16-bit length
        data.insert(data.end(), text.begin(), text.end());
        const FirmwareTypeInfo info = ParseFirmwareTypeText(data.data(), data.size());
        // hasData is set whenever data is present, even for empty or malformed text.
        EXPECT_TRUE(info.hasData);
        EXPECT_EQ(info.wellFormed, c.wellFormed);
        EXPECT_EQ(info.application, c.application);
        EXPECT_EQ(info.pairs.size(), c.pairs);
    }
    // Without data, hasData is false.
    EXPECT_FALSE(ParseFirmwareTypeText(nullptr, 0).hasData);
    // A length beyond the data reads what there is.
    const std::vector<uint8_t> longer = {0x40, 0x00, 'F', 'm', 'T', 'y',
                                         'p',  'e',  ':', 'A', 'p', 'p'};
    // The declared length is 0x40 (64), but only ten text bytes follow; the reader uses those ten
    // and still finds FmType:App.
    EXPECT_TRUE(ParseFirmwareTypeText(longer.data(), longer.size()).application);
}

TEST(LidarAckTest, ExceptionStatusIsExactlySixBytes)
{
    const std::vector<uint8_t> payload = {
        0x00,                    // command set
        0x07,                    // command id: exception status
        0x00, 0x00, 0x00, 0x80,  // status code 0x80000000 (level 2)
    };
    // The whole payload is read, command set and id included, so the status code sits at bytes 2
    // to 5.
    EXPECT_EQ(ReadLidarExceptionStatus(payload.data(), payload.size()), 0x80000000u);
    std::vector<uint8_t> seven = payload;
    seven.push_back(0);
    // Seven bytes are refused just like five, so the payload must be exactly six bytes long.
    EXPECT_FALSE(ReadLidarExceptionStatus(seven.data(), seven.size()));
    EXPECT_FALSE(ReadLidarExceptionStatus(payload.data(), 5));
}
