/*
 * Tests one row widget of the upgrade window: the model name for each device type, a row for a
 * code nothing knows about, and a poll cycle through each final percent. It runs on
 * FirmwareUiTestBase, whose builder, simulator and scripted state machines stand behind the row.
 * The helpers read labels and the progress bar through their object names.
 */
#include "firmware/ui/UpdateFirmwareListItem.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

#include "devices/DeviceBase.h"
#include "firmware_ui_fixture.h"

namespace firmware_ui_test {
namespace {

QString Text(const UpdateFirmwareListItem& row, const char* label)
{
    return row.findChild<QLabel*>(QLatin1String(label))->text();
}

int Bar(const UpdateFirmwareListItem& row)
{
    return row.findChild<QProgressBar*>(QStringLiteral("progressBar_update_percent"))->value();
}

using UpdateFirmwareListItemTest = FirmwareUiTestBase;

TEST_F(UpdateFirmwareListItemTest, ModelNamesByDeviceType)
{
    // Types 0 to 7 each have a name. Anything else, including 8, 255 and -1, reads "Type Error".
    const std::pair<int, const char*> names[] = {
        {0, "Hub"},        {1, "Arkel"},        {2, "Fasta"},      {3, "Elmet"},
        {4, "Ivrel"},      {5, "Hesta"},        {6, "Brenno"},     {7, "GORVA"},
        {8, "Type Error"}, {255, "Type Error"}, {-1, "Type Error"}};
    for (const auto& [type, name] : names) {
        EXPECT_EQ(FirmwareRowModelName(type), QLatin1String(name)) << type;
    }
}

// A code that is neither connected nor has a proxy yet gives a row that reads nothing and
// cannot be upgraded.
TEST_F(UpdateFirmwareListItemTest, UnknownCodeShowsTypeError)
{
    UpdateFirmwareListItem row(QStringLiteral("QS9990000000111"));
    EXPECT_EQ(row.GetDeviceType(), -1);
    EXPECT_EQ(Text(row, "label_type"), QStringLiteral("Type Error"));
    EXPECT_EQ(Text(row, "label_sn_code"), QStringLiteral("QS9990000000111"));
    EXPECT_TRUE(Text(row, "label_current_firmware_version").isEmpty());
    EXPECT_EQ(Text(row, "label_update_status"), QStringLiteral("Ready......"));
    EXPECT_EQ(Bar(row), 0);
    EXPECT_TRUE(row.IsChecked());
    EXPECT_FALSE(row.IsPolling());
    // With its check box disabled, SetChecked(false) leaves the row ticked.
    row.findChild<QCheckBox*>()->setEnabled(false);
    row.SetChecked(false);
    EXPECT_TRUE(row.IsChecked());
}

// Each final state ends the run with its text and bar value, stops the timer and reports the
// end once; a succeeded upgrade reads the version again.
TEST_F(UpdateFirmwareListItemTest, PollShowsEachStateAndEndsTheRunOnce)
{
    const devsim::DeviceConfig config = devsim::MakeSensorConfig(1, 51);
    // Built before its device connects: nothing to read yet.
    UpdateFirmwareListItem row(config.code, kPollMs);
    EXPECT_TRUE(Text(row, "label_current_firmware_version").isEmpty());
    ASSERT_EQ(Connect(config), config.code);
    // The device's version arrives after the connection.
    DeviceBase* device = builder.Devices()->GetDevice(config.code);
    ASSERT_TRUE(WaitFor([&] { return !device->GetFirmwareVersion().isEmpty(); }));
    const QString version = device->GetFirmwareVersion();
    QSignalSpy finished(&row, &UpdateFirmwareListItem::MsgUpdateFinished);
    const auto script = taskers->Script(config.code);

    struct Case {
        int percent;
        const char* status;
        int bar;
    };
    const Case cases[] = {
        {-1, "Upgrading failed, please reconnect and try again.", 0},
        {102, "Upgrading failed, please try again.", 0},
        {101, "Upgrading succeed, but failed to reconnect.", 0},
        {100, "Upgrading succeed.", 100},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        ++run;
        // Each run starts the module for this one code and then sets the row polling. The script's
        // start count reaches run once the scripted state machine has handled that start.
        builder.Firmware()->Start({config.code});
        row.StartPolling();
        ASSERT_TRUE(WaitFor([&] { return script->starts.load() == run; }));
        // An intermediate percent moves the bar and shows the in-progress text. The row keeps
        // polling, and no end is reported for this run yet.
        Tasker(config.code)->Report(37);
        ASSERT_TRUE(WaitFor([&] { return Bar(row) == 37; }));
        EXPECT_EQ(Text(row, "label_update_status"),
                  QStringLiteral("Upgrading, please wait for a moment."));
        EXPECT_TRUE(row.IsPolling());
        EXPECT_EQ(finished.count(), run - 1);

        // A negative value or one of 100 or more ends the scripted state machine, after which the
        // row reports its end exactly once.
        Tasker(config.code)->Report(c.percent);
        ASSERT_TRUE(WaitFor([&] { return finished.count() == run; }));
        EXPECT_EQ(Text(row, "label_update_status"), QLatin1String(c.status));
        EXPECT_EQ(Bar(row), c.bar);
        EXPECT_FALSE(row.IsPolling());
        // No further end is reported for this run.
        QTest::qWait(5 * kPollMs);
        EXPECT_EQ(finished.count(), run);
    }
    // After the 100 case the row reads the version again. The scripted state machine never changes
    // the device, so the version is unchanged.
    EXPECT_EQ(Text(row, "label_current_firmware_version"), version);
}

}  // namespace
}  // namespace firmware_ui_test
