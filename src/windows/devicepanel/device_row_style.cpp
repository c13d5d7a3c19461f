/*
 * Gives the device rows their shared look and their message boxes. Fixed style sheets dress the
 * eye, switch and arrow controls; the serial label takes its background from RowLabelStyle; and a
 * row's details line opens or closes together with the row height. The refusal helpers turn a
 * device manager error code into one box through ShowRowBox. They read the ViewerCore singleton's
 * device manager, prober and adapter list only where the text needs an address or a list of codes.
 * Without a core, a box loses those details or, where the details are the message, does not
 * appear.
 */
#include "windows/devicepanel/device_row_style.h"

#include <QCheckBox>
#include <QHostAddress>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidgetItem>

#include "core/ViewerCore.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceProber.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "devices/add_device_checks.h"
#include "devices/device_types.h"
#include "files/TuvPlayer.h"
#include "widgets/PromptSeam.h"

namespace {

// Unchecked shows the hidden-eye image and checked the shown-eye image, 32 pixels square.
const char kShowPointsStyle[] =
    "QCheckBox::indicator{width:32px;height:32px}"
    "QCheckBox::indicator:unchecked{border-image:url(:/Kyt View "
    "Resource/ic_topbar_eyes_hide.png)}"
    "QCheckBox::indicator:checked{border-image:url(:/Kyt View "
    "Resource/ic_topbar_eyes_display.png)}";
const char kConnectSwitchStyle[] =
    "QCheckBox::indicator{width:40px;height:40px}"
    "QCheckBox::indicator:unchecked{border-image:url(:/Kyt View "
    "Resource/ic_topbar_switch_on.png)}"
    "QCheckBox::indicator:checked{border-image:url(:/Kyt View "
    "Resource/ic_topbar_switch_off.png)}";
const char kMoreStyle[] =
    "QPushButton{width:24px;height:24px;border-image:url(:/Kyt View "
    "Resource/ic_topbar_arrow_more.png)}";
// While details are shown, the more button keeps its 24-pixel size but draws no border or image,
// fully transparent.
const char kMoreShownStyle[] =
    "QPushButton{width:24px;height:24px;border:none;background-color:rgba(255,255,255,0)}";
const char kLessStyle[] =
    "QPushButton{width:24px;height:24px;border-image:url(:/Kyt View "
    "Resource/ic_topbar_arrow_packup.png)}";

// Row heights in pixels with and without the details line; the width always stays the row's own.
constexpr int kDetailsShownHeight = 60;
constexpr int kDetailsHiddenHeight = 34;

}  // namespace

void ApplyRowStyles(QCheckBox* showPoints, QCheckBox* connectSwitch, QPushButton* more,
                    QPushButton* less)
{
    showPoints->setStyleSheet(QLatin1String(kShowPointsStyle));
    // Rows without a connect switch pass null; the other three pointers must be valid.
    if (connectSwitch != nullptr) {
        connectSwitch->setStyleSheet(QLatin1String(kConnectSwitchStyle));
    }
    more->setStyleSheet(QLatin1String(kMoreStyle));
    less->setStyleSheet(QLatin1String(kLessStyle));
}

void SetSerialLabelStyle(QLabel* label, RowLabelStyle style)
{
    const char* background = "rgba(255,255,255,0)";
    // Any style other than Yellow or Red, Transparent included, leaves the background fully
    // transparent.
    if (style == RowLabelStyle::Yellow) {
        background = "rgba(255,255,0,255)";
    } else if (style == RowLabelStyle::Red) {
        background = "rgba(255,0,0,255)";
    }
    // The selector matches only an object named label_device_id, so a label with another object
    // name is not restyled.
    label->setStyleSheet(
        QStringLiteral("QLabel#label_device_id{background-color:%1; font-family:Microsoft YaHei}")
            .arg(QLatin1String(background)));
}

bool ToggleRowDetails(QWidget* row, QTreeWidgetItem* item, QWidget* details, QPushButton* more,
                      bool show)
{
    // Judging visibility against the row works while the row itself is hidden; an unchanged state
    // returns before any resize.
    if (details->isVisibleTo(row) == show) {
        return false;
    }
    details->setVisible(show);
    // For example, showing details on a 300-pixel-wide row gives 300 by 60, and hiding them gives
    // 300 by 34.
    const QSize size(row->width(), show ? kDetailsShownHeight : kDetailsHiddenHeight);
    // The item's size hint makes the tree reserve the new height; a row outside a tree passes null
    // and only resizes itself.
    if (item != nullptr) {
        item->setSizeHint(0, size);
    }
    row->resize(size);
    // The flat, transparent look replaces the arrow image while details are open; hiding brings
    // the image back.
    if (show) {
        more->setFlat(true);
        more->setStyleSheet(QLatin1String(kMoreShownStyle));
    } else {
        more->setFlat(false);
        more->setStyleSheet(QLatin1String(kMoreStyle));
    }
    return true;
}

void ShowRowBox(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    PromptSeam::Message(nullptr, {icon, title, text, QMessageBox::Yes, QMessageBox::NoButton});
}

