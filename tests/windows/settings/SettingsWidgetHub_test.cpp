// The hub page against the simulator's hubs: each case in a network namespace of its own.
#include "windows/settings/SettingsWidgetHub.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "devices/DeviceHub.h"
#include "devices/DeviceProber.h"
#include "devices/device_types.h"
#include "panel_fixture.h"
#include "widgets/UiResources.h"

namespace quend::test {
namespace {

// Command set and id numbers the simulator counts received commands under; kSdk is passed as the
// first key of every CommandCount query here.
constexpr int kSdk = 0;
constexpr uint8_t kGeneralSet = 0;
constexpr uint8_t kHubSet = 2;
constexpr uint8_t kCoordinate = 0x05;
constexpr uint8_t kSetIp = 0x08;
constexpr uint8_t kSlotPower = 0x02;

// The six hub status labels, in the order each status case lists its expected texts; work state 0
// must clear exactly these.
const char* const kHubStatusLabels[] = {"label_sync_state",     "label_temperature",
                                        "label_lidar_state",    "label_lidar_link_state",
                                        "label_firmware_state", "label_system_state"};

// Each test opens one simulated hub through Open, then checks and drives the page's widgets by
// object name.
class HubPageTest : public PanelTestBase {
protected:
    // A hub of the given type (connected over V1 when asked) and its page, activated.
    void Open(int type, bool v1 = false)
    {
        // The hub is built with one kArkel sub-sensor; v1Only makes the simulator link over V1
        // only, which the firmware-exception test relies on.
        devsim::DeviceConfig config =
            devsim::MakeHubConfig(type, 3, {devsim::MakeSubSensorConfig(DeviceType::kArkel, 2, 1)});
        config.v1Only = v1;
        device = Start(config);
        ASSERT_NE(device, nullptr);
        // AddDevice is called only once the prober has a record for the device code, so
        // registration does not race discovery.
        ASSERT_TRUE(WaitFor([&] {
            DiscoveredDevice record;
            return Devices()->GetDeviceProber()->GetDevice(device->Code(), record) == 1;
        }));
        int error = 0;
        ASSERT_EQ(Devices()->AddDevice(device->Code(), error), 1);
        hub = Devices()->GetHub(device->Code());
        ASSERT_NE(hub, nullptr);
        // A V1 hub ends in kFirmwareException and its mask is never awaited; otherwise 0x1FF, all
        // nine slot bits, shows the post-handshake queries have answered.
        if (!v1) {
            // The queries after the handshake have come back.
            ASSERT_TRUE(WaitFor([&] { return hub->GetSlotPowerMask() == 0x1FF; }));
        }
        // The page is built and activated only after the hub is registered, so its first Activate
        // finds the hub; clearing the messages afterwards leaves each test counting only prompts
        // from its own actions.
        page = std::make_unique<SettingsWidgetHub>(device->Code());
        page->Activate();
        answerer.messages.clear();
    }

    // The page is destroyed first, before anything the base teardown releases.
    void TearDown() override
    {
        page.reset();
        PanelTestBase::TearDown();
    }

