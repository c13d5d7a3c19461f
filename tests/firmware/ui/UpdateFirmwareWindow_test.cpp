/*
 * Drives UpdateFirmwareWindow over the fixture's simulator, builder, scripted state machines and
 * message answerer. The tests cover the form layout, the file pickers checking the images written
 * by firmware_images, switching between hub and sensor modes, refusals on start, the start button
 * and mode box staying locked while rows run, hub sensors joining and leaving, and end-to-end runs
 * on the real state machines. Helpers find rows by code inside the QListWidget. Files are picked
 * by loading answerer.fileAnswers before clicking a chooser button. WaitFor lets the worker
 * threads and poll timers make progress between checks.
 */
#include "firmware/ui/UpdateFirmwareWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>

#include "devices/DeviceBase.h"
#include "devices/DeviceHub.h"
#include "devices/hub_sub_lidar_info.h"
#include "firmware/ui/UpdateFirmwareListItem.h"
#include "firmware_images.h"
#include "firmware_ui_fixture.h"
#include "upgrade_devices_fixture.h"

namespace firmware_ui_test {
namespace {

// The macro holds the folder that contains the valid/ and bad/ image trees.
const QString kImages = QStringLiteral(QUEND_FW_IMAGE_DIR);

template <typename T>
T* Child(QWidget* parent, const char* name)
{
    // A missing child is recorded as a test failure, and null is returned. Callers such as SetUp
    // check the result.
    T* child = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

class UpdateFirmwareWindowTest : public FirmwareUiTestBase {
protected:
    void SetUp() override
    {
        FirmwareUiTestBase::SetUp();
        // Stops here when the base setup already failed, so no window is built on a broken
        // fixture.
        if (HasFatalFailure()) {
            return;
        }
        window = std::make_unique<UpdateFirmwareWindow>(kPollMs);
        list = Child<QListWidget>(window.get(), "listWidget");
        start = Child<QPushButton>(window.get(), "pushButton_start_update");
        mode = Child<QComboBox>(window.get(), "comboBox_update_mode");
        ASSERT_TRUE(list && start && mode);
        // The window is shown so that its layout has geometry that mapTo and the style can
        // measure.
        window->show();
    }

    void TearDown() override
    {
        // The window is destroyed before the fixture's own teardown runs.
        window.reset();
        FirmwareUiTestBase::TearDown();
    }

    std::vector<UpdateFirmwareListItem*> Rows() const
    {
        std::vector<UpdateFirmwareListItem*> rows;
        for (int i = 0; i < list->count(); ++i) {
            // Yields null for an item whose widget is not a row. RowCodes shows such an item as
            // "?".
            rows.push_back(qobject_cast<UpdateFirmwareListItem*>(list->itemWidget(list->item(i))));
        }
        return rows;
    }
    QStringList RowCodes() const
    {
        QStringList codes;
        for (UpdateFirmwareListItem* row : Rows()) {
            codes.append(row != nullptr ? row->GetCode() : QStringLiteral("?"));
        }
        return codes;
    }
    UpdateFirmwareListItem* Row(const QString& code) const
    {
        for (UpdateFirmwareListItem* row : Rows()) {
            if (row != nullptr && row->GetCode() == code) {
                return row;
            }
        }
        return nullptr;
    }
    void TickOnly(const QStringList& codes)
    {
        for (UpdateFirmwareListItem* row : Rows()) {
            // Ticks exactly the given codes. An empty list unticks every row.
            row->SetChecked(codes.contains(row->GetCode()));
        }
    }
    // Picks path through the chooser of the path row whose button is named button.
    void Pick(const char* button, const QString& path)
    {
        // The answerer returns this path from the next file dialog. An empty path acts as a
        // cancelled chooser.
        answerer.fileAnswers = {path};
        Child<QPushButton>(window.get(), button)->click();
    }
    QString Field(const char* name) { return Child<QLineEdit>(window.get(), name)->text(); }
    static QString Status(UpdateFirmwareListItem* row)
    {
        return row->findChild<QLabel*>(QStringLiteral("label_update_status"))->text();
    }
    // The hub's sensors once the hub has reported them.
    QStringList SubSensors(const QString& hubCode)
    {
        QMap<QString, HubSubLidarInfo> infos;
        // The result of WaitFor is ignored here. A hub that never reports shows up as an empty
        // list in the caller's comparison.
        WaitFor([&] {
            DeviceHub* hub = builder.Devices()->GetHub(hubCode);
            if (hub != nullptr) {
                hub->GetSubLidarInfos(infos);
            }
            return !infos.isEmpty();
        });
        return infos.keys();
    }
    // Connects a hub of the simulator whose sensors' upgrades run the scripted state machines,
    // waits until it lists these sensors and each has its proxy, and lists them in the window.
    // The hub's code, or an empty one where it did not get that far.
    QString ConnectHubListing(const devsim::DeviceConfig& config, const QStringList& sensors)
    {
        // Has to come before Connect, because the hub's sub-sensor script copies behindHub when
        // its state machine is created.
        taskers->behindHub.insert(config.code, sensors);
        const QString hub = Connect(config);
        if (hub.isEmpty()) {
            return QString();
        }
        const QStringList listed = SubSensors(hub);
        EXPECT_EQ(listed, sensors);
        // Rows are listed only once every sensor has its proxy. Without that, a row could read
        // "Type Error".
        const bool proxies = WaitFor([&] {
            return std::all_of(sensors.begin(), sensors.end(), [&](const QString& code) {
                return builder.Proxies()->GetProxy(code) != nullptr;
            });
        });
        if (listed != sensors || !proxies) {
            return QString();
        }
        window->RefreshDeviceList();
        window->RefreshFirmwareVersions();
        return hub;
    }

    std::unique_ptr<UpdateFirmwareWindow> window;
    QListWidget* list = nullptr;
    QPushButton* start = nullptr;
    QComboBox* mode = nullptr;
};

TEST_F(UpdateFirmwareWindowTest, FormHoldsTheSixPathRowsAndTheModes)
{
    EXPECT_EQ(window->objectName(), QStringLiteral("update_firmware_window"));
    EXPECT_EQ(mode->count(), 2);
    EXPECT_EQ(mode->itemText(0), QStringLiteral("Upgrade LiDAR"));
    EXPECT_EQ(mode->itemText(1), QStringLiteral("Upgrade Hub"));
    EXPECT_EQ(mode->currentIndex(), 0);
    EXPECT_TRUE(mode->styleSheet().contains(
        QStringLiteral("image:url(:/Kyt View Resource/combobox-down-arrow2.png)")));
    EXPECT_FALSE(QPixmap(QStringLiteral(":/Kyt View Resource/combobox-down-arrow2.png")).isNull());
    EXPECT_TRUE(Child<QCheckBox>(window.get(), "checkBox_select_all")->isChecked());
    // The six rows top to bottom, each label beside its field.
    const char* labels[] = {"label",      "label_vt",    "label_bf",
                            "label_vt_2", "label_dovra", "label_5"};
    const char* fields[] = {"lineEdit_vf_firmware_path", "lineEdit_vt_firmware_path",
                            "lineEdit_bf_firmware_path", "lineEdit_brenno_fw_path",
                            "lineEdit_dovra_fw_path",    "lineEdit_hub_firmware_path"};
    const QStringList texts{"Arkel/Castra", "Elmet", "Fasta", "Brenno", "GORVA", "Hub"};
    int lastY = -1;
    // Every field is expected to start at the same x as the first one.
    const int firstX = Child<QLineEdit>(window.get(), fields[0])->mapTo(window.get(), QPoint()).x();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(labels[i]);
        auto* label = Child<QLabel>(window.get(), labels[i]);
        auto* field = Child<QLineEdit>(window.get(), fields[i]);
        EXPECT_EQ(label->text(), texts[i]);
        EXPECT_TRUE(field->isReadOnly());
        const int y = field->mapTo(window.get(), QPoint()).y();
        EXPECT_GT(y, lastY);
        // Compares 10-pixel bands, so a label and its field count as one line. For example, y
        // values 43 and 47 both fall in band 4.
        EXPECT_EQ(label->mapTo(window.get(), QPoint()).y() / 10, y / 10);
        EXPECT_EQ(field->mapTo(window.get(), QPoint()).x(), firstX) << "the fields line up";
        lastY = y;
    }

    // Each mode's text fits the combo box's text area, and the drop-down lies beside it.
    QStyleOptionComboBox option;
    option.initFrom(mode);
    option.editable = false;
    option.subControls = QStyle::SC_All;
    // Measures the text area and the arrow of a non-editable combo box using the current style.
    const QRect text = mode->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, mode);
    const QRect arrow =
        mode->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, mode);
    EXPECT_FALSE(text.intersects(arrow));
    for (int i = 0; i < mode->count(); ++i) {
        EXPECT_LE(mode->fontMetrics().horizontalAdvance(mode->itemText(i)), text.width())
            << qPrintable(mode->itemText(i));
    }
}

