#include "devices/hub_wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A 16-byte code field: the characters, then zero bytes.
Bytes Code(const char* text)
{
    Bytes field(16, 0);
    std::memcpy(field.data(), text, std::min<size_t>(std::strlen(text), 16));
    return field;
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

TEST(HubWire, SubLidarListTakesEachEntryAndTheLaterOfTwoWithOneCode)
{
    const Bytes data = Cat({
        {0x04},                    // count 4, three present
        Code("SUBA00000000001"),   // code
        {0x01},                    // DeviceType Arkel
        {0x01, 0x0A, 0x02, 0x07},  // firmware
        {0x01},                    // slot 1
        {0x01},                    // sensor id 1
        Code("SUBB00000000002"),   // code
        {0x02},                    // DeviceType Fasta
        {0x02, 0x00, 0x00, 0x01},  // firmware
        {0x04},                    // slot 4
        {0x02},                    // sensor id 2
        Code("SUBA00000000001"),   // the first code again
        {0x07},                    // DeviceType Gorva
        {0x03, 0x00, 0x00, 0x09},  // firmware
        {0x09},                    // slot 9
        {0x03},                    // sensor id 3
        {0x00, 0x00, 0x00},        // a cut fourth entry
    });
    const auto list = ReadHubSubLidarList(data.data(), data.size());
    ASSERT_EQ(list.size(), 2);
    const HubSubLidarListEntry a = list.value("SUBA00000000001");
    EXPECT_EQ(a.deviceType, 7);
    EXPECT_EQ(a.slot, 9);
    EXPECT_EQ(a.lidarId, 3);
    EXPECT_EQ(Bytes(a.firmware, a.firmware + 4), (Bytes{3, 0, 0, 9}));
    const HubSubLidarListEntry b = list.value("SUBB00000000002");
    EXPECT_EQ(b.deviceType, 2);
    EXPECT_EQ(b.slot, 4);
    EXPECT_EQ(b.lidarId, 2);
    EXPECT_TRUE(ReadHubSubLidarList(data.data(), 0).isEmpty());
}

TEST(HubWire, StatusAndPerSensorValuesKeepTheFirstEntryOfACode)
{
    const Bytes status = Cat({
        {0x02},                    // count
        Code("SUBA00000000001"),   // code
        {0x01},                    // work state normal
        {0x01},                    // rain/fog on
        {0x01, 0x00, 0x00, 0x40},  // status code 0x40000001
        Code("SUBA00000000001"),   // same code again
        {0x04},                    // work state error
        {0x00},                    // rain/fog off
        {0x00, 0x00, 0x00, 0x80},  // status code
    });
    const auto s = ReadHubSubLidarStatus(status.data(), status.size());
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s.value("SUBA00000000001").workState, 1);
    EXPECT_EQ(s.value("SUBA00000000001").rainFog, 1);
    EXPECT_EQ(s.value("SUBA00000000001").statusCode, 0x40000001u);

    const Bytes fans = Cat({
        {0x04},                   // count
        {0x00},                   // result valid
        Code("SUBA00000000001"),  // code
        {0x01},                   // fan on
        {0x00},                   // result valid
        Code("SUBA00000000001"),  // same code
        {0x00},                   // fan off
        {0x01},                   // result invalid
        Code("SUBB00000000002"),  // code
        {0x01},                   // value not taken
        {0x00},                   // result valid
        Code("SUBC00000000003"),  // code
        {0x03},                   // value 3
    });
    const auto v = ReadHubSubLidarValues(fans.data(), fans.size());
    EXPECT_EQ(v, (QMap<QString, uint8_t>{{"SUBA00000000001", 1}, {"SUBC00000000003", 3}}));
}

TEST(HubWire, PosesArriveInMillimetresAndLeaveInMetres)
{
    const Bytes data = Cat({
        {0x01},                    // count
        {0x05},                    // result, not examined
        Code("SUBA00000000001"),   // code
        {0x00, 0x00, 0xC0, 0x3F},  // roll 1.5
        {0x00, 0x00, 0x20, 0xC1},  // pitch -10
        {0x00, 0x00, 0xB4, 0x42},  // yaw 90
        {0xD2, 0x04, 0x00, 0x00},  // x 1234 mm
        {0x0C, 0xFE, 0xFF, 0xFF},  // y -500 mm
        {0x00, 0x00, 0x00, 0x00},  // z 0
    });
    const auto poses = ReadHubSubLidarPoses(data.data(), data.size());
    ASSERT_EQ(poses.size(), 1);
    const ExtrinsicPose p = poses.value("SUBA00000000001");
    EXPECT_EQ(p.roll, 1.5f);
    EXPECT_EQ(p.pitch, -10.0f);
    EXPECT_EQ(p.yaw, 90.0f);
    EXPECT_EQ(p.x, 1.234f);
    EXPECT_EQ(p.y, -0.5f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_TRUE(ReadHubSubLidarPoses(data.data(), data.size() - 1).isEmpty());
}

TEST(HubWire, SetResultsAreReadFromTheWholePayload)
{
    const Bytes payload = Cat({
        {0x02, 0x0B},             // set 2, id 0x0B
        {0x00},                   // return code
        {0x03},                   // count 3, two present
        {0x00},                   // accepted
        Code("SUBA00000000001"),  // code
        {0x01},                   // refused
        Code("SUBB00000000002"),  // code
        {0x00, 0x00},             // a cut third entry
    });
    EXPECT_EQ(ReadHubSetResults(payload.data(), payload.size()),
              (QMap<QString, uint8_t>{{"SUBA00000000001", 0}, {"SUBB00000000002", 1}}));
    EXPECT_TRUE(ReadHubSetResults(payload.data(), 3).isEmpty());
}

TEST(HubWire, ConfigWalkAppliesWhatCameBeforeACutParameter)
{
    const Bytes data = Cat({
        {0x00},                          // not examined
        Code("SUBA00000000001"),         // code
        {0x00, 0x00, 0x00},              // not examined
        {0x02, 0x00},                    // two parameters
        {0x01, 0x00, 0x01, 0x00, 0x01},  // key 1, length 1, value 1
        {0x02, 0x00, 0x01, 0x00, 0x05},  // key 2, length 1, value 5
        {0x00},                          // not examined
        Code("SUBB00000000002"),         // code
        {0x00, 0x00, 0x00},              // not examined
        {0x02, 0x00},                    // two parameters
        {0x01, 0x00, 0x01, 0x00, 0x00},  // key 1, length 1, value 0
        {0x02, 0x00, 0x02, 0x00, 0x07},  // key 2, length 2, only one value byte
    });
    const auto values = ReadHubSubLidarConfig(data.data(), data.size());
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].code, "SUBA00000000001");
    EXPECT_EQ(values[0].key, 1);
    EXPECT_EQ(values[0].value, 1);
    EXPECT_EQ(values[1].key, 2);
    EXPECT_EQ(values[1].value, 5);
    EXPECT_EQ(values[2].code, "SUBB00000000002");
    EXPECT_EQ(values[2].key, 1);
    EXPECT_EQ(values[2].value, 0);
}

