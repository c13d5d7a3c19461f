/*
 * Checks the payload builders and acknowledgement readers of sdk_command_set byte by byte.
 * Builders return an optional that is empty when the input is empty or exceeds a size or count
 * limit. A table of cases compares each builder's result with the expected bytes under a trace
 * label. Multi-byte fields are little-endian, except IPv4 addresses, whose octets come in dotted
 * order. Separate tests cover exact size limits, the slot-power range and reading
 * acknowledgements, including truncated input.
 */
#include "protocols/sdk/sdk_command_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

KeyValueParam Param(uint16_t key, Bytes value)
{
    KeyValueParam p;
    p.key = key;
    p.value = std::move(value);
    return p;
}

// Keys 1..count with empty values, as the read-parameter builders take them.
QVector<KeyValueParam> Keys(int count)
{
    QVector<KeyValueParam> keys;
    for (int i = 0; i < count; ++i) {
        keys.push_back(Param(static_cast<uint16_t>(i + 1), {}));
    }
    return keys;
}

// want set to nullopt means the builder must refuse the input.
struct BuildCase {
    const char* why;
    std::optional<Bytes> got;
    std::optional<Bytes> want;
};

TEST(SdkCommandSet, RequestData)
{
    QMap<QString, uint8_t> fans;
    // QMap iterates in key order, so this code precedes "1AB" in the hub-fan payload.
    fans.insert("0TFDG3B006H2Z11", 1);  // 15 characters
    fans.insert("1AB", 0);
    QVector<SubLidarParams> writeEntries(2);
    writeEntries[0].code = "3WE";
    writeEntries[0].params = {Param(1, {0x01})};
    writeEntries[1].code = "4X";
    writeEntries[1].params = {Param(2, {0x00}), Param(1, {0x01})};
    QVector<SubLidarParams> readEntries(1);
    readEntries[0].code = "5Y";
    readEntries[0].params = {Param(1, {}), Param(2, {})};

    // Worked numbers: port 50001 is 0xC351, written 0x51 0xC3. A write-parameter entry takes 4
    // header bytes plus its value, so a 1020-byte value totals 1024 and is accepted, while 1021
    // gives 1025 and is refused. 256 keys would wrap the one-byte count to 0. Multicast-reset
    // codes keep at most 15 characters and a zero 16th byte. Hub codes are each zero-filled to 16
    // bytes.
    const BuildCase kCases[] = {
        {"handshake data", SdkHandshakeData(0xC0A8010A, 50001, 50002),
         Bytes{
             0xC0, 0xA8, 0x01, 0x0A,  // host 192.168.1.10, octets in dotted order
             0x51, 0xC3,              // point port 50001
             0x52, 0xC3,              // command port 50002
             0x51, 0xC3,              // point port again
         }},
        {"IP configuration", SdkIpConfigData(SdkIpMode::Static, 0xC0A80132, 0xFFFFFF00, 0xC0A80101),
         Bytes{
             0x01,                    // static
             0xC0, 0xA8, 0x01, 0x32,  // 192.168.1.50
             0xFF, 0xFF, 0xFF, 0x00,  // 255.255.255.0
             0xC0, 0xA8, 0x01, 0x01,  // 192.168.1.1
         }},
        {"reboot", SdkRebootData(), Bytes{0x00, 0x00}},
        {"write parameters back to back",
         SdkWriteConfigParamsData({Param(1, {0x01}), Param(2, {0x07, 0x08})}),
         Bytes{
             0x01, 0x00, 0x01, 0x00, 0x01,        // key 1, length 1, value 1
             0x02, 0x00, 0x02, 0x00, 0x07, 0x08,  // key 2, length 2, value 7 8
         }},
        {"write parameters: empty list", SdkWriteConfigParamsData({}), std::nullopt},
        {"write parameters: 1024 bytes", SdkWriteConfigParamsData({Param(1, Bytes(1020, 0))}),
         [] {
             // 1020 is 0x03FC, written low byte first.
             Bytes b = {0x01, 0x00, 0xFC, 0x03};  // key 1, length 1020
             // The 1020 zero value bytes bring the payload to exactly 1024.
             b.resize(1024, 0);
             return b;
         }()},
        {"write parameters: 1025 bytes", SdkWriteConfigParamsData({Param(1, Bytes(1021, 0))}),
         std::nullopt},
        {"read parameters: count and keys", SdkReadConfigParamsData(Keys(2)),
         Bytes{
             0x02,        // two keys
             0x01, 0x00,  // key 1
             0x02, 0x00,  // key 2
         }},
        {"read parameters: no key", SdkReadConfigParamsData({}), std::nullopt},
        {"read parameters: 256 keys miscount in one byte", SdkReadConfigParamsData(Keys(256)),
         std::nullopt},
        {"read parameters: 511 keys", SdkReadConfigParamsData(Keys(511)), std::nullopt},
        {"request upgrade", SdkRequestUpgradeData(0x11, 0x22, 0x44332211, 0x55),
         Bytes{0x11, 0x22, 0x11, 0x22, 0x33, 0x44, 0x55}},
        {"upgrade data", SdkUpgradeData(0x00010203, 2, 0x01, Bytes{0xDE, 0xAD}.data()),
         Bytes{
             0x03, 0x02, 0x01, 0x00,  // offset
             0x02, 0x00, 0x00, 0x00,  // length 2
             0x01, 0x00, 0x00, 0x00,  // flag, three zero bytes
             0xDE, 0xAD,              // image bytes
         }},
        {"upgrade data of 1025 bytes", SdkUpgradeData(0, 1025, 0, Bytes(1025).data()),
         std::nullopt},
        {"multicast reset, 15-character code", SdkMulticastResetData("0TFDG3B006H2Z11", 1),
         Bytes{
             '0', 'T', 'F', 'D', 'G', '3', 'B', '0', '0', '6', 'H', '2', 'Z', '1', '1',  // code
             0x00,  // 16th byte always zero
             0x01,  // value
         }},
        {"multicast reset, 16 characters keep 15", SdkMulticastResetData("ABCDEFGHIJKLMNOP", 0),
         Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 0, 0}},
        {"extrinsics", SdkExtrinsicsData(1.0f, -2.0f, 0.5f, 100, -1, 0x12345678),
         Bytes{
             0x00, 0x00, 0x80, 0x3F,  // roll 1.0
             0x00, 0x00, 0x00, 0xC0,  // pitch -2.0
             0x00, 0x00, 0x00, 0x3F,  // yaw 0.5
             0x64, 0x00, 0x00, 0x00,  // x 100 mm
             0xFF, 0xFF, 0xFF, 0xFF,  // y -1 mm
             0x78, 0x56, 0x34, 0x12,  // z
         }},
        {"hub fans: each code zero-filled whatever the one before", SdkHubCodeValueData(fans),
         Bytes{
             0x02,  // two entries, in code order
             '0',  'T', 'F', 'D', 'G', '3', 'B', '0',
             '0',  '6', 'H', '2', 'Z', '1', '1', 0x00,
             0x01,  // value
             '1',  'A', 'B', 0,   0,   0,   0,   0,
             0,    0,   0,   0,   0,   0,   0,   0,  // short code
             0x00,                                   // value
         }},
        {"hub code list", SdkHubCodeListData({"1AB"}),
         Bytes{0x01, '1', 'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"hub write configuration", SdkHubWriteSubLidarConfigData(writeEntries),
         Bytes{
             '3',  'W',  'E',  0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // code
             0x01, 0x00,                                                     // one parameter
             0x01, 0x00, 0x01, 0x00, 0x01,                                   // key 1 = 1
             '4',  'X',  0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // code
             0x02, 0x00,                                                     // two parameters
             0x02, 0x00, 0x01, 0x00, 0x00,                                   // key 2 = 0
             0x01, 0x00, 0x01, 0x00, 0x01,                                   // key 1 = 1
         }},
        {"hub write configuration: empty", SdkHubWriteSubLidarConfigData({}), std::nullopt},
        {"hub read configuration", SdkHubReadSubLidarConfigData(readEntries),
         Bytes{
             '5',  'Y',  0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // code
             0x02,                                                        // two keys
             0x01, 0x00, 0x02, 0x00,                                      // keys 1 and 2
         }},
        {"hub read configuration: empty", SdkHubReadSubLidarConfigData({}), std::nullopt},
        {"loader enter upgrade", SdkLoaderEnterUpgradeData(), Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"loader sub-lidars enter upgrade",
         SdkLoaderSubLidarsEnterUpgradeData(Bytes{0x02, 0x41}.data(), 2), Bytes{0x01, 0x02, 0x41}},
        {"loader sub-lidars beyond 1500 bytes",
         SdkLoaderSubLidarsEnterUpgradeData(Bytes(1500).data(), 1500), std::nullopt},
    };
    // SCOPED_TRACE tags any failure with the case's why text.
    for (const BuildCase& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(SdkCommandSet, SizeLimits)
{
    // 1024 image bytes plus 12 header bytes (offset, length, flag and three zero bytes) give 1036.
    auto upgrade = SdkUpgradeData(0, 1024, 0, Bytes(1024).data());
    ASSERT_TRUE(upgrade);
    EXPECT_EQ(upgrade->size(), 1036u);

    // The count byte holds 255 keys; the 1 + 255 * 2 bytes stay within the request limit.
    auto keys = SdkReadConfigParamsData(Keys(255));
    ASSERT_TRUE(keys);
    // One count byte plus 255 two-byte keys gives 511.
    EXPECT_EQ(keys->size(), 511u);
    EXPECT_EQ((*keys)[0], 255);

    // Returns a plain vector: the two leading bytes, then the 256 bytes copied from the pointer,
    // 258 in all.
    auto complete = SdkCompleteTransferData(7, 8, Bytes(256, 0x33).data());
    EXPECT_EQ(complete.size(), 258u);
    EXPECT_EQ(complete[0], 7);
    EXPECT_EQ(complete[1], 8);

    // 88 sensors with no key fit in 1500 bytes (17 bytes each), 89 do not.
    QVector<SubLidarParams> many(88);
    EXPECT_TRUE(SdkHubReadSubLidarConfigData(many));
    many.resize(89);
    EXPECT_FALSE(SdkHubReadSubLidarConfigData(many));

    QStringList codes;
    for (int i = 0; i < 256; ++i) {
        codes << QString::number(i);
    }
    EXPECT_FALSE(SdkHubCodeListData(codes)) << "256 codes do not fit the count byte";
}

TEST(SdkCommandSet, SlotPowerRange)
{
    struct Case {
        uint8_t slot;
        uint8_t on;
        bool sent;
    };
    // Only slots 1 to 9 and on values 0 or 1 are accepted: slot 0, slot 10 and on 2 are refused.
    const Case kCases[] = {
        {0, 1, false}, {10, 1, false}, {1, 2, false}, {9, 0, true}, {1, 1, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "slot " << int(c.slot) << " on " << int(c.on));
        const auto data = SdkHubSlotPowerData(c.slot, c.on);
        EXPECT_EQ(data.has_value(), c.sent);
        if (data) {
            // An accepted payload is just the slot byte followed by the on byte.
            EXPECT_EQ(*data, (Bytes{c.slot, c.on}));
        }
    }
}

TEST(SdkCommandSet, AcknowledgementReaders)
{
    // Read-parameter acknowledgement: set 0, id 0x0C, code 0, value16, value8, parameters.
    const Bytes ack = {
        0x00, 0x0C, 0x00,              // set, id, return code
        0x34, 0x12,                    // 16-bit value
        0x05,                          // byte
        0x01, 0x00, 0x01, 0x00, 0x01,  // key 1, length 1, value 1
        0x02, 0x00, 0x00, 0x00,        // key 2, empty value
    };
    // The return code is byte 2, so two bytes are too few and give nullopt.
    EXPECT_EQ(ReadSdkReturnCode(ack.data(), ack.size()), 0);
    EXPECT_EQ(ReadSdkReturnCode(ack.data(), 2), std::nullopt);
    const auto head = ReadSdkParamAck(ack.data(), ack.size());
    ASSERT_TRUE(head);
    EXPECT_EQ(head->retCode, 0);
    EXPECT_EQ(head->value16, 0x1234);
    EXPECT_EQ(head->value8, 5);
    // Five bytes stop before value8 at index 5, so the header read fails.
    EXPECT_FALSE(ReadSdkParamAck(ack.data(), 5));

    // Parameters start at offset 6, after set, id, return code, value16 and value8.
    const auto params = ReadKeyValueParams(ack.data() + 6, ack.size() - 6);
    ASSERT_TRUE(params);
    ASSERT_EQ(params->size(), 2);
    EXPECT_EQ((*params)[0].key, 1);
    EXPECT_EQ((*params)[0].value, Bytes{0x01});
    EXPECT_EQ((*params)[1].key, 2);
    EXPECT_TRUE((*params)[1].value.empty());

    struct Case {
        const char* why;
        Bytes bytes;
    };
    const Case kTruncated[] = {
        {"ends inside a parameter head", {0x01, 0x00, 0x01}},
        {"value longer than the bytes", {0x01, 0x00, 0x03, 0x00, 0x01, 0x02}},
    };
    for (const Case& c : kTruncated) {
        SCOPED_TRACE(c.why);
        // A truncated list is refused as a whole; no partial list is returned.
        EXPECT_FALSE(ReadKeyValueParams(c.bytes.data(), c.bytes.size()));
    }

    const Bytes text = {
        0x00, 0xFF, 0x00,  // set, id, return code
        0x03, 0x00,        // length 3
        'a',  '=',  0xE9,  // Latin-1 text
    };
    // A 16-bit length at bytes 3–4 is followed by the text, decoded as Latin-1, so 0xE9 becomes
    // U+00E9.
    EXPECT_EQ(ReadSdkFirmwareTypeText(text.data(), text.size()), QString::fromLatin1("a=\xE9"));
    // Seven bytes leave only 2 after the header, fewer than the stated 3.
    EXPECT_FALSE(ReadSdkFirmwareTypeText(text.data(), text.size() - 1)) << "length beyond bytes";
    // Four bytes end inside the length field.
    EXPECT_FALSE(ReadSdkFirmwareTypeText(text.data(), 4));

    // Return codes 0 and 167 count as accepted by the loader, and 1 does not.
    EXPECT_TRUE(IsSdkLoaderAccepted(0));
    EXPECT_TRUE(IsSdkLoaderAccepted(167));
    EXPECT_FALSE(IsSdkLoaderAccepted(1));
}

}  // namespace