bool IsRecordedFilePlaying()
{
    const ViewerCore* core = ViewerCore::GetInstance();
    // False unless the core exists, plays a recorded file and has a player that is playing; the
    // checks run in this order, so no null pointer is dereferenced.
    return core != nullptr && core->GetPlayMode() == PclPlayMode::kRecordedFile &&
           core->GetTuvPlayer() != nullptr && core->GetTuvPlayer()->IsPlaying();
}

void ShowConnectRefusal(const QString& serial, int error, bool hub)
{
    const QString device = hub ? QStringLiteral("Hub") : QStringLiteral("LiDAR");
    // A hub's "Error!" boxes of a connect carry the critical icon, a sensor's the warning icon.
    const QMessageBox::Icon errorIcon = hub ? QMessageBox::Critical : QMessageBox::Warning;
    ViewerCore* core = ViewerCore::GetInstance();
    DeviceManager* devices = core != nullptr ? core->GetDeviceManager() : nullptr;
    // Codes not named in these cases fall to default and show no box.
    switch (error) {
        case DeviceManagerError::kAlreadyConnected:
            ShowRowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                       QStringLiteral("A deivce with the same SN already exists!"));
            break;
        case DeviceManagerError::kHubConnected:
            ShowRowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                       hub ? QStringLiteral("Cannot connect more than 1 Hub!")
                           : QStringLiteral("Cannot connect a LiDAR while a Hub is connected!"));
            break;
        case DeviceManagerError::kNotDiscovered:
            ShowRowBox(errorIcon, QStringLiteral("Error!"),
                       QStringLiteral("Device not exist in the net, please retry!"));
            break;
        case DeviceManagerError::kOutsideSubnet: {
            DiscoveredDevice record;
            // Without a prober record for the serial there is no device address to show, so no box
            // appears at all.
            if (devices == nullptr || devices->GetDeviceProber() == nullptr ||
                devices->GetDeviceProber()->GetDevice(serial, record) != 1) {
                break;
            }
            AdapterAddress adapter;
            NetworkAdapterInfoManager* adapters =
                core != nullptr ? core->GetNetworkAdapterInfoManager() : nullptr;
            // GetSelectedAdapter reports success with 1; on any other answer the address is
            // cleared, so the text shows no viewer address.
            if (adapters == nullptr || adapters->GetSelectedAdapter(adapter) != 1) {
                adapter.address.clear();
            }
            ShowRowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                       QStringLiteral("Quend Viewer is not in the same subnet as %1! %1 IP: %2 , "
                                      "Viewer IP: %3")
                           .arg(device, QHostAddress(record.ip).toString(), adapter.address));
            break;
        }
        case DeviceManagerError::kLinkFailed:
            ShowRowBox(errorIcon, QStringLiteral("Error!"),
                       QStringLiteral("Failed to connect %1!").arg(device));
            break;
        case DeviceManagerError::kAddressConflict: {
            QStringList codes;
            if (devices != nullptr) {
                devices->GetConflictingDevices(serial, codes);
            }
            // No conflicting codes means nothing to list, and no box.
            if (codes.isEmpty()) {
                break;
            }
            QString list;
            // Each code is followed by a semicolon, the last one too: codes A and B give "A;B;".
            for (const QString& code : codes) {
                list += code + QLatin1Char(';');
            }
            ShowRowBox(
                errorIcon, QStringLiteral("Error!"),
                QStringLiteral("The IP address of %1 conflicts with other devices! The serial "
                               "numbers of these devices are as follows: \r\n%2")
                    .arg(device, list));
            break;
        }
        case DeviceManagerError::kUnknownKind:
            ShowRowBox(errorIcon, QStringLiteral("Error!"), QStringLiteral("Undefined Error!"));
            break;
        default:
            break;
    }
}

void ShowDisconnectRefusal(int result, int error, bool hub)
{
    const QString device = hub ? QStringLiteral("Hub") : QStringLiteral("LiDAR");
    QString text;
    switch (error) {
        case DeviceManagerError::kLinkFailed:
            text = QStringLiteral("Failed to diconnect %1!").arg(device);
            break;
        case DeviceManagerError::kUpgrading:
            text = QStringLiteral("Cannot disconnect %1 while upgrading firmware!").arg(device);
            break;
        case DeviceManagerError::kCalibrating:
            text = QStringLiteral("Cannot disconnect %1 while calibrating extrinsic parameters!")
                       .arg(device);
            break;
        case DeviceManagerError::kUnknownKind:
            text = QStringLiteral("Undefined Error!");
            break;
        default:
            // The device stays connected for a reason the other texts do not name; say what the
            // device manager answered rather than nothing.
            text = QStringLiteral("Failed to diconnect %1! (result %2, error %3)")
                       .arg(device)
                       .arg(result)
                       .arg(error);
            break;
    }
    // Every disconnect refusal ends in a box with the warning icon and the title "Error!",
    // whatever the code. In the default case, result -1 and error 9 append "(result -1, error 9)"
    // to the device text.
    ShowRowBox(QMessageBox::Warning, QStringLiteral("Error!"), text);
}