    template <typename T>
    T* Child(const char* name)
    {
        // A missing child records a non-fatal failure naming the object and returns null.
        T* child = page->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QString Text(const char* name) { return Child<QLabel>(name)->text(); }
    QCheckBox* Slot(int n)
    {
        // Slots are numbered 1 to 9 in the object names, checkBox_slot_power_1 through
        // checkBox_slot_power_9.
        return Child<QCheckBox>(QStringLiteral("checkBox_slot_power_%1").arg(n).toLatin1());
    }

    devsim::SimDevice* device = nullptr;
    DeviceHub* hub = nullptr;
    std::unique_ptr<SettingsWidgetHub> page;
};

// Both hub types get the same page; the slot boxes drive the hub and follow its answer.
class HubSlotTest : public HubPageTest, public ::testing::WithParamInterface<int> {};

// Runs once per hub type from the instantiation below; the page must behave the same for both.
TEST_P(HubSlotTest, SlotBoxesSwitchTheHubsSlotsAndFollowItsAnswer)
{
    const int type = GetParam();
    {
        Open(type);
        EXPECT_EQ(Text("label_device_type"), QStringLiteral("HUB"));
        EXPECT_EQ(Child<QGroupBox>("groupBox_current_status")->title(),
                  QStringLiteral("Current Status (%1)").arg(device->Code()));
        // Mask 0x1FF has bits 0 to 8 set, so all nine boxes start checked.
        for (int n = 1; n <= 9; ++n) {
            EXPECT_TRUE(Slot(n)->isChecked()) << n;
        }

        // Slot 2 off reaches the simulator, and the box follows the hub's answer.
        Slot(2)->click();
        // Slot n maps to bit n-1: clearing slot 2 removes 0x2, so 0x1FF becomes 0x1FD, and one
        // slot-power command reaches the simulator with no prompt.
        EXPECT_FALSE(Slot(2)->isChecked());
        EXPECT_EQ(device->CommandCount(kSdk, kHubSet, kSlotPower), 1);
        EXPECT_EQ(hub->GetSlotPowerMask(), 0x1FD);
        EXPECT_TRUE(answerer.messages.empty());

        // Slot 5 off, then a refused enable: the box flips back with the hub's text.
        Slot(5)->click();
        // The fault makes the simulator refuse the next single hub-set slot-power command with a
        // return code; it is added after slot 5 is switched off, so only the enable is refused.
        devsim::FaultRule refuse;
        refuse.kind = devsim::FaultKind::ReturnCode;
        refuse.cmdSet = kHubSet;
        refuse.cmdId = kSlotPower;
        refuse.count = 1;
        device->AddFault(refuse);
        Slot(5)->click();
        EXPECT_FALSE(Slot(5)->isChecked());
        // Three commands in all: slot 2 off, slot 5 off and the refused slot 5 enable.
        EXPECT_EQ(device->CommandCount(kSdk, kHubSet, kSlotPower), 3);
        // 0x1FD minus slot 5's bit 0x10 gives 0x1ED; the refused enable leaves the mask unchanged,
        // and the box follows it back to unchecked.
        EXPECT_EQ(hub->GetSlotPowerMask(), 0x1ED);
        ASSERT_EQ(answerer.messages.size(), 1u);
        EXPECT_EQ(answerer.messages[0].text, QStringLiteral("Failed to enable slot 5!"));
        EXPECT_EQ(answerer.messages[0].title, QStringLiteral("Error"));
        EXPECT_EQ(answerer.messages[0].icon, QMessageBox::Warning);

        // A later activation shows the hub's mask.
        page->Activate();
        EXPECT_FALSE(Slot(2)->isChecked());
        EXPECT_TRUE(Slot(3)->isChecked());
        // Only the kHub run saves a screenshot, at a fixed size with substituted fonts, into the
        // test output directory.
        if (type == DeviceType::kHub) {
            SubstituteFonts();
            page->resize(584, 670);
            page->show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(page->grab().save(QStringLiteral(QUEND_SETTINGS_TEST_OUTPUT_DIR) +
                                          QStringLiteral("/hub_settings_page.png")));
            page->hide();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(HubTypes, HubSlotTest,
                         ::testing::Values(DeviceType::kHub, DeviceType::kIvrel));

// The refusal must undo the combo change with exactly one command sent and one critical prompt.
TEST_F(HubPageTest, RefusedCoordinateChangeReturnsTheComboAfterOneCommand)
{
    Open(DeviceType::kHub);
    auto* combo = Child<QComboBox>("comboBox_coordinate_type");
    ASSERT_EQ(combo->currentIndex(), 0);
    devsim::FaultRule refuse;
    refuse.kind = devsim::FaultKind::ReturnCode;
    refuse.cmdSet = kGeneralSet;
    refuse.cmdId = kCoordinate;
    refuse.count = 1;
    device->AddFault(refuse);
    // setCurrentIndex runs the page's handler before returning, so the index, command count and
    // prompt can be checked right away.
    combo->setCurrentIndex(1);
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(device->CommandCount(kSdk, kGeneralSet, kCoordinate), 1);
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text,
              QStringLiteral("Failed to set coordinate type, please check connection or firmware "
                             "version of device!"));
    EXPECT_EQ(answerer.messages[0].icon, QMessageBox::Critical);

    // Accepted: the label follows.
    answerer.messages.clear();
    // The fault's count of 1 is used up, so this second attempt is accepted and index 1 reads
    // Spherical.
    combo->setCurrentIndex(1);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(Text("label_coordinate_type"), QStringLiteral("Spherical"));
    EXPECT_TRUE(answerer.messages.empty());
}

// The hub's own status table; a value without a text keeps the label, work state 0 clears
// exactly the six hub labels.
TEST_F(HubPageTest, StatusWordDecodesIntoTheHubsSixLabels)
{
    Open(DeviceType::kHub);
    const QString keep = QStringLiteral("previous");
    // A null entry in texts means the label must still read the text written before the case, here
    // "previous".
    struct Case {
        const char* why;
        uint8_t workState;
        uint32_t status;
        const char* work;
        std::vector<const char*> texts;  // the six labels in order; null keeps
    };
    // The bits-7-to-29 case sets only those bits and must read the same as the all-zero word, so
    // they carry nothing shown on the page.
    const Case cases[] = {
        {"all 0",
         1,
         0u,
         "Normal State",
         {"No Sync", "Normal", "Normal", "Normal", "Normal", "Normal"}},
        {"each field 1",
         2,
         0x40000075u,
         "Power Saving State",
         {"1588 Sync", "High or Low", "Abnormal", "Abnormal", "Abnormal", "Warning"}},
        {"values 2",
         3,
         0x8000000Au,
         "Standby State",
         {"PPS&GPRMC Sync", "Extremely High or Low", "Normal", "Normal", "Normal", "Error"}},
        {"values 3",
         4,
         0xC000000Fu,
         "Error State",
         {"Sync Exception", nullptr, "Normal", "Normal", "Normal", nullptr}},
        {"bits 7 to 29 not shown",
         1,
         0x3FFFFF80u,
         "Normal State",
         {"No Sync", "Normal", "Normal", "Normal", "Normal", "Normal"}},
        {"work state 0 clears", 0, 0xFFFFFFFFu, "Init State", {"", "", "", "", "", ""}},
    };
    // Every case first writes "previous" into the six labels, so a label the decoding leaves alone
    // can be told from one it sets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        for (const char* name : kHubStatusLabels) {
            Child<QLabel>(name)->setText(keep);
        }
        // Set and shown without an event in between, so no poll of the hub can come first. The
        // work state goes in with a normal status word, which every device state accepts; the
        // word itself is set alone, so no state change can refuse it.
        hub->ApplyHubStatus(c.workState, 0);
        hub->SetHubStatusCode(c.status);
        page->Activate();
        EXPECT_EQ(Text("label_work_state"), QLatin1String(c.work));
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(Text(kHubStatusLabels[i]), c.texts[i] ? QString::fromUtf8(c.texts[i]) : keep)
                << kHubStatusLabels[i];
        }
    }
}

// The fixed network: the preset from the shown address, the last-octet range, and dynamic
// sent unchecked.
TEST_F(HubPageTest, IpPresetAndLastOctetRange)
{
    Open(DeviceType::kHub);
    Child<QLabel>("label_ip_addr")->setText(QStringLiteral("192.168.1.50"));
    Child<QRadioButton>("radioButton_static_ip")->click();
    const char* fields[] = {
        "lineEdit_ip_a",          "lineEdit_ip_b",          "lineEdit_ip_c",
        "lineEdit_ip_d",          "lineEdit_subnet_mask_a", "lineEdit_subnet_mask_b",
        "lineEdit_subnet_mask_c", "lineEdit_subnet_mask_d", "lineEdit_gateway_a",
        "lineEdit_gateway_b",     "lineEdit_gateway_c",     "lineEdit_gateway_d"};
    const char* preset[] = {"192", "168", "1",   "50",  "255", "255",
                            "255", "0",   "192", "168", "1",   "1"};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(Child<QLineEdit>(fields[i])->text(), QLatin1String(preset[i])) << fields[i];
        // Only the last IP octet, index 3, stays editable.
        EXPECT_EQ(Child<QLineEdit>(fields[i])->isEnabled(), i == 3) << fields[i];
    }

