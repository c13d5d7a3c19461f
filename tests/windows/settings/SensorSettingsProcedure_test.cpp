// The shared behaviour of the sensor pages, driven through the Arkel, Brenno, Dovra, Fasta and
// standard-sensor pages against scripted proxies.
#include "windows/settings/SensorSettingsProcedure.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTest>

#include "settings_fixture.h"
#include "windows/settings/SettingsWidgetArkel.h"
#include "windows/settings/SettingsWidgetBrenno.h"
#include "windows/settings/SettingsWidgetDovra.h"
#include "windows/settings/SettingsWidgetFasta.h"
#include "windows/settings/SettingsWidgetStdLidar.h"

namespace quend::test {
namespace {

// Type numbers as the pages under test take them. NewPage and CodeFor switch on these, and the
// proxy is told the same number, so a page and its proxy agree on the type.
constexpr int kArkel = 1;
constexpr int kBrenno = 6;
constexpr int kDovra = 7;
constexpr int kFasta = 2;
constexpr int kElmet = 3;
constexpr int kHesta = 5;
// The fifteenth character (1) puts an Arkel's last octet into 11 to 80.
const QString kArkelCode = QStringLiteral("1PQDH5B00100011");
// Codes per type, as CodeFor returns them; proxies and pages are created under the same code, so a
// page finds its proxy.
const QString kBrennoCode = QStringLiteral("3GGDJ7L00100061");
const QString kDovraCode = QStringLiteral("3JEDK3M00100071");
const QString kFastaCode = QStringLiteral("0TFDG3B00100021");
const QString kElmetCode = QStringLiteral("3WEDH7600100031");
const QString kHestaCode = QStringLiteral("47MDJCB00100051");

// The twelve labels the status bit table fills. A page need not have all of them (Brenno and Dovra
// have no label_fan_state), so every loop over this list looks each label up and skips the absent
// ones.
const char* const kStatusLabels[] = {
    "label_temprature",   "label_voltage_state", "label_motor_state",   "label_dirty_warn",
    "label_firmware",     "label_pps_state",     "label_motor_failure", "label_fan_state",
    "label_self_heating", "label_ptp_state",     "label_time_sync",     "label_system_state"};

// Elmet and Hesta share the standard page. Any other number, Dovra's included, gets the Dovra
// page. The caller owns the new widget; here it goes into the fixture's unique_ptr or a QPointer.
SettingsWidget* NewPage(int type, const QString& code)
{
    switch (type) {
        case kArkel:
            return new SettingsWidgetArkel(code);
        case kBrenno:
            return new SettingsWidgetBrenno(code);
        case kFasta:
            return new SettingsWidgetFasta(code);
        case kElmet:
        case kHesta:
            return new SettingsWidgetStdLidar(code);
        default:
            return new SettingsWidgetDovra(code);
    }
}

// Falls through to the Dovra code exactly as NewPage falls through to the Dovra page. Paired calls
// with one type therefore always name the same page and code.
QString CodeFor(int type)
{
    switch (type) {
        case kArkel:
            return kArkelCode;
        case kBrenno:
            return kBrennoCode;
        case kFasta:
            return kFastaCode;
        case kElmet:
            return kElmetCode;
        case kHesta:
            return kHestaCode;
        default:
            return kDovraCode;
    }
}

// A missing child records a non-fatal failure that names it, and the null pointer is still
// returned to the caller.
template <typename T>
T* Child(QWidget* page, const char* name)
{
    T* child = page->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

QString LabelText(QWidget* page, const char* name)
{
    QLabel* label = page->findChild<QLabel*>(QLatin1String(name));
    return label != nullptr ? label->text() : QStringLiteral("<none>");
}

// Builds one sensor page against a ScriptedLidarProxy registered in SettingsPageTestBase's proxy
// registry. Every case replaces page and proxy together, so no case sees calls, results or boxes
// left by the one before.
class SensorPageTest : public SettingsPageTestBase {
protected:
    // A page with its proxy, both fresh.
    void Make(int type, bool behindHub = false)
    {
        // The old page goes first, then its proxy leaves the registry, then a new proxy is added
        // under the same code. A page is never left holding a proxy that has been removed.
        page.reset();
        proxies->RemoveProxy(CodeFor(type));
        proxy = AddProxy(CodeFor(type), type, behindHub);
        // A normal work state (1) and static IP mode (1) are the defaults. A case overrides them
        // before calling Activate.
        proxy->info.workState = 1;
        proxy->info.ipMode = 1;
        page.reset(NewPage(type, CodeFor(type)));
        // Boxes from an earlier case must not count. Questions such as the reboot prompt are
        // answered Yes unless a case sets defaultButton.
        answerer.messages.clear();
        answerer.defaultButton = QMessageBox::Yes;
    }

    // Destroys the page while the base fixture's registry and answerer still exist.
    void TearDown() override
    {
        page.reset();
        SettingsPageTestBase::TearDown();
    }

    // Checks that exactly one box was raised, with the given icon, title and text, and with Yes as
    // its only button. The ASSERT returns only from this helper, so the calling test goes on to
    // its next checks.
    void ExpectOneBox(QMessageBox::Icon icon, const char* title, const QString& text)
    {
        ASSERT_EQ(answerer.messages.size(), 1u);
        EXPECT_EQ(answerer.messages[0].icon, icon);
        EXPECT_EQ(answerer.messages[0].title, QLatin1String(title));
        EXPECT_EQ(answerer.messages[0].text, text);
        EXPECT_EQ(answerer.messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Yes));
    }

    // page owns the widget. proxy points at the proxy AddProxy registered for the page's code.
    // Make replaces it, and this fixture never deletes it.
    std::unique_ptr<SettingsWidget> page;
    ScriptedLidarProxy* proxy = nullptr;
};

// One table over the sensor pages: each label of the bit table is set, cleared or kept as its
// field says; a page without a label (no fan state on Brenno and Dovra) is left alone.
TEST_F(SensorPageTest, StatusBitsDecodeIntoTheLabelsEachPageHas)
{
    // Every label gets this text before Activate. A label the page leaves untouched then reads
    // "previous", which tells "kept" apart from "set to empty".
    const QString keep = QStringLiteral("previous");
    // state is written to info.state; by the last case, 3 is the firmware exception. texts maps a
    // label to the text it must show. A label that is absent from the map, or mapped to null, must
    // keep "previous".
    struct Case {
        const char* why;
        int32_t state;
        int32_t workState;
        uint32_t statusCode;
        const char* workText;                      // null: label_work_state keeps its text
        std::map<std::string, const char*> texts;  // null: keeps its text
    };
    // The text of each label when its field is 0, as the first case expects.
    const std::map<std::string, const char*> zeros = {
        {"label_temprature", "Normal"},    {"label_voltage_state", "Normal"},
        {"label_motor_state", "Normal"},   {"label_dirty_warn", "Not Dirty"},
        {"label_firmware", "Normal"},      {"label_pps_state", "No PPS"},
        {"label_motor_failure", "Normal"}, {"label_fan_state", "Normal"},
        {"label_self_heating", "Normal"},  {"label_ptp_state", "No 1588 Signal"},
        {"label_time_sync", "No Sync"},    {"label_system_state", "Normal"}};
    // Copies zeros and overlays the changes. A null change marks a label that must keep
    // "previous", where zeros alone would expect a text.
    auto with = [&](std::map<std::string, const char*> changes) {
        std::map<std::string, const char*> texts = zeros;
        for (const auto& [label, text] : changes) {
            texts[label] = text;
        }
        return texts;
    };
    // Taken together, the expected texts fit this layout: two-bit fields in bits 0–7, one-bit
    // flags in bits 8–13, a three-bit time sync in bits 14–16, and a two-bit system state in bits
    // 30–31. For example, 0x0000C000 sets bits 14 and 15 only, so time sync is 3 and reads "PPS
    // Sync". 0x00010000 gives 4, "Sync Abnormal". 0xC001C0FF gives 7, "Undefined". Work state 0
    // blanks every status label, and state 3 changes none.
    const Case cases[] = {
        {"all fields 0", 0, 1, 0u, "Normal State", zeros},
        {"each field 1: one mask or shift wrong shows the wrong label",
         0,
         2,
         0x40007F55u,
         "Power Saving State",
         {{"label_temprature", "High or Low"},
          {"label_voltage_state", "High"},
          {"label_motor_state", "Warning"},
          {"label_dirty_warn", "Dirty"},
          {"label_firmware", "Abnormal"},
          {"label_pps_state", "PPS Signal"},
          {"label_motor_failure", "Warning"},
          {"label_fan_state", "Not work"},
          {"label_self_heating", "Heating"},
          {"label_ptp_state", "1588 Signal"},
          {"label_time_sync", "1588 Sync"},
          {"label_system_state", "Warning"}}},
        {"values 2", 0, 3, 0x800080AAu, "Standby State",
         with({{"label_temprature", "Extremely High or Low"},
               {"label_voltage_state", "Extremely High"},
               {"label_motor_state", "Error"},
               {"label_dirty_warn", nullptr},
               {"label_time_sync", "GPS Sync"},
               {"label_system_state", "Error"}})},
        {"values without text keep their label", 0, 4, 0xC001C0FFu, "Error State",
         with({{"label_temprature", nullptr},
               {"label_voltage_state", nullptr},
               {"label_motor_state", nullptr},
               {"label_dirty_warn", nullptr},
               {"label_time_sync", "Undefined"},
               {"label_system_state", nullptr}})},
        {"time sync 3 and 4", 0, 1, 0x0000C000u, "Normal State",
         with({{"label_time_sync", "PPS Sync"}})},
        {"time sync 4", 0, 1, 0x00010000u, "Normal State",
         with({{"label_time_sync", "Sync Abnormal"}})},
        {"bits 17 to 29 are not shown", 0, 1, 0x3FFE0000u, "Normal State", zeros},
        {"work state above 4 keeps its label and still decodes", 0, 5, 0x1u, nullptr,
         with({{"label_temprature", "High or Low"}})},
        {"work state 0 clears exactly the status labels",
         0,
         0,
         0xFFFFFFFFu,
         "Init State",
         {{"label_temprature", ""},
          {"label_voltage_state", ""},
          {"label_motor_state", ""},
          {"label_dirty_warn", ""},
          {"label_firmware", ""},
          {"label_pps_state", ""},
          {"label_motor_failure", ""},
          {"label_fan_state", ""},
          {"label_self_heating", ""},
          {"label_ptp_state", ""},
          {"label_time_sync", ""},
          {"label_system_state", ""}}},
        {"firmware exception changes no status label", 3, 1, 0x40007F55u, "Firmware exception", {}},
    };
    // Every case runs on a fresh page built by Make. Hesta is not among the types looped here.
    for (int type : {kArkel, kBrenno, kDovra, kFasta, kElmet}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.why) + " on type " + std::to_string(type));
            Make(type);
            // Presets only the labels this page has; findChild returns null for the rest.
            for (const char* name : kStatusLabels) {
                if (QLabel* label = page->findChild<QLabel*>(QLatin1String(name))) {
                    label->setText(keep);
                }
            }
            // Presets the work state label too, so the case with work state 5 can show that it is
            // kept.
            Child<QLabel>(page.get(), "label_work_state")->setText(keep);
            // Only the Arkel, Fasta and Elmet pages carry a fan label. For the others, the inner
            // loop below skips it.
            EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("label_fan_state")) != nullptr,
                      type == kArkel || type == kFasta || type == kElmet);
            // Written after Make, so these values are what GetInfo returns at the Activate below.
            proxy->info.state = c.state;
            proxy->info.workState = c.workState;
            proxy->info.statusCode = c.statusCode;
            // Activate reads GetInfo and fills the labels before it returns, so the labels can be
            // read straight away.
            page->Activate();
            EXPECT_EQ(LabelText(page.get(), "label_work_state"),
                      c.workText != nullptr ? QString::fromUtf8(c.workText) : keep);
            for (const char* name : kStatusLabels) {
                SCOPED_TRACE(name);
                if (page->findChild<QLabel*>(QLatin1String(name)) == nullptr) {
                    continue;
                }
                // A case with an empty map, such as the firmware exception, expects every status
                // label to keep "previous".
                auto it = c.texts.find(name);
                const QString want = it == c.texts.end() || it->second == nullptr
                                         ? keep
                                         : QString::fromUtf8(it->second);
                EXPECT_EQ(LabelText(page.get(), name), want);
            }
            // Decoding the status raises no box for any value, even 0xFFFFFFFF.
            EXPECT_TRUE(answerer.messages.empty());
        }
    }
}