// Each row accepts its own image and nothing else; a refused pick keeps the earlier path in the
// field and in the module.
TEST_F(UpdateFirmwareWindowTest, PickersCheckTheirFilesAndKeepTheLastValidPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString valid = kImages + "/valid/";
    // Copies a valid image into the temporary folder under a new name, creating any subfolder. The
    // name is judged along with the content, so one set of bytes can test each naming rule.
    const auto copy = [&](const QString& from, const QString& name) {
        const QString to = dir.path() + "/" + name;
        QDir().mkpath(QFileInfo(to).path());
        EXPECT_TRUE(QFile::copy(from, to)) << name.toStdString();
        return to;
    };
    const QString arkel = valid + "QUEND_ARKEL_FW_03.07.0000.bin";
    const QString gorva = valid + "QUEND_GORVA_FW_11.06.0000.bin";

    struct Case {
        const char* why;
        const char* button;
        QString path;
        bool valid;
    };
    const Case cases[] = {
        {"Arkel image at its row", "pushButton_brown_vf_firmware_path", arkel, true},
        {"Elmet image at its row", "pushButton_brown_vt_firmware_path",
         valid + "QUEND_ELMET_FW_06.02.0100.bin", true},
        {"Fasta image at its row", "pushButton_brown_bf_firmware_path",
         valid + "QUEND_FASTA_FW_07.01.0203.bin", true},
        {"Brenno package at its row", "pushButton_brown_brenno_fw_path",
         valid + "QUEND_BRENNO_FW_10.02.0005.bin", true},
        {"GORVA package at its row", "pushButton_brown_dovra_fw_path", gorva, true},
        {"hub image at its row", "pushButton_brown_hub_firmware_path",
         valid + "QUEND_HUB_FW_08.03.0001.bin", true},
        {"text after the first .bin", "pushButton_brown_vf_firmware_path",
         copy(arkel, "after/QUEND_ARKEL_FW_03.07.0000.bin.old"), true},
        {"Fasta image at the Arkel row", "pushButton_brown_vf_firmware_path",
         valid + "QUEND_FASTA_FW_07.01.0203.bin", false},
        {"Arkel image at the hub row", "pushButton_brown_hub_firmware_path", arkel, false},
        {"fifth name part", "pushButton_brown_vf_firmware_path",
         copy(arkel, "QUEND_ARKEL_FW_03.07.0000_X.bin"), false},
        {"lower-case quend", "pushButton_brown_vf_firmware_path",
         copy(arkel, "quend_ARKEL_FW_03.07.0000.bin"), false},
        {"lower-case fw", "pushButton_brown_vf_firmware_path",
         copy(arkel, "QUEND_ARKEL_fw_03.07.0000.bin"), false},
        {"name and header versions differ", "pushButton_brown_vf_firmware_path",
         copy(arkel, "QUEND_ARKEL_FW_03.07.0001.bin"), false},
        {"no .bin in the name", "pushButton_brown_vf_firmware_path",
         copy(arkel, "QUEND_ARKEL_FW_03.07.0000"), false},
        {"corrupted header", "pushButton_brown_vf_firmware_path",
         kImages + "/bad/v1_header_crc/QUEND_ARKEL_FW_03.07.0000.bin", false},
        {"GORVA package at the Brenno row", "pushButton_brown_brenno_fw_path", gorva, false},
        {"first-generation image at the GORVA row", "pushButton_brown_dovra_fw_path", arkel, false},
        {"corrupted package", "pushButton_brown_dovra_fw_path",
         kImages + "/bad/pkg_trailer_md5/QUEND_GORVA_FW_11.06.0000.bin", false},
        {"cancelled chooser", "pushButton_brown_dovra_fw_path", QString(), false},
    };
    // Maps each chooser button to its field and to the device type the path is stored under: 1
    // Arkel, 3 Elmet, 2 Fasta, 6 Brenno, 7 GORVA, 0 hub.
    const std::map<QString, std::pair<const char*, int>> rows{
        {"pushButton_brown_vf_firmware_path", {"lineEdit_vf_firmware_path", 1}},
        {"pushButton_brown_vt_firmware_path", {"lineEdit_vt_firmware_path", 3}},
        {"pushButton_brown_bf_firmware_path", {"lineEdit_bf_firmware_path", 2}},
        {"pushButton_brown_brenno_fw_path", {"lineEdit_brenno_fw_path", 6}},
        {"pushButton_brown_dovra_fw_path", {"lineEdit_dovra_fw_path", 7}},
        {"pushButton_brown_hub_firmware_path", {"lineEdit_hub_firmware_path", 0}},
    };
    const std::map<QString, QString> titles{
        {"pushButton_brown_vf_firmware_path", "ARKEL Firmware File"},
        {"pushButton_brown_vt_firmware_path", "ELMET Firmware File"},
        {"pushButton_brown_bf_firmware_path", "FASTA Firmware File"},
        {"pushButton_brown_brenno_fw_path", "Brenno Firmware File"},
        {"pushButton_brown_dovra_fw_path", "Brenno Firmware File"},
        {"pushButton_brown_hub_firmware_path", "HUB Firmware File"},
    };
    // Keeps the last accepted path per type. A refused or cancelled pick must leave that entry as
    // it was.
    QMap<int, QString> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto& [field, type] = rows.at(QLatin1String(c.button));
        answerer.messages.clear();
        answerer.fileRequests.clear();
        Pick(c.button, c.path);
        // Each click opens exactly one open-file chooser with its caption, no start folder and no
        // filter.
        ASSERT_EQ(answerer.fileRequests.size(), 1u);
        EXPECT_EQ(answerer.fileRequests[0].kind, PromptFileKind::Open);
        EXPECT_EQ(answerer.fileRequests[0].caption, titles.at(QLatin1String(c.button)));
        EXPECT_TRUE(answerer.fileRequests[0].dir.isEmpty());
        EXPECT_TRUE(answerer.fileRequests[0].filter.isEmpty());
        if (c.valid) {
            expected[type] = c.path;
            EXPECT_TRUE(answerer.messages.empty());
        } else if (!c.path.isEmpty()) {
            ASSERT_EQ(answerer.messages.size(), 1u);
            EXPECT_EQ(answerer.messages[0].icon, QMessageBox::Critical);
            EXPECT_EQ(answerer.messages[0].title, QStringLiteral("Error!"));
            EXPECT_EQ(answerer.messages[0].text, QStringLiteral("Invalid firmware!"));
        } else {
            EXPECT_TRUE(answerer.messages.empty());
        }
        // Once a path has been accepted, the field shows it. If nothing has been accepted for that
        // type yet, value() returns an empty string.
        EXPECT_EQ(Field(field), expected.value(type));
    }

    // The module hands its paths to the state machines of the next start.
    taskers->devices.insert(QStringLiteral("PICKED"), 1);
    builder.Firmware()->RefreshHandlers();
    builder.Firmware()->Start({QStringLiteral("PICKED")});
    const auto script = taskers->Script(QStringLiteral("PICKED"));
    // SetFirmware writes the paths under this mutex, so the test takes it before reading them.
    std::lock_guard<std::mutex> lock(script->mutex);
    EXPECT_EQ(script->paths, expected);
}