    const QString range =
        QStringLiteral("Invalid IP address, valid IP should be 192.168.1.11~192.168.1.220!");
    struct Case {
        const char* last;
        bool sent;
    };
    // sets counts accepted submissions: 10 and 221 fall outside 11 to 220 and get the range prompt
    // with no command, while 11 and 220 are sent.
    int sets = 0;
    for (const Case& c :
         {Case{"10", false}, Case{"221", false}, Case{"11", true}, Case{"220", true}}) {
        SCOPED_TRACE(c.last);
        answerer.messages.clear();
        Child<QLineEdit>("lineEdit_ip_d")->setText(QLatin1String(c.last));
        Child<QPushButton>("pushButton_set_ip_confirm")->click();
        sets += c.sent ? 1 : 0;
        EXPECT_EQ(device->CommandCount(kSdk, kGeneralSet, kSetIp), sets);
        ASSERT_EQ(answerer.messages.size(), 1u);
        EXPECT_EQ(answerer.messages[0].text,
                  c.sent ? QStringLiteral("Set ip detail successfully, please reboot this device!")
                         : range);
    }
    // The last set-IP command is the one for 220.
    const std::vector<devsim::ReceivedCommand> received = device->ReceivedCommands();
    std::vector<uint8_t> last;
    for (const devsim::ReceivedCommand& command : received) {
        if (command.set == kGeneralSet && command.id == kSetIp) {
            last = command.data;
        }
    }
    // The payload is 13 bytes: a leading 1, then IP, mask and gateway, four bytes each; the
    // dynamic payload below is all zeros, leading byte included.
    const std::vector<uint8_t> want = {1, 192, 168, 1, 220, 255, 255, 255, 0, 192, 168, 1, 1};
    EXPECT_EQ(last, want);