// A refused change puts the combo back to what the device last held, without a second call,
// and names the control; an accepted one stays and refills from the device.
TEST_F(SensorPageTest, RefusedSettingRollsBackAndAcceptedOneStays)
{
    // held is both the value reported to the page and the combo index expected. Every combo here
    // therefore shows device value v at index v. sent is the value the single logged call must
    // carry.
    struct Case {
        const char* why;
        int type;
        const char* combo;
        std::function<void(LidarInfo&, int)> report;  // the device holding a value
        int held;
        int chosen;
        const char* call;
        int sent;
        const char* failure;
    };
    using P = SensorSettingsProcedure;
    // For example, in "Arkel rain/fog" held 0 reports rainFog false and the combo starts at index
    // 0. Choosing index 1 must log SetRainFogSuppression with 1. If refused, the combo returns to
    // 0 and one Critical box shows kRainFogFailure.
    const Case cases[] = {
        {"Arkel coordinate", kArkel, "comboBox_coordinate_type",
         [](LidarInfo& i, int v) { i.coordinateSystem = v; }, 1, 0, "SetCoordinateSystem", 0,
         P::kCoordinateFailure},
        {"Arkel fan", kArkel, "comboBox_fan_ctrl", [](LidarInfo& i, int v) { i.fan = v; }, 1, 0,
         "SetFan", 0, P::kFanFailure},
        {"Arkel rain/fog", kArkel, "comboBox_rain_suppression",
         [](LidarInfo& i, int v) { i.rainFog = v != 0; }, 0, 1, "SetRainFogSuppression", 1,
         P::kRainFogFailure},
        {"Brenno echo", kBrenno, "comboBox_echo_type",
         [](LidarInfo& i, int v) { i.returnMode = v; }, 1, 2, "SetReturnMode", 2, P::kEchoFailure},
        {"Brenno coordinate", kBrenno, "comboBox_coordinate_type",
         [](LidarInfo& i, int v) { i.coordinateSystem = v; }, 0, 1, "SetCoordinateSystem", 1,
         P::kCoordinateFailure},
        {"Dovra triple echo", kDovra, "comboBox_echo_type",
         [](LidarInfo& i, int v) { i.returnMode = v; }, 0, 3, "SetReturnMode", 3, P::kEchoFailure},
        {"Dovra IMU", kDovra, "comboBox_imu_freq", [](LidarInfo& i, int v) { i.imuRate = v; }, 1, 0,
         "SetImuRate", 0, P::kImuFailure},
        {"Dovra scan pattern", kDovra, "comboBox_repetitive_scan",
         [](LidarInfo& i, int v) { i.scanPattern = v; }, 0, 1, "SetScanPattern", 1,
         P::kScanPatternFailure},
        {"Dovra high sensitivity held Enable", kDovra, "comboBox_high_sensitivity",
         [](LidarInfo& i, int v) { i.highSensitivity = v; }, 1, 0, "SetHighSensitivity", 0,
         P::kHighSensitivityFailure},
        {"Fasta high sensitivity", kFasta, "comboBox_high_sensitivity",
         [](LidarInfo& i, int v) { i.highSensitivity = v; }, 0, 1, "SetHighSensitivity", 1,
         P::kHighSensitivityFailure},
        {"Fasta fan", kFasta, "comboBox_fan_ctrl", [](LidarInfo& i, int v) { i.fan = v; }, 1, 0,
         "SetFan", 0, P::kFanFailure},
        {"Elmet IMU", kElmet, "comboBox_imu_freq", [](LidarInfo& i, int v) { i.imuRate = v; }, 0, 1,
         "SetImuRate", 1, P::kImuFailure},
        {"Hesta echo", kHesta, "comboBox_echo_type", [](LidarInfo& i, int v) { i.returnMode = v; },
         2, 0, "SetReturnMode", 0, P::kEchoFailure},
        {"Hesta coordinate", kHesta, "comboBox_coordinate_type",
         [](LidarInfo& i, int v) { i.coordinateSystem = v; }, 0, 1, "SetCoordinateSystem", 1,
         P::kCoordinateFailure},
    };
    // Each case runs twice, refused then accepted, each time on a fresh page and proxy.
    for (const Case& c : cases) {
        for (bool refused : {true, false}) {
            SCOPED_TRACE(std::string(c.why) + (refused ? " refused" : " accepted"));
            Make(c.type);
            // Reports the held value and activates, so that the page remembers held as the
            // device's last value before any change.
            c.report(proxy->info, c.held);
            page->Activate();
            auto* combo = Child<QComboBox>(page.get(), c.combo);
            ASSERT_EQ(combo->currentIndex(), c.held);
            // A negative result is a refusal; 1 is acceptance.
            proxy->results[c.call] = refused ? -1 : 1;
            // The hook captures the proxy pointer by value and the case by reference. Both outlive
            // the call, while the fixture's proxy member is replaced by the next Make.
            ScriptedLidarProxy* p = proxy;
            // A device that accepts holds the new value from then on.
            p->duringCall = [p, &c, refused] {
                if (!refused) {
                    c.report(p->info, c.sent);
                }
            };
            // Changing the index fires the page's slot synchronously. The call, the roll-back and
            // any box have all happened when this returns.
            combo->setCurrentIndex(c.chosen);
            // Exactly one call. Putting the combo back after a refusal does not send the held
            // value again.
            ASSERT_EQ(proxy->calls.size(), 1u);
            EXPECT_EQ(proxy->calls[0].name, c.call);
            EXPECT_EQ(proxy->calls[0].value, c.sent);
            if (refused) {
                EXPECT_EQ(combo->currentIndex(), c.held);
                ExpectOneBox(QMessageBox::Critical, "Error", QLatin1String(c.failure));
                // Still connected after the roll-back, and the remembered index unchanged.
                combo->setCurrentIndex(c.chosen);
                EXPECT_EQ(proxy->calls.size(), 2u);
                EXPECT_EQ(combo->currentIndex(), c.held);
            } else {
                // An accepted change stays and raises no box; the refill reads the value the hook
                // stored.
                EXPECT_EQ(combo->currentIndex(), c.chosen);
                EXPECT_TRUE(answerer.messages.empty());
            }
        }
    }
}