// A hub is listed in hub mode, its sensors in sensor mode; switching replaces the rows, new rows
// start ticked, and a refresh in the same mode keeps a running row as it is.
TEST_F(UpdateFirmwareWindowTest, ModesListHubsAndTheirSensorsApart)
{
    const devsim::DeviceConfig config = devsim::MakeHubConfig(
        0, 20, {devsim::MakeSubSensorConfig(3, 2, 1), devsim::MakeSubSensorConfig(1, 1, 1)});
    // The expected row order puts the second sub-sensor config first.
    const QStringList sensors{config.subSensors[1].code, config.subSensors[0].code};
    const QString hub = ConnectHubListing(config, sensors);
    ASSERT_FALSE(hub.isEmpty());
    EXPECT_EQ(RowCodes(), sensors);
    UpdateFirmwareListItem* first = Row(sensors[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetDeviceType(), 1);
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("label_type"))->text(),
              QStringLiteral("Arkel"));
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("label_sn_code"))->text(), sensors[0]);
    EXPECT_FALSE(first->findChild<QLabel*>(QStringLiteral("label_current_firmware_version"))
                     ->text()
                     .isEmpty());
    EXPECT_EQ(Status(first), QStringLiteral("Ready......"));
    EXPECT_EQ(first->findChild<QProgressBar*>()->value(), 0);
    EXPECT_TRUE(first->IsChecked());
    // Every list item is 180 by 55 and carries no text of its own, since the row widget shows
    // everything.
    EXPECT_EQ(QSize(180, 55), list->item(0)->sizeHint());
    EXPECT_TRUE(list->item(0)->text().isEmpty());

    // "Select All" cleared, then hub mode: the hub's row alone, ticked all the same.
    auto* selectAll = Child<QCheckBox>(window.get(), "checkBox_select_all");
    // Clicking "Select All" while it is ticked clears it and unticks every row.
    selectAll->click();
    EXPECT_FALSE(first->IsChecked());
    // Switching to hub mode replaces the sensor rows with the hub's row, which starts ticked even
    // though "Select All" is cleared.
    mode->setCurrentIndex(1);
    EXPECT_EQ(RowCodes(), QStringList{hub});
    EXPECT_TRUE(Rows()[0]->IsChecked());
    EXPECT_EQ(Rows()[0]->GetDeviceType(), 0);
    // No hub image has been picked, so start refuses with a message naming the hub by its code and
    // stays enabled.
    start->click();
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text,
              QStringLiteral("A Hub(%1) has been detected, but no corresponding firmware is "
                             "selected!")
                  .arg(hub));
    EXPECT_TRUE(start->isEnabled());

    // Back in sensor mode, one sensor upgrades; a refresh keeps its row polling.
    mode->setCurrentIndex(0);
    EXPECT_EQ(RowCodes(), sensors);
    TickOnly({sensors[1]});
    // sensors[1] is the type-3 sensor, so the Elmet image from the Elmet row serves it.
    Pick("pushButton_brown_vt_firmware_path", kImages + "/valid/QUEND_ELMET_FW_06.02.0100.bin");
    UpdateFirmwareListItem* running = Row(sensors[1]);
    start->click();
    ASSERT_TRUE(running->IsPolling());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(mode->isEnabled());
    // A refresh while the row runs keeps the same row object, its polling and the tick states of
    // both rows.
    window->RefreshDeviceList();
    EXPECT_EQ(Row(sensors[1]), running);
    EXPECT_TRUE(running->IsPolling());
    EXPECT_TRUE(running->IsChecked());
    EXPECT_FALSE(Row(sensors[0])->IsChecked());

    // The sensors' state machine runs behind the hub; its end unlocks the window.
    auto script = taskers->Script(hub + "/sub");
    ASSERT_TRUE(WaitFor([&] { return script->starts.load() == 1; }));
    Tasker(hub + "/sub")->Report(100);
    ASSERT_TRUE(WaitFor([&] { return start->isEnabled(); }));
    EXPECT_EQ(Status(running), QStringLiteral("Upgrading succeed."));
    EXPECT_TRUE(mode->isEnabled());
}