    // An empty address label leaves the last octet empty, which Confirm names.
    Child<QLabel>("label_ip_addr")->clear();
    Child<QRadioButton>("radioButton_static_ip")->click();
    EXPECT_TRUE(Child<QLineEdit>("lineEdit_ip_d")->text().isEmpty());
    answerer.messages.clear();
    Child<QPushButton>("pushButton_set_ip_confirm")->click();
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text, QStringLiteral("Please enter a complete IP address!"));

    // Dynamic goes out at once with zero addresses, whatever the fields held.
    Child<QRadioButton>("radioButton_dynamic_ip")->click();
    answerer.messages.clear();
    Child<QPushButton>("pushButton_set_ip_confirm")->click();
    // Dynamic sends one more command with no validation.
    EXPECT_EQ(device->CommandCount(kSdk, kGeneralSet, kSetIp), sets + 1);
    std::vector<uint8_t> dynamic;
    for (const devsim::ReceivedCommand& command : device->ReceivedCommands()) {
        if (command.set == kGeneralSet && command.id == kSetIp) {
            dynamic = command.data;
        }
    }
    EXPECT_EQ(dynamic, std::vector<uint8_t>(13, 0));
}

// A hub linked over V1 gets the reduced view; ticks then change nothing.
TEST_F(HubPageTest, FirmwareExceptionHidesTheSettingGroups)
{
    // Over V1 the hub is in kFirmwareException, which hides the IP, state and slot groups while
    // reboot stays visible.
    Open(DeviceType::kHub, true);
    ASSERT_EQ(hub->GetState(), DeviceState::kFirmwareException);
    EXPECT_TRUE(Child<QGroupBox>("groupBox_ip_setting")->isHidden());
    EXPECT_TRUE(Child<QGroupBox>("groupBox_state_setting")->isHidden());
    EXPECT_TRUE(Child<QGroupBox>("groupBox_slot_setting")->isHidden());
    EXPECT_FALSE(Child<QPushButton>("pushButton_reboot")->isHidden());
    EXPECT_EQ(Text("label_work_state"), QStringLiteral("Firmware exception"));
    EXPECT_EQ(Text("label_device_type"), QStringLiteral("HUB"));
    EXPECT_EQ(Text("label_ip_addr"), QStringLiteral("127.0.0.3"));
    Child<QLabel>("label_system_state")->setText(QStringLiteral("previous"));
    // The wait covers the page's ticks; neither the work state nor a label written by hand may
    // change during it.
    QTest::qWait(1200);
    EXPECT_EQ(Text("label_work_state"), QStringLiteral("Firmware exception"));
    EXPECT_EQ(Text("label_system_state"), QStringLiteral("previous"));
}

// Without its hub the page does nothing and keeps what the operator changed.
TEST_F(HubPageTest, AMissingHubEndsEveryOperationSilently)
{
    // No hub carries this code, so every handler finds none and returns without a command or
    // prompt.
    SettingsWidgetHub orphan(QStringLiteral("NOSUCHHUB000001"));
    orphan.Activate();
    auto* box = orphan.findChild<QCheckBox*>(QStringLiteral("checkBox_slot_power_4"));
    box->click();
    // The box keeps the state the click gave it, and the device type label stays empty since no
    // hub was read.
    EXPECT_TRUE(box->isChecked());
    orphan.findChild<QComboBox*>(QStringLiteral("comboBox_coordinate_type"))->setCurrentIndex(1);
    orphan.findChild<QPushButton*>(QStringLiteral("pushButton_reboot"))->click();
    orphan.findChild<QPushButton*>(QStringLiteral("pushButton_set_ip_confirm"))->click();
    EXPECT_TRUE(answerer.messages.empty());
    EXPECT_TRUE(orphan.findChild<QLabel*>(QStringLiteral("label_device_type"))->text().isEmpty());
}

}  // namespace
}  // namespace quend::test