// The sensor's answers to a work-mode change, each with its box and where the combo ends.
TEST_F(SensorPageTest, WorkModeAnswers)
{
    // result is the call's return value. answer is what SetWorkMode writes to its out parameter.
    // workState is what GetInfo reports if the page reads the device again after the call.
    struct Case {
        const char* why;
        int result;
        int answer;
        int workState;  // reported when the change comes back
        int endIndex;
        QMessageBox::Icon icon;
        const char* title;
        const char* text;  // null: no box
    };
    // Text shared by the call failure, the refusal outside initialising and error states, and an
    // answer with no meaning of its own.
    const char* failed = "Failed to change work mode!";
    // The rows trace the branches. A negative result fails. Answer 0 is accepted and stays at
    // index 2. Answer 1 depends on the work state: 0 warns about initialising, 4 reports the error
    // state, and any other state fails. Answer 2 stays at 2 with an Attention box. Any other
    // answer, such as 7, fails and returns to 0.
    const Case cases[] = {
        {"call failed", -1, 0, 1, 0, QMessageBox::Critical, "Error", failed},
        {"accepted", 1, 0, 1, 2, QMessageBox::NoIcon, "", nullptr},
        {"refused while initialising", 1, 1, 0, 0, QMessageBox::Warning, "Warning",
         "Cannot change work mode while initializing, please wait until initialization is "
         "finished!"},
        {"refused in error state", 1, 1, 4, 0, QMessageBox::Critical, "Error",
         "Cannot switch out of error state, please check error code!"},
        {"refused otherwise", 1, 1, 2, 0, QMessageBox::Critical, "Error", failed},
        {"already switching", 1, 2, 1, 2, QMessageBox::Information, "Attention",
         "Work State is switching, please wait for a moment!"},
        {"unknown answer", 1, 7, 1, 0, QMessageBox::Critical, "Error", failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The Brenno page with work state 1 opens its work mode combo at index 0.
        Make(kBrenno);
        page->Activate();
        auto* combo = Child<QComboBox>(page.get(), "comboBox_workmode");
        ASSERT_EQ(combo->currentIndex(), 0);
        proxy->results["SetWorkMode"] = c.result;
        proxy->workModeAnswer = c.answer;
        // Set after Activate, so it only matters if the page reads the device again while handling
        // the change.
        proxy->info.workState = c.workState;
        combo->setCurrentIndex(2);
        ASSERT_EQ(proxy->calls.size(), 1u);
        EXPECT_EQ(proxy->calls[0].name, "SetWorkMode");
        // Index 2 is sent as mode 3: the mode in the call log is the index plus one.
        EXPECT_EQ(proxy->calls[0].value, 3);
        EXPECT_EQ(combo->currentIndex(), c.endIndex);
        if (c.text == nullptr) {
            EXPECT_TRUE(answerer.messages.empty());
        } else {
            ExpectOneBox(c.icon, c.title, QLatin1String(c.text));
        }
        // What is remembered shows at the next failure.
        answerer.messages.clear();
        proxy->results["SetWorkMode"] = -1;
        combo->setCurrentIndex(1);
        EXPECT_EQ(combo->currentIndex(), c.endIndex);
    }
}

// fields are read in order: address a–d, mask a–d, gateway a–d. A shorter list fills only the
// first fields. sent holds the record the proxy must receive, or nothing when a check stops the
// confirm.
struct IpCase {
    const char* why;
    bool dynamic;
    std::vector<const char*> fields;  // a..d of address, mask, gateway (Arkel: address only)
    int proxyResult;
    QMessageBox::Icon icon;
    const char* title;
    const char* text;
    // The record that must reach the proxy; none when the checks stop first.
    std::optional<IpConfig> sent;
};

// Builds a static record (mode 1) with each array in dotted order, first octet first.
IpConfig Static(std::array<uint8_t, 4> a, std::array<uint8_t, 4> m, std::array<uint8_t, 4> g)
{
    IpConfig config;
    config.mode = 1;
    config.address = a;
    config.mask = m;
    config.gateway = g;
    return config;
}

class IpConfirmTest : public SensorPageTest {
protected:
    // Works like Make, but it can put the page and proxy under another code, as the Arkel rows
    // need. It sets no info fields and does not activate the page.
    void Run(int type, const IpCase& c, const QString& code = QString())
    {
        SCOPED_TRACE(c.why);
        page.reset();
        proxies->RemoveProxy(CodeFor(type));
        const QString pageCode = code.isEmpty() ? CodeFor(type) : code;
        proxy = AddProxy(pageCode, type);
        page.reset(NewPage(type, pageCode));
        answerer.messages.clear();
        proxy->results["SetIpConfig"] = c.proxyResult;
        const char* prefixes[] = {"lineEdit_ip_", "lineEdit_subnet_mask_", "lineEdit_gateway_"};
        for (size_t i = 0; i < c.fields.size(); ++i) {
            // Field i picks its prefix by i / 4 and its letter by i % 4. For example, i = 6 gives
            // prefixes[1] and 'c', which is lineEdit_subnet_mask_c.
            const QString name =
                QLatin1String(prefixes[i / 4]) + QChar(QLatin1Char(static_cast<char>('a' + i % 4)));
            Child<QLineEdit>(page.get(), name.toLatin1().constData())->setText(c.fields[i]);
        }
        // Only dynamic cases touch the radios. The other cases confirm with the selection the page
        // has when it is built.
        if (c.dynamic) {
            Child<QRadioButton>(page.get(), "radioButton_dynamic_ip")->setChecked(true);
        }
        // The click runs the whole confirm synchronously. Every case ends in exactly one box,
        // whether a check warns, the send succeeds or the sensor refuses.
        Child<QPushButton>(page.get(), "pushButton_set_ip_confirm")->click();
        ExpectOneBox(c.icon, c.title, QLatin1String(c.text));
        // A stopped check sends nothing. A refusal still logs the record it sent.
        ASSERT_EQ(proxy->ipConfigs.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            const IpConfig& got = proxy->ipConfigs[0];
            EXPECT_EQ(got.mode, c.sent->mode);
            EXPECT_EQ(got.address, c.sent->address);
            EXPECT_EQ(got.mask, c.sent->mask);
            EXPECT_EQ(got.gateway, c.sent->gateway);
        }
    }
};

// The box shown after a successful send. The three short names below only shorten the case tables.
const char kSent[] = "Set ip detail successfully, please reboot this device!";
const auto kInfo = QMessageBox::Information;
const auto kWarn = QMessageBox::Warning;
const auto kCrit = QMessageBox::Critical;

TEST_F(IpConfirmTest, ThreeAddressPagesCheckInOrderAndSendOctetsInDottedOrder)
{
    const std::vector<const char*> good = {"192", "168", "1",   "50",  "255", "255",
                                           "255", "0",   "192", "168", "1",   "1"};
    // Replaces one field by its position. Index 0–3 is the address, 4–7 the mask and 8–11 the
    // gateway, so but(9, "300") gives the gateway 192.300.1.1.
    auto but = [&good](size_t index, const char* text) {
        std::vector<const char*> fields = good;
        fields[index] = text;
        return fields;
    };
    // The cases fix the order of checks. Completeness of address, mask and gateway comes first: a
    // 127 address with an empty gateway field reports the gateway. Text that is not a number, or
    // is above 255, counts as incomplete. Then comes 127 (Critical), then a first octet outside
    // 1–223 (Warning icon, "Error" title), then the subnet test against the gateway. Dynamic mode
    // skips every check and sends a default record.
    const IpCase cases[] = {
        {"dynamic sends mode 0 and zero bytes unchecked", true, but(0, "300"), 1, kInfo, "Notice",
         kSent, IpConfig()},
        {"empty address field", false, but(3, ""), 1, kWarn, "Warning",
         "Please enter a complete IP address!", std::nullopt},
        {"empty mask field", false, but(6, ""), 1, kWarn, "Warning",
         "Please enter a complete subnet mask!", std::nullopt},
        {"empty gateway field comes before the address checks",
         false,
         {"127", "0", "0", "1", "255", "255", "255", "0", "192", "168", "", "1"},
         1,
         kWarn,
         "Warning",
         "Please enter a complete gateway!",
         std::nullopt},
        {"text set past the validator is not a number", false, but(5, "2x5"), 1, kWarn, "Warning",
         "Please enter a complete subnet mask!", std::nullopt},
        {"octet above 255 set past the validator", false, but(9, "300"), 1, kWarn, "Warning",
         "Please enter a complete gateway!", std::nullopt},
        {"loopback", false, but(0, "127"), 1, kCrit, "Error",
         "IP address starting with 127 is invalid!", std::nullopt},
        {"multicast", false, but(0, "224"), 1, kWarn, "Error",
         "Invalid IP address, valid IP should be 1.X.X.X-223.X.X.X!", std::nullopt},
        {"first octet 0", false, but(0, "0"), 1, kWarn, "Error",
         "Invalid IP address, valid IP should be 1.X.X.X-223.X.X.X!", std::nullopt},
        {"gateway in another subnet", false, but(2, "2"), 1, kWarn, "Error",
         "IP address is not in the same subnet as gateway!", std::nullopt},
        {"malformed mask cannot pass the subnet test", false, but(4, "-0"), 1, kWarn, "Warning",
         "Please enter a complete subnet mask!", std::nullopt},
        {"passing static address", false, good, 1, kInfo, "Notice", kSent,
         Static({192, 168, 1, 50}, {255, 255, 255, 0}, {192, 168, 1, 1})},
        {"first octet 223 passes",
         false,
         {"223", "1", "2", "3", "255", "0", "0", "0", "223", "9", "9", "9"},
         1,
         kInfo,
         "Notice",
         kSent,
         Static({223, 1, 2, 3}, {255, 0, 0, 0}, {223, 9, 9, 9})},
        {"sensor refuses", false, good, -1, kCrit, "Error", "Failed to set ip detail!",
         Static({192, 168, 1, 50}, {255, 255, 255, 0}, {192, 168, 1, 1})},
    };
    // The Brenno, Dovra, Fasta and standard pages share these checks. The Arkel rules are tested
    // separately below.
    for (int type : {kBrenno, kDovra, kFasta, kElmet}) {
        for (const IpCase& c : cases) {
            SCOPED_TRACE(type);
            Run(type, c);
        }
    }
}

TEST_F(IpConfirmTest, ArkelChecksTheLastOctetByTheCodesFifteenthCharacter)
{
    const std::array<uint8_t, 4> mask{{255, 255, 255, 0}};
    const std::array<uint8_t, 4> gateway{{192, 168, 1, 1}};
    auto sent = [&](uint8_t last) { return Static({192, 168, 1, last}, mask, gateway); };
    const char* serial = "Invalid broadcast serial number, IP settings cannot be confirmed!";
    struct Row {
        const char* code;
        IpCase c;
    };
    const Row rows[] = {
        {"1PQDH5B00100011",
         {"dynamic", true, {"", "", "", ""}, 1, kInfo, "Notice", kSent, IpConfig()}},
        {"1PQDH5B00100011",
         {"empty last octet",
          false,
          {"192", "168", "1", ""},
          1,
          kWarn,
          "Warning",
          "Please enter a complete IP address!",
          std::nullopt}},
        {"1PQDH5B00100011",
         {"127",
          false,
          {"127", "168", "1", "20"},
          1,
          kCrit,
          "Error",
          "IP address starting with 127 is invalid!",
          std::nullopt}},
        {"1PQDH5B00100011",
         {"0",
          false,
          {"0", "168", "1", "20"},
          1,
          kWarn,
          "Error",
          "Invalid IP address, valid IP should be 1.X.X.X-223.X.X.X!",
          std::nullopt}},
        {"1PQDH5B00100011",
         {"digit 1, 11", false, {"192", "168", "1", "11"}, 1, kInfo, "Notice", kSent, sent(11)}},
        {"1PQDH5B00100011",
         {"digit 1, 80", false, {"192", "168", "1", "80"}, 1, kInfo, "Notice", kSent, sent(80)}},
        {"1PQDH5B00100011",
         {"digit 1, 10",
          false,
          {"192", "168", "1", "10"},
          1,
          kWarn,
          "Error",
          "Invalid IP address, valid IP should be 192.168.1.11~192.168.1.80!",
          std::nullopt}},
        {"1PQDH5B00100011",
         {"digit 1, 81",
          false,
          {"192", "168", "1", "81"},
          1,
          kWarn,
          "Error",
          "Invalid IP address, valid IP should be 192.168.1.11~192.168.1.80!",
          std::nullopt}},
        {"1PQDH5B00100012",
         {"digit 2, 81", false, {"192", "168", "1", "81"}, 1, kInfo, "Notice", kSent, sent(81)}},
        {"1PQDH5B00100012",
         {"digit 2, 150", false, {"192", "168", "1", "150"}, 1, kInfo, "Notice", kSent, sent(150)}},
        {"1PQDH5B00100012",
         {"digit 2, 80",
          false,
          {"192", "168", "1", "80"},
          1,
          kWarn,
          "Error",
          "Invalid IP address, valid IP should be 192.168.1.81~192.168.1.150!",
          std::nullopt}},
        {"1PQDH5B00100012",
         {"digit 2, 151",
          false,
          {"192", "168", "1", "151"},
          1,
          kWarn,
          "Error",
          "Invalid IP address, valid IP should be 192.168.1.81~192.168.1.150!",
          std::nullopt}},
        {"1PQDH5B00100013",
         {"digit 3, 151", false, {"192", "168", "1", "151"}, 1, kInfo, "Notice", kSent, sent(151)}},
        {"1PQDH5B00100013",
         {"digit 3, 220", false, {"192", "168", "1", "220"}, 1, kInfo, "Notice", kSent, sent(220)}},
        {"1PQDH5B00100013",
         {"digit 3, 150",
          false,
          {"192", "168", "1", "150"},
          1,
          kWarn,
          "Error",
          "Invalid IP address, valid IP should be 192.168.1.151~192.168.1.220!",
          std::nullopt}},
        {"1PQDH5B00100013",
         {"digit 3, 221",
          false,
          {"192", "168", "1", "221"},
          1,
          kWarn,
          "Error",
          "Invalid IP address, valid IP should be 192.168.1.151~192.168.1.220!",
          std::nullopt}},
        {"1PQDH5B00100010",
         {"digit 0", false, {"192", "168", "1", "20"}, 1, kWarn, "Error", serial, std::nullopt}},
        {"1PQDH5B00100014",
         {"digit 4", false, {"192", "168", "1", "20"}, 1, kWarn, "Error", serial, std::nullopt}},
        {"1PQDH5B0010001A",
         {"letter", false, {"192", "168", "1", "20"}, 1, kWarn, "Error", serial, std::nullopt}},
        {"1PQDH5B0010001",
         {"14 characters",
          false,
          {"192", "168", "1", "20"},
          1,
          kWarn,
          "Error",
          serial,
          std::nullopt}},
        {"1PQDH5B00100011",
         {"outside the fixed network",
          false,
          {"10", "0", "0", "20"},
          1,
          kWarn,
          "Error",
          "IP address is not in the same subnet as gateway!",
          std::nullopt}},
        {"1PQDH5B00100011",
         {"sensor refuses",
          false,
          {"192", "168", "1", "20"},
          -1,
          kCrit,
          "Error",
          "Failed to set ip detail!",
          sent(20)}},
    };
    // Each row builds its proxy and page under the row's code, so the code's fifteenth character
    // reaches the Arkel page.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        Run(kArkel, row.c, QLatin1String(row.code));
    }
}