// Start refuses with the message of the first ticked row, in code order, that lacks its image;
// nothing starts then.
TEST_F(UpdateFirmwareWindowTest, StartNamesTheFirstTickedRowWithoutImage)
{
    // Connected from the highest code down, so that only the sort puts the rows in code order.
    QStringList codes;
    // Prepending reverses the connection order, so codes ends with the type-1 sensor first.
    for (int type : {7, 6, 5, 3, 2, 1}) {
        codes.prepend(Connect(devsim::MakeSensorConfig(type, 30 + type)));
        ASSERT_FALSE(codes.front().isEmpty());
    }
    ASSERT_TRUE(WaitFor([&] { return list->count() == 6; }));
    EXPECT_EQ(RowCodes(), codes);
    const QString none = "has been detected, but no corresponding firmware is selected!";
    struct Case {
        const char* why;
        QStringList ticked;
        QString text;
    };
    // Type 5 has no picker row and gets the abnormal-device message. GORVA's message uses the
    // Brenno name. With several rows ticked, the lowest code among them is named.
    const Case cases[] = {
        {"Arkel", {codes[0]}, QString("A Arkel(%1) %2").arg(codes[0], none)},
        {"Fasta", {codes[1]}, QString("A Fasta(%1) %2").arg(codes[1], none)},
        {"Elmet", {codes[2]}, QString("A Elmet(%1) %2").arg(codes[2], none)},
        {"Hesta", {codes[3]}, "Abnormal devices have been detected!"},
        {"Brenno", {codes[4]}, QString("A Brenno(%1) %2").arg(codes[4], none)},
        {"GORVA named as Brenno", {codes[5]}, QString("A Brenno(%1) %2").arg(codes[5], none)},
        {"first in code order",
         {codes[5], codes[2], codes[4]},
         QString("A Elmet(%1) %2").arg(codes[2], none)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TickOnly(c.ticked);
        answerer.messages.clear();
        start->click();
        ASSERT_EQ(answerer.messages.size(), 1u);
        EXPECT_EQ(answerer.messages[0].icon, QMessageBox::Critical);
        EXPECT_EQ(answerer.messages[0].title, QStringLiteral("Error!"));
        EXPECT_EQ(answerer.messages[0].text, c.text);
        // Each refusal offers a single Yes button.
        EXPECT_EQ(answerer.messages[0].buttons, QMessageBox::Yes);
    }
    // With the Elmet image the ticked Hesta row is next in code order.
    Pick("pushButton_brown_vt_firmware_path", kImages + "/valid/QUEND_ELMET_FW_06.02.0100.bin");
    // With the Elmet image picked, codes[2] passes the check, and codes[3] is next in code order
    // and refused.
    TickOnly({codes[2], codes[3]});
    answerer.messages.clear();
    start->click();
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text, QStringLiteral("Abnormal devices have been detected!"));

    // With nothing ticked, start gives a warning instead of an error.
    TickOnly({});
    answerer.messages.clear();
    start->click();
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(answerer.messages[0].title, QStringLiteral("Warning!"));
    EXPECT_EQ(answerer.messages[0].text, QStringLiteral("No chosen device to upgrade!"));

    // After refusals, nothing has started: every row still reads ready, the module is not polling,
    // and no script counted a start.
    for (UpdateFirmwareListItem* row : Rows()) {
        EXPECT_FALSE(row->IsPolling());
        EXPECT_EQ(Status(row), QStringLiteral("Ready......"));
    }
    EXPECT_FALSE(builder.Firmware()->IsPolling());
    for (const auto& [key, script] : taskers->scripts) {
        EXPECT_EQ(script->starts.load(), 0) << key.toStdString();
    }
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(mode->isEnabled());
}

