/*
 * Table-driven tests of the pure text helpers behind device rows. They cover status-word tips for
 * sensors and hubs, row state displays for direct and child rows, model names, hex status codes,
 * and the refusal text shown when sampling cannot start. Each case carries a why string or its
 * expected text as the SCOPED_TRACE, so a failure names its case.
 */
#include "windows/devicepanel/device_row_texts.h"

#include <gtest/gtest.h>

namespace {

// Traced from the cases: 0xC200 sets bit 9 (PPS Signal is OK) and puts 3 in the field at bit 14
// (PPS Synchronicity), while a clear bit 13 gives No 1588 Signal. Values 0, 1, 2 and 4 of that
// field give No, 1588, GPS and Abnormal synchronicity.
TEST(DeviceRowTextsTest, SensorStatusWordBecomesOneLinePerCondition)
{
    struct Case {
        const char* why;
        uint32_t status;
        const char* tip;
    };
    // The PPS and 1588 lines appear even with no bits set. Lines are joined by CR LF in a fixed
    // order, not in bit order.
    const Case kCases[] = {
        {"nothing set still names PPS, 1588 and synchronisation", 0x0,
         "No PPS Signal\r\nNo 1588 Signal\r\nNo Synchronicity"},
        {"PPS ok, no 1588, PPS synchronicity", 0xC200,
         "PPS Signal is OK\r\nNo 1588 Signal\r\nPPS Synchronicity"},
        {"synchronisation values 5 to 7 add no item", 0x5u << 14,
         "No PPS Signal\r\nNo 1588 Signal"},
        {"the level bits 30-31 are not looked at", 0xC0000000u | (4u << 14) | 0x2000,
         "No PPS Signal\r\n1588 Signal is OK\r\nSynchronicity Abnormal"},
        {"every two-bit field by value, in table order",
         0x2u | (0x1u << 2) | (0x2u << 4) | (0x1u << 6) | (1u << 8) | (1u << 10) | (1u << 11) |
             (1u << 12) | (2u << 14),
         "Temperature Extremely Exception\r\nVoltage High\r\nMotor in Error State, Unable to "
         "Work\r\nDirty or Blocked\r\nFirmware Abnormal\r\nNo PPS Signal\r\nMotor "
         "Failure\r\nFan Abnormal\r\nSystem Heating\r\nNo 1588 Signal\r\nGPS Synchronicity"},
        {"value 3 of a two-bit field adds nothing", 0x3u | (0x3u << 6) | (1u << 9) | (1u << 14),
         "PPS Signal is OK\r\nNo 1588 Signal\r\n1588 Synchronicity"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(LidarStatusTip(c.status), QString::fromLatin1(c.tip));
    }
}

// Tracing 0x16: the sync field in bits 0–1 holds 2 (GPS synchronization), bits 2–3 hold 1
// (Temperature Exception), and bit 4 adds LiDAR State is Abnormal. Sync value 0 gives No
// synchronization signal and value 3 gives nothing, so 0x3 yields an empty tip.
TEST(DeviceRowTextsTest, HubStatusWordBecomesOneLinePerCondition)
{
    struct Case {
        const char* why;
        uint32_t status;
        const char* tip;
    };
    const Case kCases[] = {
        {"GPS, temperature, sensor state", 0x16,
         "GPS synchronization\r\nTemperature Exception\r\nLiDAR State is Abnormal"},
        {"sync value 3 alone gives nothing", 0x3, ""},
        {"nothing set", 0x0, "No synchronization signal"},
        {"connection and firmware; bits from 7 on ignored", 0xFFFFFF80u | 0x61,
         "1588 synchronization\r\nLiDAR Connection is Abnormal\r\nLiDAR Firmware is Abnormal"},
        {"extreme temperature", 0x8,
         "No synchronization signal\r\nTemperature Extremely "
         "Exception"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(HubStatusTip(c.status), QString::fromLatin1(c.tip));
    }
}

// State 0 defers to the work state, and in work state 0 the status word is the percent shown. An
// empty optional leaves the row untouched, while a display with no stateText still sets style and
// flags.
TEST(DeviceRowTextsTest, StatesOfADirectRowAndAChildRow)
{
    using S = RowLabelStyle;
    struct Case {
        const char* why;
        int32_t state;
        int32_t work;
        uint32_t status;
        bool direct;  // else a child row, found in the hub's map
        bool changes;
        const char* text;  // null: unchanged
        S style;
        bool code;
        bool offline;
    };
    // Direct and child rows differ. A child in work error shows its code on red where a direct row
    // shows none, and a child whose heartbeat is lost reads Disconnected instead of going offline.
    const Case kCases[] = {
        {"initialising shows the percent", 0, 0, 42, true, true, "Initializing: 42%",
         S::Transparent, false, false},
        {"normal", 0, 1, 0, true, true, "Normal State", S::Transparent, false, false},
        {"power saving", 0, 2, 0, true, true, "Power-saving State", S::Transparent, false, false},
        {"standby", 0, 3, 0, true, true, "Standby State", S::Transparent, false, false},
        {"a direct sensor in work error has no code", 0, 4, 7, true, true, "Error State",
         S::Transparent, false, false},
        {"an unknown work state keeps the text", 0, 9, 0, true, true, nullptr, S::Transparent,
         false, false},
        {"warning", 1, 1, 0x40000000, true, true, "Warning!", S::Yellow, true, false},
        {"error", 2, 1, 0x80000000, true, true, "Critical Error!", S::Red, true, false},
        {"firmware exception", 3, 1, 0, true, true, "Firmware exception, please upgrade firmware!",
         S::Red, false, false},
        {"upgrading", 4, 1, 0, true, true, "Upgrading State", S::Transparent, false, false},
        {"heartbeat lost goes offline", 5, 1, 0, true, true, "Heart Beat Lost!", S::Red, false,
         true},
        {"an unknown state changes nothing", 6, 1, 0, true, false, nullptr, S::Transparent, false,
         false},
        {"a child in work error shows its code on red", 0, 4, 7, false, true, "Error State", S::Red,
         true, false},
        {"a child with an unknown work state is left alone", 0, 9, 0, false, false, nullptr,
         S::Transparent, false, false},
        {"a child in firmware exception is left alone", 3, 1, 0, false, false, nullptr,
         S::Transparent, false, false},
        {"a child whose heartbeat is lost is disconnected", 5, 1, 0, false, true, "Disconnected",
         S::Red, false, false},
        {"a child warning", 1, 1, 0x40000000, false, true, "Warning!", S::Yellow, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        const std::optional<RowStateDisplay> d =
            c.direct ? DeviceRowState(c.state, c.work, c.status)
                     : ChildRowState(true, c.state, c.work, c.status);
        ASSERT_EQ(d.has_value(), c.changes);
        if (!d) {
            continue;
        }
        // The display is compared field by field, and the text only when the case gives one.
        EXPECT_EQ(d->stateText.has_value(), c.text != nullptr);
        if (c.text != nullptr && d->stateText) {
            EXPECT_EQ(*d->stateText, QString::fromLatin1(c.text));
        }
        EXPECT_EQ(d->labelStyle, c.style);
        EXPECT_EQ(d->errorCodeShown, c.code);
        EXPECT_EQ(d->offline, c.offline);
    }
    // With false as the first argument, ChildRowState gives Disconnected on red whatever the state
    // values are.
    const std::optional<RowStateDisplay> gone = ChildRowState(false, 0, 1, 0);
    ASSERT_TRUE(gone && gone->stateText);
    EXPECT_EQ(*gone->stateText, QStringLiteral("Disconnected"));
    EXPECT_EQ(gone->labelStyle, S::Red);
}

TEST(DeviceRowTextsTest, ModelNamesAndCodes)
{
    const char* const kDirect[] = {"Type Error", "Arkel", "Fasta",  "Elmet",
                                   "Type Error", "Hesta", "Brenno", "GORVA"};
    const char* const kChild[] = {"Type Error", "ARKEL", "FASTA",  "ELMET",
                                  "Type Error", "Hesta", "Brenno", "GORVA"};
    // Types 0 and 4 are Type Error in both tables, and the child names of types 1 to 3 are upper
    // case.
    for (int type = 0; type < 8; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(LidarModelName(type), QString::fromLatin1(kDirect[type]));
        EXPECT_EQ(ChildLidarModelName(type), QString::fromLatin1(kChild[type]));
    }
    // Out-of-range 255 also yields Type Error. StatusCodeHex pads to eight lower-case hex digits
    // after 0x.
    EXPECT_EQ(LidarModelName(255), QStringLiteral("Type Error"));
    EXPECT_EQ(StatusCodeHex(0xC200), QStringLiteral("0x0000c200"));
    EXPECT_EQ(StatusCodeHex(0xFFFFFFFFu), QStringLiteral("0xffffffff"));
}

// State 0 reads the work state. States 1 and 2 append the status code in hex with a trailing
// space. Work state 4 and state 6 give empty text.
TEST(DeviceRowTextsTest, SamplingRefusalTexts)
{
    struct Case {
        int32_t state;
        int32_t work;
        uint32_t status;
        const char* text;
    };
    const Case kCases[] = {
        {0, 0, 0, "Initializing state, cannot sample!"},
        {0, 1, 0, "Normal state"},
        {0, 2, 0, "Power-saving state, cannot sample!"},
        {0, 3, 0, "Standby state, cannot sample!"},
        {0, 4, 0, ""},
        {1, 1, 0x40000001, "Warning state, error code: 0x40000001 "},
        {2, 1, 0x100, "Error state, error code: 0x00000100 "},
        {3, 1, 0, "Firmware exception, need upgrading firmware!"},
        {4, 1, 0, "Upgrading, other operations are not permitted!"},
        {5, 1, 0, "Heartbeat lost, need reconnection!"},
        {6, 1, 0, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(SamplingRefusalText(c.state, c.work, c.status, false), text);
        // The true flag appends CR LF, but only to text that is not empty.
        EXPECT_EQ(SamplingRefusalText(c.state, c.work, c.status, true),
                  text.isEmpty() ? text : text + QStringLiteral("\r\n"));
    }
}

}  // namespace