TEST_F(SensorPageTest, IpRadiosFillTheOctetFields)
{
    Make(kBrenno);
    proxy->info.ipAddress = 0xC0A80132;  // 192.168.1.50
    proxy->info.ipMask = 0xFFFFFF00;
    proxy->info.ipGateway = 0xC0A80101;
    page->Activate();
    // Static is checked because Make reported ipMode 1.
    EXPECT_TRUE(Child<QRadioButton>(page.get(), "radioButton_static_ip")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(page.get(), "lineEdit_ip_d")->text(), QStringLiteral("50"));
    EXPECT_EQ(Child<QLineEdit>(page.get(), "lineEdit_subnet_mask_a")->text(),
              QStringLiteral("255"));
    EXPECT_EQ(Child<QLineEdit>(page.get(), "lineEdit_gateway_d")->text(), QStringLiteral("1"));
    // Choosing dynamic empties and disables every line edit on the page, including the mask and
    // gateway fields.
    Child<QRadioButton>(page.get(), "radioButton_dynamic_ip")->click();
    for (QLineEdit* field : page->findChildren<QLineEdit*>()) {
        EXPECT_TRUE(field->text().isEmpty());
        EXPECT_FALSE(field->isEnabled());
    }

    // The Arkel edits the last octet only, on its fixed network.
    Make(kArkel);
    proxy->info.ipAddress = 0xC0A8012A;  // 192.168.1.42
    page->Activate();
    const char* fields[] = {"lineEdit_ip_a", "lineEdit_ip_b", "lineEdit_ip_c", "lineEdit_ip_d"};
    const char* want[] = {"192", "168", "1", "42"};
    // The first three octets show but cannot be edited; only the d field is enabled.
    for (int i = 0; i < 4; ++i) {
        QLineEdit* field = Child<QLineEdit>(page.get(), fields[i]);
        EXPECT_EQ(field->text(), QLatin1String(want[i]));
        EXPECT_EQ(field->isEnabled(), i == 3);
    }
    // With the label holding no address, choosing static leaves the d field empty while a–c still
    // show 192.168.1.
    Child<QLabel>(page.get(), "label_ip_addr")->setText(QStringLiteral("no address"));
    Child<QRadioButton>(page.get(), "radioButton_static_ip")->click();
    EXPECT_TRUE(Child<QLineEdit>(page.get(), "lineEdit_ip_d")->text().isEmpty());
    EXPECT_EQ(Child<QLineEdit>(page.get(), "lineEdit_ip_a")->text(), QStringLiteral("192"));
}