TEST_F(UpdateFirmwareWindowTest, EmptyListStartWarns)
{
    // No device is connected in this test, so the list stays empty.
    window->RefreshDeviceList();
    EXPECT_EQ(list->count(), 0);
    start->click();
    ASSERT_EQ(answerer.messages.size(), 1u);
    EXPECT_EQ(answerer.messages[0].text, QStringLiteral("No chosen device to upgrade!"));
    EXPECT_TRUE(start->isEnabled());
}

// Three started rows unlock the window only when the last has ended, whatever the order; a
// started row whose device goes away counts as ended.
TEST_F(UpdateFirmwareWindowTest, WindowUnlocksWhenEveryStartedRowHasEnded)
{
    const QString arkel = Connect(devsim::MakeSensorConfig(1, 41));
    const QString brenno = Connect(devsim::MakeSensorConfig(6, 42));
    const QString gorva = Connect(devsim::MakeSensorConfig(7, 43));
    ASSERT_FALSE(arkel.isEmpty() || brenno.isEmpty() || gorva.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return list->count() == 3; }));
    Pick("pushButton_brown_vf_firmware_path", kImages + "/valid/QUEND_ARKEL_FW_03.07.0000.bin");
    Pick("pushButton_brown_brenno_fw_path", kImages + "/valid/QUEND_BRENNO_FW_10.02.0005.bin");
    Pick("pushButton_brown_dovra_fw_path", kImages + "/valid/QUEND_GORVA_FW_11.06.0000.bin");
    ASSERT_TRUE(answerer.messages.empty());

    // Start locks the button and the mode box at once. The lambda then waits until all three
    // scripts have counted this run's start.
    const auto startAll = [&](int run) {
        start->click();
        EXPECT_FALSE(start->isEnabled());
        EXPECT_FALSE(mode->isEnabled());
        return WaitFor([&] {
            return taskers->Script(arkel)->starts.load() == run &&
                   taskers->Script(brenno)->starts.load() == run &&
                   taskers->Script(gorva)->starts.load() == run;
        });
    };
    // Ends one row's state machine with a final percent and waits until that row shows its text.
    const auto finish = [&](const QString& code, int percent, const char* status) {
        Tasker(code)->Report(percent);
        EXPECT_TRUE(WaitFor([&] { return Status(Row(code)) == QLatin1String(status); }))
            << code.toStdString() << " " << Status(Row(code)).toStdString();
    };

    ASSERT_TRUE(startAll(1));
    Tasker(brenno)->Report(40);
    EXPECT_TRUE(WaitFor([&] { return Row(brenno)->findChild<QProgressBar*>()->value() == 40; }));
    // Two rows have ended, but the window stays locked while the Brenno row is still at 40.
    finish(gorva, 102, "Upgrading failed, please try again.");
    finish(arkel, 101, "Upgrading succeed, but failed to reconnect.");
    EXPECT_FALSE(start->isEnabled());
    EXPECT_FALSE(mode->isEnabled());
    finish(brenno, 100, "Upgrading succeed.");
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(mode->isEnabled());
    QDir().mkpath(QStringLiteral(QUEND_FIRMWARE_UI_TEST_OUTPUT_DIR));
    EXPECT_TRUE(window->grab().save(QStringLiteral(QUEND_FIRMWARE_UI_TEST_OUTPUT_DIR) +
                                    "/update_firmware_window.png"));

    // Second run in another order; one device leaves while its row runs.
    ASSERT_TRUE(startAll(2));
    // A negative percent, here -2, shows the reconnect failure text.
    finish(arkel, -2, "Upgrading failed, please reconnect and try again.");
    int error = 0;
    // Removing the device drops the GORVA row, and a removed started row counts as ended. The
    // Brenno row still runs, so the window stays locked.
    ASSERT_EQ(builder.Devices()->RemoveDevice(gorva, error), 1);
    EXPECT_TRUE(WaitFor([&] { return list->count() == 2; }));
    EXPECT_FALSE(start->isEnabled());
    finish(brenno, 100, "Upgrading succeed.");
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(mode->isEnabled());
}

