/*
 * Keeps the dock's device tree in step with the player. When the player reports initialisation
 * above 100, the tree is cleared and rebuilt from the device list. When the play mode leaves
 * recorded-file playback, the tree is cleared and the label reset. The build makes one row per
 * distinct lidar code and puts it under its hub's top-level row when it has a hub code. A sensor
 * also goes under a group row when at least two codes share everything but their last character.
 * Each parent row records its children, so toggling it switches every sensor below, and
 * ClearDeviceTree deletes the row widgets before clearing the items.
 */
#include "files/ui/VrkManagerWindow.h"

#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <QGuiApplication>
#include <QScreen>
#include <QTreeWidgetItem>

#include "core/ViewerCore.h"
#include "files/TuvPlayer.h"
#include "files/ui/VrkDeviceItemWidget.h"
#include "ui_VrkManagerWindow.h"

namespace {

constexpr int kRecordedFilePlayMode = 2;
constexpr int kHubType = 0;
constexpr int kGroupType = 1;

// Codes are fixed fields that need not end in a zero. strnlen stops at 16, so a full field gives
// 16 characters.
QString CodeText(const char* field)
{
    return QString::fromLatin1(field, static_cast<int>(strnlen(field, 16)));
}

// Drops the last character: "ABC1" gives "ABC", and a one-character code gives an empty prefix.
QString Prefix(const QString& code)
{
    return code.left(code.size() - 1);
}

}  // namespace

VrkManagerWindow::VrkManagerWindow()
    : QMainWindow(nullptr), m_ui(std::make_unique<Ui::VrkManagerWindow>())
{
    m_ui->setupUi(this);
    setStyleSheet(QStringLiteral(
        "QMainWindow{border-top:0px;border-bottom:0px; border-left:1px solid rgb(142,155,188); "
        "border-right:1px solid rgb(142,155,188)}"));
    m_ui->treeWidget_vrk_device->setStyleSheet(QStringLiteral("QTreeView{border:0px}"));
    m_ui->label_vrk_device_info->setStyleSheet(
        QStringLiteral("QLabel#label_vrk_device_info{border: 0px}"));
    m_ui->label_vrk_device_info->setText(QStringLiteral("No vrk file loaded!"));
    m_player = TuvPlayer::GetInstance();
    if (m_player != nullptr) {
        connect(m_player, &TuvPlayer::MsgInitFilePercent, this,
                &VrkManagerWindow::MsgVrkInitPercentHandle);
    }
    if (ViewerCore* core = ViewerCore::GetInstance()) {
        connect(core, &ViewerCore::MsgPclPlayhModeChanged, this,
                &VrkManagerWindow::MsgPclPlayModeChangedHandle);
    }
}

VrkManagerWindow::~VrkManagerWindow() = default;

QSize VrkManagerWindow::sizeHint() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int width = screen != nullptr ? screen->availableGeometry().width() : 0;
    // Takes 23 hundredths of the primary screen's available width, dividing by 100 first: a width
    // of 1920 gives 19 * 23 = 437. Without a screen the width is 0.
    return {width / 100 * 23, 300};
}

void VrkManagerWindow::MsgVrkInitPercentHandle(int percent)
{
    // Only the final report above 100 rebuilds the tree; progress values are ignored.
    if (percent > 100) {
        ClearDeviceTree();
        BuildDeviceTree();
    }
}

void VrkManagerWindow::MsgPclPlayModeChangedHandle(int mode)
{
    if (mode == kRecordedFilePlayMode) {
        return;
    }
    ClearDeviceTree();
    m_ui->label_vrk_device_info->setText(QStringLiteral("No vrk file loaded!!"));
}

void VrkManagerWindow::ClearDeviceTree()
{
    QTreeWidget* tree = m_ui->treeWidget_vrk_device;
    // Collects items down to three levels (hub, group, sensor), the most BuildDeviceTree makes,
    // before any row widget is deleted.
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        items.push_back(top);
        for (int j = 0; j < top->childCount(); ++j) {
            QTreeWidgetItem* child = top->child(j);
            items.push_back(child);
            for (int k = 0; k < child->childCount(); ++k) {
                items.push_back(child->child(k));
            }
        }
    }
    for (QTreeWidgetItem* item : items) {
        QWidget* row = tree->itemWidget(item, 0);
        tree->removeItemWidget(item, 0);
        delete row;
    }
    // clear deletes the items themselves once their row widgets are gone.
    tree->clear();
}