// A full stop in an a, b or c field moves on to the next field; the validator takes only whole
// numbers 0 to 255 without leading zeros; the d fields ignore the full stop.
TEST_F(SensorPageTest, OctetKeys)
{
    // Keyboard input needs a shown, active window, or the focus changes checked below would not
    // happen.
    Make(kBrenno);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    auto* a = Child<QLineEdit>(page.get(), "lineEdit_ip_a");
    auto* b = Child<QLineEdit>(page.get(), "lineEdit_ip_b");
    a->setFocus();
    // A full stop in the a field is not kept and moves focus to b. In b the validator refuses
    // "256" at its third key and leaves "25".
    QTest::keyClicks(a, QStringLiteral("192."));
    EXPECT_EQ(a->text(), QStringLiteral("192"));
    EXPECT_EQ(QApplication::focusWidget(), b);
    QTest::keyClicks(b, QStringLiteral("256"));
    EXPECT_EQ(b->text(), QStringLiteral("25"));

    struct KeyCase {
        const char* field;
        const char* keys;
        const char* text;
        const char* focusAfter;
    };
    // "01" keeps only "0", since a number does not start with a zero. In mask c, "0." moves focus
    // to mask d. In the d fields a full stop is dropped and focus stays.
    const KeyCase cases[] = {
        {"lineEdit_ip_c", "01", "0", "lineEdit_ip_c"},
        {"lineEdit_subnet_mask_c", "0.", "0", "lineEdit_subnet_mask_d"},
        {"lineEdit_gateway_d", "1.", "1", "lineEdit_gateway_d"},
        {"lineEdit_ip_d", ".", "", "lineEdit_ip_d"},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.field);
        QLineEdit* field = Child<QLineEdit>(page.get(), c.field);
        field->setFocus();
        QTest::keyClicks(field, QLatin1String(c.keys));
        EXPECT_EQ(field->text(), QLatin1String(c.text));
        EXPECT_EQ(QApplication::focusWidget(),
                  page->findChild<QWidget*>(QLatin1String(c.focusAfter)));
    }
}