// No upgrade handler serves the sensors behind a second-generation hub: their started rows end
// as failed at once and the window unlocks.
TEST_F(UpdateFirmwareWindowTest, SensorBehindAnUnservedHubEndsAndUnlocks)
{
    const devsim::DeviceConfig config =
        devsim::MakeHubConfig(4, 21, {devsim::MakeSubSensorConfig(1, 1, 1)});
    const QString sensor = config.subSensors[0].code;
    ASSERT_FALSE(Connect(config).isEmpty());
    ASSERT_EQ(SubSensors(config.code), QStringList{sensor});
    ASSERT_TRUE(WaitFor([&] { return builder.Proxies()->GetProxy(sensor) != nullptr; }));
    window->RefreshDeviceList();
    ASSERT_EQ(RowCodes(), QStringList{sensor});
    EXPECT_EQ(Rows()[0]->GetDeviceType(), 1);
    Pick("pushButton_brown_vf_firmware_path", kImages + "/valid/QUEND_ARKEL_FW_03.07.0000.bin");
    // The test reports nothing here. The window unlocks by itself, and the row shows the failed
    // text.
    start->click();
    EXPECT_FALSE(start->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return start->isEnabled(); }));
    EXPECT_EQ(Status(Rows()[0]), QStringLiteral("Upgrading failed, please try again."));
    EXPECT_TRUE(mode->isEnabled());
}

TEST_F(UpdateFirmwareWindowTest, DownloadOpensTheConfiguredPageOnly)
{
    auto* download = Child<QPushButton>(window.get(), "pushButton_download_firmware");
    // Without a configured firmware_download_url, clicking opens nothing.
    download->click();
    EXPECT_TRUE(desktop.urls.empty());
    builder.Config()->SetProperty(QStringLiteral("firmware_download_url"),
                                  QStringLiteral("https://downloads.example.com/firmware"));
    // Once firmware_download_url is set, one click opens exactly that address and shows no
    // message.
    download->click();
    ASSERT_EQ(desktop.urls.size(), 1u);
    EXPECT_EQ(desktop.urls[0], QUrl(QStringLiteral("https://downloads.example.com/firmware")));
    EXPECT_TRUE(answerer.messages.empty());
}

TEST_F(UpdateFirmwareWindowTest, SensorsJoiningAHubLaterAppearWithoutARefresh)
{
    const devsim::DeviceConfig config =
        devsim::MakeHubConfig(0, 22, {devsim::MakeSubSensorConfig(1, 1, 1)});
    const QString hub = Connect(config);
    ASSERT_FALSE(hub.isEmpty());
    const QString first = config.subSensors[0].code;
    ASSERT_TRUE(WaitFor([&] { return RowCodes() == QStringList{first}; }))
        << RowCodes().join(QLatin1Char(' ')).toStdString();

    // A sensor plugged into the hub's second slot, and later taken out again.
    const devsim::SubSensorConfig late = devsim::MakeSubSensorConfig(2, 2, 1);
    devsim::SimDevice* device = sim.Find(hub);
    ASSERT_NE(device, nullptr);
    // The new row appears through the hub's own change notice, without any call to
    // RefreshDeviceList.
    ASSERT_TRUE(device->AttachSubSensor(late));
    EXPECT_TRUE(WaitFor([&] {
        return RowCodes() == QStringList{first, late.code};
    })) << RowCodes().join(QLatin1Char(' ')).toStdString();
    UpdateFirmwareListItem* row = Row(late.code);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("label_type"))->text(),
              QStringLiteral("Fasta"));
    // Detaching the sensor removes its row in the same way, again without a refresh.
    ASSERT_TRUE(device->DetachSubSensor(late.code));
    EXPECT_TRUE(WaitFor([&] { return RowCodes() == QStringList{first}; }))
        << RowCodes().join(QLatin1Char(' ')).toStdString();
}