void VrkManagerWindow::BuildDeviceTree()
{
    if (m_player == nullptr) {
        return;
    }
    std::vector<VrkDeviceInfo> devices;
    m_player->GetDeviceInfoList(devices);
    QTreeWidget* tree = m_ui->treeWidget_vrk_device;

    // Rows are made up front and placed once; the tree takes over each row it shows. A row
    // that never finds a place is not made.
    std::map<QString, int> prefixCount;
    // Counts codes per prefix. Codes L01, L02 and M01 give L0 a count of 2 and M0 a count of 1, so
    // only L01 and L02 form a group.
    for (const VrkDeviceInfo& d : devices) {
        const QString code = CodeText(d.lidarCode);
        if (!code.isEmpty()) {
            ++prefixCount[Prefix(code)];
        }
    }
    struct Sensor {
        int type = 0;
        int index = 0;
        QString hub;
    };
    // Keyed by code, so a repeated code keeps the last block's type, index and hub, and rows are
    // made in code order. An empty code also gets a row, but never a group.
    std::map<QString, Sensor> sensors;
    for (const VrkDeviceInfo& d : devices) {
        sensors[CodeText(d.lidarCode)] = {d.deviceType, d.deviceIndex, CodeText(d.hubCode)};
    }
    const auto formsGroup = [&prefixCount](const QString& code) {
        if (code.isEmpty()) {
            return false;
        }
        const auto it = prefixCount.find(Prefix(code));
        return it != prefixCount.end() && it->second >= 2;
    };

    std::map<QString, std::pair<QTreeWidgetItem*, VrkDeviceItemWidget*>> hubs;
    std::map<QString, std::pair<QTreeWidgetItem*, VrkDeviceItemWidget*>> groups;
    // Adds the item under parent, or at the top level when parent is null, then hands the row
    // widget to the tree.
    const auto place = [tree](QTreeWidgetItem* parent, VrkDeviceItemWidget* row) {
        auto* item = new QTreeWidgetItem();
        if (parent != nullptr) {
            parent->addChild(item);
        } else {
            tree->addTopLevelItem(item);
        }
        tree->setItemWidget(item, 0, row);
        return item;
    };
    // Makes the group row the first time a prefix is used. It is named after the prefix followed
    // by X, is placed under the sensor's hub when there is one, and is registered with the hub row
    // under the prefix key.
    const auto groupUnder = [&](QTreeWidgetItem* parent, VrkDeviceItemWidget* parentRow,
                                const QString& prefix) {
        auto it = groups.find(prefix);
        if (it == groups.end()) {
            auto* row = new VrkDeviceItemWidget(prefix + QLatin1Char('X'), kGroupType);
            QTreeWidgetItem* item = place(parent, row);
            if (parentRow != nullptr) {
                parentRow->AddChild(prefix, row);
            }
            it = groups.emplace(prefix, std::make_pair(item, row)).first;
        }
        return it->second;
    };

    // Because sensors come in code order, a hub row is made the first time one of its sensors
    // comes up.
    for (const auto& [code, sensor] : sensors) {
        auto* row = new VrkDeviceItemWidget(code, sensor.type);
        row->SetDeviceIndex(sensor.index);
        QTreeWidgetItem* parent = nullptr;
        VrkDeviceItemWidget* parentRow = nullptr;
        if (!sensor.hub.isEmpty()) {
            auto hub = hubs.find(sensor.hub);
            if (hub == hubs.end()) {
                auto* hubRow = new VrkDeviceItemWidget(sensor.hub, kHubType);
                hub =
                    hubs.emplace(sensor.hub, std::make_pair(place(nullptr, hubRow), hubRow)).first;
            }
            parent = hub->second.first;
            parentRow = hub->second.second;
        }
        // A group sits between the hub and the sensor, so the sensor becomes a child of the group
        // row rather than the hub row.
        if (formsGroup(code)) {
            const auto group = groupUnder(parent, parentRow, Prefix(code));
            parent = group.first;
            parentRow = group.second;
        }
        place(parent, row);
        if (parentRow != nullptr) {
            // Parent rows reach each sensor by its code key, and that map is what SetShowPoints
            // walks.
            parentRow->AddChild(code, row);
        }
    }
    tree->expandAll();
    // The count is of device blocks read, repeated codes included, so it can be larger than the
    // number of sensor rows.
    m_ui->label_vrk_device_info->setText(
        QStringLiteral("Lidar count: %1").arg(static_cast<int>(devices.size())));
}