// Behind a hub a page hides what the hub cannot pass on; without a proxy it keeps the layout of
// a directly connected sensor.
TEST_F(SensorPageTest, BehindAHubLayout)
{
    // The eight IP labels. A page hides those it has when it sits behind a hub; the Arkel hides
    // four.
    const char* ipLabels[] = {
        "label_ip_mode_title",     "label_ip_mode",     "label_ip_address_title", "label_ip_addr",
        "label_subnet_mask_title", "label_subnet_mask", "label_gateway_title",    "label_gateway"};
    struct Case {
        int type;
        bool behindHub;
        bool withProxy;
        int hiddenLabels;
    };
    // Behind a hub, the Arkel hides 4 labels and the other pages hide 8. Directly connected pages,
    // and pages built with no proxy at all, hide none.
    const Case cases[] = {
        {kArkel, true, true, 4},  {kBrenno, true, true, 8},  {kDovra, true, true, 8},
        {kFasta, true, true, 8},  {kElmet, true, true, 8},   {kArkel, false, true, 0},
        {kFasta, false, true, 0}, {kDovra, false, false, 0}, {kHesta, false, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.behindHub ? " behind" : " direct"));
        page.reset();
        proxies->RemoveProxy(CodeFor(c.type));
        if (c.withProxy) {
            AddProxy(CodeFor(c.type), c.type, c.behindHub);
        }
        page.reset(NewPage(c.type, CodeFor(c.type)));
        // Behind a hub the IP group and the reboot button are hidden and the coordinate combo is
        // disabled. Without that, everything is shown and enabled.
        const bool hidden = c.behindHub;
        EXPECT_EQ(Child<QGroupBox>(page.get(), "groupBox_ip_setting")->isHidden(), hidden);
        EXPECT_EQ(Child<QPushButton>(page.get(), "pushButton_reboot")->isHidden(), hidden);
        EXPECT_EQ(Child<QComboBox>(page.get(), "comboBox_coordinate_type")->isEnabled(), !hidden);
        int hiddenLabels = 0;
        for (const char* name : ipLabels) {
            QLabel* label = page->findChild<QLabel*>(QLatin1String(name));
            // Counts only labels that exist and are hidden, so a page without one of them adds
            // nothing.
            hiddenLabels += label != nullptr && label->isHidden() ? 1 : 0;
        }
        EXPECT_EQ(hiddenLabels, c.hiddenLabels);
    }
}