// A hub's sensors leave its list while it reboots them, in the middle of their upgrade. The
// refreshes that follow keep the running row, which shows its own outcome, keep the window locked
// until then, and do not add a second row when the sensor is listed again; a row whose sensor
// stays away goes at the first refresh after its outcome was shown.
TEST_F(UpdateFirmwareWindowTest, RowOfASensorLeavingItsHubShowsItsOutcome)
{
    const devsim::DeviceConfig config = devsim::MakeHubConfig(
        0, 23, {devsim::MakeSubSensorConfig(1, 1, 1), devsim::MakeSubSensorConfig(1, 2, 1)});
    const QStringList sensors{config.subSensors[0].code, config.subSensors[1].code};
    const QString hub = ConnectHubListing(config, sensors);
    ASSERT_FALSE(hub.isEmpty());
    ASSERT_EQ(RowCodes(), sensors);
    Pick("pushButton_brown_vf_firmware_path", kImages + "/valid/QUEND_ARKEL_FW_03.07.0000.bin");
    devsim::SimDevice* simHub = sim.Find(hub);
    ASSERT_NE(simHub, nullptr);
    const auto script = taskers->Script(hub + "/sub");

    // Waits for a refresh of the window on a hub list that lists code (or does not): the
    // window's slot runs before this later connection's.
    const auto refreshedWhile = [&](const QString& code, bool listed) {
        int seen = 0;
        QObject context;
        QObject::connect(builder.Devices(), &DeviceManager::MsgLidarChanged, &context, [&] {
            QMap<QString, HubSubLidarInfo> infos;
            builder.Devices()->GetHub(hub)->GetSubLidarInfos(infos);
            seen += infos.contains(code) == listed ? 1 : 0;
        });
        return WaitFor([&] { return seen > 0; });
    };
    // Returns "(no row)" when the code is no longer listed, so failure output stays readable.
    const auto statusOf = [&](const QString& code) {
        UpdateFirmwareListItem* row = Row(code);
        return row != nullptr ? Status(row).toStdString() : std::string("(no row)");
    };
    const std::string running = "Upgrading, please wait for a moment.";

    struct Case {
        const char* why;
        int slot;
        bool comesBack;
        int percent;
        const char* status;
        int bar;
    };
    // The slot-0 sensor returns before its end and succeeds. The slot-1 sensor stays away and
    // fails.
    const Case cases[] = {
        {"back in the list before the end", 0, true, 100, "Upgrading succeed.", 100},
        {"gone for good", 1, false, -1, "Upgrading failed, please reconnect and try again.", 0},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const devsim::SubSensorConfig& sub = config.subSensors[c.slot];
        TickOnly({sub.code});
        // A QPointer turns null if the row widget is deleted, so the checks below can tell a
        // removed row from a kept one.
        const QPointer<UpdateFirmwareListItem> row = Row(sub.code);
        ASSERT_FALSE(row.isNull());
        start->click();
        ++run;
        ASSERT_TRUE(WaitFor([&] { return script->starts.load() == run; }));
        Tasker(hub + "/sub")->Report(40);
        ASSERT_TRUE(WaitFor([&] { return row->findChild<QProgressBar*>()->value() == 40; }));

        // The sensor leaves its hub mid-run, with the bar at 40.
        ASSERT_TRUE(simHub->DetachSubSensor(sub.code));
        ASSERT_TRUE(refreshedWhile(sub.code, false));
        window->RefreshDeviceList();
        EXPECT_FALSE(row.isNull()) << "the running row was removed";
        EXPECT_EQ(Row(sub.code), row.data()) << RowCodes().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(statusOf(sub.code), running);
        EXPECT_FALSE(start->isEnabled());
        EXPECT_FALSE(mode->isEnabled());
        if (c.comesBack) {
            ASSERT_TRUE(simHub->AttachSubSensor(sub));
            ASSERT_TRUE(refreshedWhile(sub.code, true));
            EXPECT_EQ(RowCodes(), sensors);
            EXPECT_EQ(Row(sub.code), row.data());
            EXPECT_EQ(statusOf(sub.code), running);
        }

        // Both cases use the same sub-sensor state machine, so run tracks how many times it has
        // started.
        Tasker(hub + "/sub")->Report(c.percent);
        EXPECT_TRUE(WaitFor([&] { return statusOf(sub.code) == c.status; })) << statusOf(sub.code);
        ASSERT_FALSE(row.isNull());
        EXPECT_EQ(row->findChild<QProgressBar*>()->value(), c.bar);
        EXPECT_TRUE(WaitFor([&] { return start->isEnabled(); }));
        EXPECT_TRUE(mode->isEnabled());
    }

    // The outcome of the sensor that stayed away is on screen until the next refresh.
    QDir().mkpath(QStringLiteral(QUEND_FIRMWARE_UI_TEST_OUTPUT_DIR));
    EXPECT_TRUE(window->grab().save(QStringLiteral(QUEND_FIRMWARE_UI_TEST_OUTPUT_DIR) +
                                    "/update_firmware_window_sensor_left.png"));
    // Both rows stay listed until the next refresh. After it, only the sensor that came back
    // remains, still showing its success.
    EXPECT_EQ(RowCodes(), sensors);
    window->RefreshDeviceList();
    EXPECT_EQ(RowCodes(), QStringList{sensors[0]});
    EXPECT_EQ(Status(Rows()[0]), QStringLiteral("Upgrading succeed."));
}

}  // namespace
// The real state machines behind the window: a first-generation sensor and an SDK sensor of the
// simulator upgraded from the window's images reach "Upgrading succeed." with their new versions.
class UpdateFirmwareWindowEndToEndTest : public UpdateFirmwareWindowTest {
protected:
    // The timing is stored before the base SetUp runs, so anything that setup builds from
    // realTiming sees these longer poll counts.
    void SetUp() override
    {
        // The module tests' shortened waits; the window's end-to-end runs poll longer for
        // broadcasts and progress.
        UpdateTiming timing = upgrade_test::ShortTiming();
        timing.broadcastPolls = 500;
        timing.hubReturnPolls = 500;
        timing.sdkProgressPolls = 100;
        timing.subProgressPolls = 100;
        realTiming = timing;
        UpdateFirmwareWindowTest::SetUp();
    }
};