TEST(HubWire, ACodeFieldGivesAtMostFifteenCharacters)
{
    const Bytes full = Code("ABCDEFGHIJKLMNOP");
    EXPECT_EQ(ReadHubCodeField(full.data()), "ABCDEFGHIJKLMNO");
    const Bytes shortCode = Code("AB");
    EXPECT_EQ(ReadHubCodeField(shortCode.data()), "AB");
}

TEST(HubWire, FirmwareBytesShowAsTwoDigitGroups)
{
    const uint8_t a[4] = {8, 1, 2, 3};
    const uint8_t b[4] = {1, 10, 255, 7};
    EXPECT_EQ(HubFirmwareText(a), "08.01.0203");
    EXPECT_EQ(HubFirmwareText(b), "01.10.25507");
}

TEST(HubWire, RequestsHoldCodeFieldsOfFifteenCharactersAndNoMoreEntriesThanTheFrameHolds)
{
    const Bytes mode = Cat({
        {0x01},                   // count
        Code("ABCDEFGHIJKLMNO"),  // 16 characters cut to 15, then a zero byte
        {0x02},                   // mode
    });
    EXPECT_EQ(HubCodeByteRequest(QMap<QString, uint8_t>{{"ABCDEFGHIJKLMNOP", 2}}), mode);
    const Bytes rainFog = Cat({
        {0x02},                   // count
        Code("SUBA00000000001"),  // code
        {0x01},                   // on
        Code("SUBB00000000002"),  // code
        {0x01},                   // on
    });
    EXPECT_EQ(HubCodeByteRequest(QStringList{"SUBA00000000001", "SUBB00000000002"}, 1), rainFog);

    ExtrinsicPose pose;
    pose.roll = 1.5f;
    pose.pitch = -10.0f;
    pose.yaw = 90.0f;
    pose.x = 1.2345f;
    pose.y = -0.5f;
    pose.z = 2.0f;
    const Bytes poseRequest = Cat({
        {0x01},                    // count
        Code("SUBA00000000001"),   // code
        {0x00, 0x00, 0xC0, 0x3F},  // roll 1.5
        {0x00, 0x00, 0x20, 0xC1},  // pitch -10
        {0x00, 0x00, 0xB4, 0x42},  // yaw 90
        {0xD2, 0x04, 0x00, 0x00},  // x 1234 mm, truncated
        {0x0C, 0xFE, 0xFF, 0xFF},  // y -500 mm
        {0xD0, 0x07, 0x00, 0x00},  // z 2000 mm
    });
    EXPECT_EQ(HubPoseRequest(QMap<QString, ExtrinsicPose>{{"SUBA00000000001", pose}}), poseRequest);

    // 1 + 88 x 17 and 1 + 37 x 40 bytes fit into 1500, one entry more does not.
    const auto code = [](int i) { return QStringLiteral("S%1").arg(i, 14, 10, QLatin1Char('0')); };
    QMap<QString, uint8_t> values;
    QStringList codes;
    QMap<QString, ExtrinsicPose> poses;
    for (int i = 0; i < 88; ++i) {
        values.insert(code(i), 1);
        codes << code(i);
    }
    for (int i = 0; i < 37; ++i) {
        poses.insert(code(i), ExtrinsicPose{});
    }
    EXPECT_EQ(HubCodeByteRequest(values)->size(), 1497u);
    EXPECT_EQ(HubCodeByteRequest(codes, 0)->size(), 1497u);
    EXPECT_EQ(HubPoseRequest(poses)->size(), 1481u);
    values.insert(code(88), 1);
    codes << code(88);
    poses.insert(code(37), ExtrinsicPose{});
    EXPECT_FALSE(HubCodeByteRequest(values).has_value());
    EXPECT_FALSE(HubCodeByteRequest(codes, 0).has_value());
    EXPECT_FALSE(HubPoseRequest(poses).has_value());
}

}  // namespace