TEST_F(SensorPageTest, FillsInformationAndTheFirmwareExceptionView)
{
    struct Case {
        int type;
        const char* typeText;
        std::vector<const char*> clearedInException;
        std::vector<const char*> keptInException;
    };
    // For each page: the labels that the firmware exception view blanks, and the labels that keep
    // their earlier text.
    const Case cases[] = {
        {kArkel,
         "ARKEL",
         {"label_coordinate_type", "label_rain_suppression"},
         {"label_fan_ctrl", "label_ip_mode"}},
        {kBrenno, "BRENNO", {"label_coordinate_type", "label_echo_type"}, {"label_ip_mode"}},
        {kDovra,
         "GORVA",
         {"label_coordinate_type", "label_echo_type", "label_imu_freq"},
         {"label_repetitive_scan", "label_high_sensitivity", "label_ip_mode"}},
        {kFasta,
         "FASTA",
         {"label_coordinate_type", "label_echo_type", "label_imu_freq", "label_fan_ctrl"},
         {"label_high_sensitivity", "label_ip_mode"}},
        {kElmet,
         "ELMET",
         {"label_coordinate_type", "label_echo_type", "label_imu_freq", "label_fan_ctrl"},
         {"label_repetitive_scan", "label_ip_mode"}},
        {kHesta, "HESTA", {"label_fan_ctrl"}, {"label_repetitive_scan"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeText);
        Make(c.type);
        // Every setting is reported as 1, so each label kept in the exception view has a non-empty
        // text to compare against.
        proxy->info.firmwareVersion = QStringLiteral("1.10.0207");
        proxy->info.coordinateSystem = 1;
        proxy->info.fan = 1;
        proxy->info.rainFog = true;
        proxy->info.returnMode = 1;
        proxy->info.imuRate = 1;
        proxy->info.scanPattern = 1;
        proxy->info.highSensitivity = 1;
        proxy->info.ipAddress = 0xC0A80132;
        page->Activate();
        EXPECT_EQ(Child<QGroupBox>(page.get(), "groupBox_current_status")->title(),
                  QStringLiteral("Current Status (%1)").arg(CodeFor(c.type)));
        EXPECT_EQ(LabelText(page.get(), "label_device_type"), QLatin1String(c.typeText));
        EXPECT_EQ(LabelText(page.get(), "label_firmware_version"), QStringLiteral("1.10.0207"));
        // A coordinate system of 1 reads "Spherical" on every page.
        EXPECT_EQ(LabelText(page.get(), "label_coordinate_type"), QStringLiteral("Spherical"));
        EXPECT_EQ(LabelText(page.get(), "label_ip_mode"), QStringLiteral("Static IP"));
        EXPECT_EQ(LabelText(page.get(), "label_ip_addr"), QStringLiteral("192.168.1.50"));

        std::map<std::string, QString> before;
        for (const char* name : c.keptInException) {
            before[name] = LabelText(page.get(), name);
            EXPECT_FALSE(before[name].isEmpty()) << name;
        }
        const int workIndex = Child<QComboBox>(page.get(), "comboBox_workmode")->currentIndex();
        proxy->info.state = 3;
        proxy->info.workState = 2;
        proxy->info.ipAddress = 0xC0A80133;
        page->Activate();
        EXPECT_EQ(LabelText(page.get(), "label_device_type"), QLatin1String(c.typeText));
        EXPECT_EQ(LabelText(page.get(), "label_work_state"), QStringLiteral("Firmware exception"));
        EXPECT_TRUE(LabelText(page.get(), "label_firmware_version").isEmpty());
        EXPECT_EQ(LabelText(page.get(), "label_ip_addr"), QStringLiteral("192.168.1.51"));
        for (const char* name : c.clearedInException) {
            EXPECT_TRUE(LabelText(page.get(), name).isEmpty()) << name;
        }
        for (const char* name : c.keptInException) {
            EXPECT_EQ(LabelText(page.get(), name), before[name]) << name;
        }
        EXPECT_EQ(Child<QComboBox>(page.get(), "comboBox_workmode")->currentIndex(), workIndex);
    }
}

// The Dovra's own values, including those without an item.
TEST_F(SensorPageTest, DovraSettingValues)
{
    struct Case {
        const char* why;
        uint8_t returnMode, imuRate, scanPattern, highSensitivity;
        const char* echoText;  // null: keeps "previous"
        int echoIndex;
        const char* imuText;
        int imuIndex;
        const char* scanText;  // null: keeps, and the combo keeps its index
        const char* highText;
        int highIndex;
    };
    // In the unknown row, return mode 5 has no item, so the echo label keeps "previous" and the
    // combo goes to 0. IMU rate 2 and high sensitivity 2 read "Undefined" at index 0.
    const Case cases[] = {
        {"known values", 3, 1, 1, 1, "Triple Return", 3, "200Hz", 1, "Repetitive", "Enable", 1},
        {"unknown values", 5, 2, 2, 2, nullptr, 0, "Undefined", 0, nullptr, "Undefined", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Make(kDovra);
        {
            // The blocker stops this index change from reaching the page's slot, so no
            // SetScanPattern is logged before Activate.
            QSignalBlocker quiet(Child<QComboBox>(page.get(), "comboBox_repetitive_scan"));
            Child<QComboBox>(page.get(), "comboBox_repetitive_scan")->setCurrentIndex(1);
        }
        for (const char* name : {"label_echo_type", "label_repetitive_scan"}) {
            Child<QLabel>(page.get(), name)->setText(QStringLiteral("previous"));
        }
        proxy->info.returnMode = c.returnMode;
        proxy->info.imuRate = c.imuRate;
        proxy->info.scanPattern = c.scanPattern;
        proxy->info.highSensitivity = c.highSensitivity;
        page->Activate();
        // Filling the combos from the device sends nothing back to the device.
        EXPECT_TRUE(proxy->calls.empty());
        EXPECT_EQ(LabelText(page.get(), "label_echo_type"),
                  c.echoText ? QLatin1String(c.echoText) : QStringLiteral("previous"));
        EXPECT_EQ(Child<QComboBox>(page.get(), "comboBox_echo_type")->currentIndex(), c.echoIndex);
        EXPECT_EQ(LabelText(page.get(), "label_imu_freq"), QLatin1String(c.imuText));
        EXPECT_EQ(Child<QComboBox>(page.get(), "comboBox_imu_freq")->currentIndex(), c.imuIndex);
        EXPECT_EQ(LabelText(page.get(), "label_repetitive_scan"),
                  c.scanText ? QLatin1String(c.scanText) : QStringLiteral("previous"));
        // The scan combo stays at the index set above for both rows. An unknown scan pattern
        // leaves both the label and the combo as they were.
        EXPECT_EQ(Child<QComboBox>(page.get(), "comboBox_repetitive_scan")->currentIndex(), 1);
        EXPECT_EQ(LabelText(page.get(), "label_high_sensitivity"), QLatin1String(c.highText));
        EXPECT_EQ(Child<QComboBox>(page.get(), "comboBox_high_sensitivity")->currentIndex(),
                  c.highIndex);
    }
}

// The Fasta and standard pages' own values: texts for what the sensor reports, "Undefined" and
// index 0 for values without an item, labels kept for values without a text; the standard page
// never shows its scan-mode row and names only its two types.
TEST_F(SensorPageTest, FastaAndStandardSettingValues)
{
    struct Case {
        const char* why;
        int type;
        uint8_t returnMode, imuRate, highSensitivity, scanPattern, fan;
        const char* echoText;  // null: keeps "previous"
        int echoIndex;
        const char* imuText;
        int imuIndex;
        const char* extraLabel;  // high sensitivity (Fasta) or scan pattern (standard)
        const char* extraText;   // null: keeps "previous"
        int highIndex;           // Fasta only
        const char* fanText;     // null: keeps "previous"
        int fanIndex;
    };
    // For example, "Fasta unknown" reports return mode 3, IMU rate 2, sensitivity 2 and fan 2. The
    // echo and fan labels keep "previous" at index 0, and the IMU and sensitivity labels read
    // "Undefined".
    const Case cases[] = {
        {"Fasta known", kFasta, 2, 1, 1, 0, 1, "Dual Return", 2, "200Hz", 1,
         "label_high_sensitivity", "Enable", 1, "ON", 1},
        {"Fasta unknown", kFasta, 3, 2, 2, 0, 2, nullptr, 0, "Undefined", 0,
         "label_high_sensitivity", "Undefined", 0, nullptr, 0},
        {"Elmet known", kElmet, 0, 0, 0, 1, 0, "Single First", 0, "0Hz", 0, "label_repetitive_scan",
         "Repetitive", 0, "OFF", 0},
        {"Hesta unknown", kHesta, 4, 7, 0, 2, 3, nullptr, 0, "Undefined", 0,
         "label_repetitive_scan", nullptr, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Make(c.type);
        for (const char* name : {"label_echo_type", c.extraLabel, "label_fan_ctrl"}) {
            Child<QLabel>(page.get(), name)->setText(QStringLiteral("previous"));
        }
        proxy->info.returnMode = c.returnMode;
        proxy->info.imuRate = c.imuRate;
        proxy->info.highSensitivity = c.highSensitivity;
        proxy->info.scanPattern = c.scanPattern;
        proxy->info.fan = c.fan;
        // Shown so that isVisible below reflects the page's own hiding and not an unshown parent.
        page->show();
        page->Activate();
        EXPECT_TRUE(proxy->calls.empty());
        auto keptOr = [](const char* text) {
            return text ? QLatin1String(text) : QLatin1String("previous");
        };
        EXPECT_EQ(LabelText(page.get(), "label_echo_type"), keptOr(c.echoText));
        EXPECT_EQ(Child<QComboBox>(page.get(), "comboBox_echo_type")->currentIndex(), c.echoIndex);
        EXPECT_EQ(LabelText(page.get(), "label_imu_freq"), QLatin1String(c.imuText));
        EXPECT_EQ(Child<QComboBox>(page.get(), "comboBox_imu_freq")->currentIndex(), c.imuIndex);
        EXPECT_EQ(LabelText(page.get(), c.extraLabel), keptOr(c.extraText));
        EXPECT_EQ(LabelText(page.get(), "label_fan_ctrl"), keptOr(c.fanText));
        EXPECT_EQ(Child<QComboBox>(page.get(), "comboBox_fan_ctrl")->currentIndex(), c.fanIndex);
        if (c.type == kFasta) {
            EXPECT_EQ(Child<QComboBox>(page.get(), "comboBox_high_sensitivity")->currentIndex(),
                      c.highIndex);
        } else {
            // On the standard page the scan-mode row stays invisible even while the page is shown.
            for (const char* name :
                 {"label_8", "comboBox_repetitive_scan", "label_5", "label_25"}) {
                EXPECT_FALSE(Child<QWidget>(page.get(), name)->isVisible()) << name;
            }
        }
        // Hidden again before the next Make destroys this page.
        page->hide();
    }

    // The standard page names only Elmet and Hesta.
    page.reset();
    // A standard page whose proxy reports the Fasta type shows "Type Error", because it names only
    // Elmet and Hesta.
    proxies->RemoveProxy(kElmetCode);
    proxy = AddProxy(kElmetCode, kFasta);
    page.reset(new SettingsWidgetStdLidar(kElmetCode));
    page->Activate();
    EXPECT_EQ(LabelText(page.get(), "label_device_type"), QStringLiteral("Type Error"));
}

TEST_F(SensorPageTest, RebootAsksFirst)
{
    const char* question =
        "This action will cause the device to be disconnected, do you want to continue?";
    struct Case {
        const char* why;
        QMessageBox::StandardButton answer;
        int result;
        size_t calls;
        const char* text;  // the box after the question; null: none
    };
    // NoButton stands for the question box being closed; like No, it sends nothing. After Yes, the
    // sign of the result picks the second box.
    const Case cases[] = {
        {"No", QMessageBox::No, 1, 0, nullptr},
        {"closed", QMessageBox::NoButton, 1, 0, nullptr},
        {"Yes", QMessageBox::Yes, 1, 1, "Reboot successfully, please reconnect this LiDAR!"},
        {"Yes, sensor fails", QMessageBox::Yes, -1, 1, "Failed to reboot this LiDAR!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Make(kDovra);
        answerer.messages.clear();
        // The answerer answers the reboot question with this button.
        answerer.defaultButton = c.answer;
        proxy->results["Reboot"] = c.result;
        Child<QPushButton>(page.get(), "pushButton_reboot")->click();
        EXPECT_EQ(proxy->calls.size(), c.calls);
        // The question is always the first box. A second box comes only when the reboot was sent.
        ASSERT_EQ(answerer.messages.size(), c.text ? 2u : 1u);
        EXPECT_EQ(answerer.messages[0].text, QLatin1String(question));
        EXPECT_EQ(answerer.messages[0].title, QStringLiteral("Warning"));
        EXPECT_EQ(answerer.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
        if (c.text) {
            EXPECT_EQ(answerer.messages[1].text, QLatin1String(c.text));
            // A negative result gives a Critical box; otherwise the box is an Information one.
            EXPECT_EQ(answerer.messages[1].icon,
                      c.result < 0 ? QMessageBox::Critical : QMessageBox::Information);
        }
    }
}

// The dialog may let go of a page while the page waits in a device call or a box; the page
// lives until its slot has returned and touches nothing after the wait.
TEST_F(SensorPageTest, PageDroppedWhileItsSlotWaits)
{
    struct Case {
        const char* why;
        bool inBox;  // dropped in the failure box, else inside the device call
    };
    // Drops the page at each of the two points where its slot waits: inside the proxy call, or
    // inside the failure box.
    for (const Case& c : {Case{"inside the call", false}, Case{"inside the box", true}}) {
        SCOPED_TRACE(c.why);
        proxies->RemoveProxy(kDovraCode);
        ScriptedLidarProxy* p = AddProxy(kDovraCode, kDovra);
        p->info.workState = 1;
        // The QPointer nulls itself once the page is deleted; the fixture's unique_ptr does not
        // own this page.
        QPointer<SettingsWidget> dropped = new SettingsWidgetDovra(kDovraCode);
        dropped->Activate();
        answerer.messages.clear();
        bool aliveInWait = false;
        // Disposes the page, removes its proxy and flushes deferred deletes, all while the page's
        // slot is still on the stack. aliveInWait records that the page survived that flush.
        auto drop = [&] {
            dropped->Dispose();
            proxies->RemoveProxy(kDovraCode);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            aliveInWait = !dropped.isNull();
        };
        p->results["SetReturnMode"] = -1;
        // Only one of the two hooks is set for each case. The refused SetReturnMode makes the
        // failure box reachable.
        p->duringCall = c.inBox ? std::function<void()>() : drop;
        answerer.onMessage = c.inBox ? std::function<void()>(drop) : std::function<void()>();
        dropped->findChild<QComboBox*>(QStringLiteral("comboBox_echo_type"))->setCurrentIndex(2);
        answerer.onMessage = nullptr;
        EXPECT_TRUE(aliveInWait);
        // When dropped inside the call, the page raises no failure box although the call returned
        // -1. When dropped inside the box, that one box is the only one.
        EXPECT_EQ(answerer.messages.size(), c.inBox ? 1u : 0u);
        // Once the slot has returned, the next flush deletes the page.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dropped.isNull());
    }
}

}  // namespace
}  // namespace quend::test