TEST_F(UpdateFirmwareWindowEndToEndTest, SimulatedSensorsReachUpgradingSucceed)
{
    devsim::DeviceConfig arkelConfig = devsim::MakeSensorConfig(1, 51);
    // A 200 ms reboot keeps the simulated upgrade short.
    arkelConfig.rebootMs = 200;
    devsim::DeviceConfig brennoConfig = devsim::MakeSensorConfig(6, 52);
    brennoConfig.rebootMs = 200;
    const QString arkel = Connect(arkelConfig);
    const QString brenno = Connect(brennoConfig);
    ASSERT_FALSE(arkel.isEmpty() || brenno.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return list->count() == 2; }));
    const auto version = [&](const QString& code) {
        return Row(code)
            ->findChild<QLabel*>(QStringLiteral("label_current_firmware_version"))
            ->text();
    };
    const QString arkelBefore = version(arkel);
    const QString brennoBefore = version(brenno);
    Pick("pushButton_brown_vf_firmware_path", kImages + "/valid/QUEND_ARKEL_FW_03.07.0000.bin");
    Pick("pushButton_brown_brenno_fw_path", kImages + "/valid/QUEND_BRENNO_FW_10.02.0005.bin");
    ASSERT_TRUE(answerer.messages.empty());
    start->click();
    EXPECT_FALSE(start->isEnabled());
    // The real state machines get up to 120 s to bring both rows to success.
    EXPECT_TRUE(WaitFor(
        [&] {
            return Status(Row(arkel)) == QLatin1String("Upgrading succeed.") &&
                   Status(Row(brenno)) == QLatin1String("Upgrading succeed.");
        },
        120000))
        << Status(Row(arkel)).toStdString() << " / " << Status(Row(brenno)).toStdString();
    EXPECT_TRUE(WaitFor([&] { return start->isEnabled(); }));
    // A successful run changes the version each row shows.
    EXPECT_NE(version(arkel), arkelBefore);
    EXPECT_NE(version(brenno), brennoBefore);
    EXPECT_TRUE(answerer.messages.empty());
}

TEST_F(UpdateFirmwareWindowEndToEndTest, EachRowShowsItsOwnOutcomeAndTheWindowUnlocksAfterBoth)
{
    // The Arkel's MD5 check is refused: it fails but comes back; the Brenno succeeds.
    devsim::DeviceConfig arkelConfig = devsim::MakeSensorConfig(1, 53);
    arkelConfig.rebootMs = 200;
    devsim::DeviceConfig brennoConfig = devsim::MakeSensorConfig(6, 54);
    brennoConfig.rebootMs = 200;
    const QString arkel = Connect(arkelConfig);
    const QString brenno = Connect(brennoConfig);
    ASSERT_FALSE(arkel.isEmpty() || brenno.isEmpty());
    // The simulator answers this one command of the Arkel with return code 2.
    devsim::FaultRule refuseMd5;
    refuseMd5.kind = devsim::FaultKind::ReturnCode;
    refuseMd5.cmdSet = 0;
    refuseMd5.cmdId = 10;
    refuseMd5.returnCode = 2;  // the sensor's answer to an image that does not match
    sim.Find(arkel)->AddFault(refuseMd5);
    ASSERT_TRUE(WaitFor([&] { return list->count() == 2; }));
    const auto version = [&](const QString& code) {
        return Row(code)
            ->findChild<QLabel*>(QStringLiteral("label_current_firmware_version"))
            ->text();
    };
    const auto bar = [&](const QString& code) {
        return Row(code)->findChild<QProgressBar*>()->value();
    };
    const QString arkelBefore = version(arkel);
    const QString brennoBefore = version(brenno);
    Pick("pushButton_brown_vf_firmware_path", kImages + "/valid/QUEND_ARKEL_FW_03.07.0000.bin");
    Pick("pushButton_brown_brenno_fw_path", kImages + "/valid/QUEND_BRENNO_FW_10.02.0005.bin");
    ASSERT_TRUE(answerer.messages.empty());

    // Start stays locked for as long as either row runs.
    const QString running = QStringLiteral("Upgrading, please wait for a moment.");
    int unlockedEarly = 0;
    // Checks every 5 ms and counts any moment when start is enabled while a row text or module
    // state still shows an upgrade in progress.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (start->isEnabled() &&
            (Status(Row(arkel)) == running || Status(Row(brenno)) == running ||
             builder.Firmware()->GetState(arkel).state == UpdateFirmwareState::Upgrading ||
             builder.Firmware()->GetState(brenno).state == UpdateFirmwareState::Upgrading)) {
            ++unlockedEarly;
        }
    });
    start->click();
    EXPECT_FALSE(start->isEnabled());
    watch.start(5);
    EXPECT_TRUE(WaitFor([&] { return start->isEnabled(); }, 120000))
        << Status(Row(arkel)).toStdString() << " / " << Status(Row(brenno)).toStdString();
    watch.stop();
    EXPECT_EQ(unlockedEarly, 0);

    EXPECT_EQ(Status(Row(arkel)), QStringLiteral("Upgrading failed, please try again."));
    EXPECT_EQ(bar(arkel), 0);
    EXPECT_EQ(version(arkel), arkelBefore);
    // The module keeps the final percent: 102 here, which the row shows as the failed text with
    // the bar at 0.
    EXPECT_EQ(builder.Firmware()->GetState(arkel).progress, 102);
    EXPECT_EQ(Status(Row(brenno)), QStringLiteral("Upgrading succeed."));
    EXPECT_EQ(bar(brenno), 100);
    EXPECT_NE(version(brenno), brennoBefore);
    EXPECT_EQ(builder.Firmware()->GetState(brenno).progress, 100);
    // Both came back and leave the upgrading state as their state machines end.
    for (const QString& code : {arkel, brenno}) {
        DeviceBase* device = builder.Devices()->GetDevice(code);
        ASSERT_NE(device, nullptr);
        // Each device that came back has to leave the kUpgrading state once its state machine
        // ends.
        EXPECT_TRUE(WaitFor([&] { return device->GetState() != DeviceState::kUpgrading; }));
    }
    EXPECT_TRUE(answerer.messages.empty());
}

}  // namespace firmware_ui_test
