/*
 * Tests the header readers and the name helpers against hand-built byte vectors and strings. It
 * covers how version bytes become text, that both header kinds store their version parts last part
 * first, the shortest length each reader accepts, and the name rule with its version parser.
 */
#include "firmware/image_header.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ImageHeaderTest, VersionTextKeepsTwoDigitsAndGrowsPastThem)
{
    struct Case {
        const char* why;
        uint8_t version[4];
        const char* want;
    };
    // The second case shows the third and fourth parts printed together as two digits each (12 and
    // 34 give 1234). The third shows parts above 99 printed in full, so 100 gives "100" and 0
    // followed by 255 gives "00255".
    const Case kCases[] = {
        {"leading zeros", {3, 7, 0, 0}, "03.07.0000"},
        {"the third and fourth parts join", {11, 6, 12, 34}, "11.06.1234"},
        {"100 or more keeps its three digits", {100, 6, 0, 255}, "100.06.00255"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(FirmwareVersionText(c.version), QString(c.want));
    }
}

TEST(ImageHeaderTest, HeadersReadTheirVersionBytesLastPartFirst)
{
    std::vector<uint8_t> bin(41, 0);
    bin[5] = 0x04;  // fourth part
    bin[6] = 0x03;  // third
    bin[7] = 0x02;  // second
    bin[8] = 0x01;  // first
    // 41 bytes are enough for a first-generation header, and one byte fewer is refused.
    const auto header = ReadFirmwareBinHeader(bin.data(), bin.size());
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(FirmwareVersionText(header->version), QString("01.02.0304"));
    EXPECT_FALSE(ReadFirmwareBinHeader(bin.data(), 40).has_value()) << "one byte short";

    std::vector<uint8_t> package(286, 0);
    package[4] = 0x00;  // fourth part
    package[5] = 0x00;  // third
    package[6] = 0x06;  // second
    package[7] = 0x0B;  // first
    package[8] = 0x10;  // payload size 0x00000210, little-endian
    package[9] = 0x02;
    // The payload size is read little-endian from bytes 8 to 11: 0x10 then 0x02 gives 0x210, which
    // is 528.
    const auto packageHeader = ReadFirmwarePackageHeader(package.data(), package.size());
    ASSERT_TRUE(packageHeader.has_value());
    EXPECT_EQ(FirmwareVersionText(packageHeader->version), QString("11.06.0000"));
    EXPECT_EQ(packageHeader->payloadSize, 0x210u);
    EXPECT_FALSE(ReadFirmwarePackageHeader(package.data(), 285).has_value());
}

TEST(ImageHeaderTest, NameRuleAndNameVersion)
{
    // The model in the name has to fit the device type passed in. The hub name is accepted for
    // type 0.
    EXPECT_TRUE(MatchesFirmwareName("QUEND_GORVA_FW_11.06.0000", 7, "11.06.0000"));
    EXPECT_TRUE(MatchesFirmwareName("QUEND_HUB_FW_08.01.0000", 0, "08.01.0000"));
    EXPECT_FALSE(MatchesFirmwareName("QUEND_GORVA_FW_11.06.0000", 6, "11.06.0000"));
    EXPECT_FALSE(MatchesFirmwareName("QUEND_GORVA_FW_11.06.0000", 8, "11.06.0000"))
        << "a type without firmware files";

    const auto numbers = ParseFirmwareNameVersion("03.07.1204");
    ASSERT_TRUE(numbers.has_value());
    // The four digits after the second dot are split into two numbers, so 1204 gives 12 and 4.
    EXPECT_EQ(*numbers, (std::array<uint8_t, 4>{3, 7, 12, 4}));
    for (const char* bad :
         {"3.07.1204", "03.07.120", "03.07.12045", "03.07", "03.07.12a4", "03.07.1204.1", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseFirmwareNameVersion(bad).has_value());
    }
}
