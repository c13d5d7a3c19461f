/*
 * Keeps the device tree in step with discovery and runs the batch actions on its rows. Each probe
 * update drops rows whose devices vanished, unless they are connected or connecting, and adds one
 * row per newly listed code of the kind the current view shows. Connecting and disconnecting go
 * through ConnectRows and DisconnectRows, which mute probe updates for the whole loop and end in
 * FinishBatch, which turns them back on. The device manager's change signal rebuilds the hub child
 * rows. Items are removed only through DiscardItem, so a row widget that still gets events never
 * points to a freed item.
 */
#include "windows/devicepanel/DeviceManagerWidget.h"

#include <algorithm>

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStringList>
#include <QTreeWidget>

#include "core/ViewerCore.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceProber.h"
#include "devices/device_types.h"
#include "devices/hub_sub_lidar_info.h"
#include "pointcloud/ComputePclModule.h"
#include "windows/devicepanel/DeviceListItemChildLidarWidget.h"
#include "windows/devicepanel/DeviceListItemHubWidget.h"
#include "windows/devicepanel/DeviceListItemLidarWidget.h"
#include "widgets/PromptSeam.h"
#include "windows/devicepanel/device_row_style.h"
#include "ui_DeviceManagerWidget.h"

namespace {

// kSensorView matches m_viewMode's initial 0, and kSensorViewLimit matches m_connectLimit's
// initial 27; SwitchView is the only place that changes the two together.
constexpr int kSensorView = 0;
constexpr int kHubView = 1;
// Reaching kSensorViewLimit connected devices asks once per batch whether to go on; in hub view,
// reaching kHubViewLimit stops the batch with an error.
constexpr int kSensorViewLimit = 27;
constexpr int kHubViewLimit = 1;
// Size hints given to each new item so that its row widget gets this height in the tree.
const QSize kSensorRowSize(350, 35);
const QSize kHubRowSize(350, 30);
const QSize kChildRowSize(350, 30);

// Null while the core or its device manager is not there; every caller checks for it.
DeviceManager* Devices()
{
    ViewerCore* core = ViewerCore::GetInstance();
    return core != nullptr ? core->GetDeviceManager() : nullptr;
}

// Takes item out of the tree. Its row widgets (the view lets go of them and deletes them
// later) may still get events until then, so the item, which they point to, is deleted only
// once its own widget is gone.
void DiscardItem(QTreeWidget* tree, QTreeWidgetItem* item)
{
    // Read while the item is still in the tree, because the view finds the widget through the
    // item's place in the tree.
    QWidget* widget = tree->itemWidget(item, 0);
    if (QTreeWidgetItem* parent = item->parent()) {
        parent->takeChild(parent->indexOfChild(item));
    } else {
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
    }
    if (widget == nullptr) {
        delete item;
        return;
    }
    widget->hide();
    // The item is freed from the widget's destroyed signal, which fires only when deleteLater has
    // run, so the row's item pointer stays valid until then.
    QObject::connect(widget, &QObject::destroyed, [item] { delete item; });
    widget->deleteLater();
}

}  // namespace

// The prober and the device manager may be null; their signals are wired only when they exist. The
// two context actions are created here and reused by every menu.
DeviceManagerWidget::DeviceManagerWidget()
    : QMainWindow(nullptr), m_ui(std::make_unique<Ui::DeviceManagerWidget>())
{
    DeviceManager* devices = Devices();
    m_prober = devices != nullptr ? devices->GetDeviceProber() : nullptr;
    m_connectDeviceAction = new QAction(QStringLiteral("Connect Device"), this);
    m_disconnectDeviceAction = new QAction(QStringLiteral("Disconnect Device"), this);
    if (m_prober != nullptr) {
        connect(m_prober.data(), &DeviceProber::MsgProbeUpdate, this,
                &DeviceManagerWidget::MsgProbeUpdateHandle);
        connect(m_prober.data(), &DeviceProber::MsgListenStateChanged, this,
                &DeviceManagerWidget::MsgListenStateChangedHandle);
    }
    if (devices != nullptr) {
        connect(devices, &DeviceManager::MsgLidarChanged, this,
                &DeviceManagerWidget::MsgHubLidarChangedHandle);
    }
    m_ui->setupUi(this);
    m_ui->treeWidget_device->setColumnCount(1);
    m_ui->treeWidget_device->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_ui->centralwidget->setStyleSheet(
        QStringLiteral("QWidget#centralwidget{background-color:rgb(214,219,233)}"));
    m_ui->treeWidget_device->setStyleSheet(QStringLiteral("QTreeView{border: 0px}"));
    m_ui->toolBar->setStyleSheet(QStringLiteral(
        "QToolBar{border: 0px; background-color:rgba(214,219,233,255)}QToolBar::separator{width:"
        "1px; background:rgb(142,155,188);margin-top:2px; margin-bottom:2px; spacing: 1px}"));
    m_ui->treeWidget_device->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui->treeWidget_device, &QTreeWidget::customContextMenuRequested, this,
            &DeviceManagerWidget::ShowDeviceManagerMenuHandle);
    m_ui->toolBar->setIconSize(QSize(24, 24));
    connect(m_ui->actionConnectAll, &QAction::triggered, this,
            &DeviceManagerWidget::ConnectAllActionHandle);
    connect(m_connectDeviceAction, &QAction::triggered, this,
            &DeviceManagerWidget::ConnectDeviceContextactionHandle);
    connect(m_ui->actionDisconnectAll, &QAction::triggered, this,
            &DeviceManagerWidget::DisconnectAllAcitonHandle);
    connect(m_disconnectDeviceAction, &QAction::triggered, this,
            &DeviceManagerWidget::DisconnectDeviceContextactionHandle);
    connect(m_ui->action_pcl_all_visible, &QAction::triggered, this,
            &DeviceManagerWidget::SetAllPclVisibleHandle);
    connect(m_ui->action_pcl_all_invisible, &QAction::triggered, this,
            &DeviceManagerWidget::SetAllPclInvisibleHandle);
    connect(m_ui->actionSortDevice, &QAction::triggered, this,
            &DeviceManagerWidget::SortDevicesActionHandle);
    // Run once by hand so that ports which failed before this connection was made still show in
    // the error label.
    MsgListenStateChangedHandle();
}

DeviceManagerWidget::~DeviceManagerWidget()
{
    delete m_contextMenu;
}

// The width is divided by 100 before multiplying, so 1920 available pixels give 19 * 23 = 437.
// Without a primary screen the hint is 0 by 300.
QSize DeviceManagerWidget::sizeHint() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int width = screen != nullptr ? screen->availableGeometry().width() : 0;
    return QSize(width / 100 * 23, 300);
}

// Null when the item has no widget or its widget is not a DeviceListItemDeviceWidget.
DeviceListItemDeviceWidget* DeviceManagerWidget::RowOf(QTreeWidgetItem* item) const
{
    return qobject_cast<DeviceListItemDeviceWidget*>(m_ui->treeWidget_device->itemWidget(item, 0));
}

// Rows are returned as guarded pointers, so a row destroyed while a batch loop runs reads as null
// instead of dangling.
QList<QPointer<DeviceListItemDeviceWidget>> DeviceManagerWidget::TopLevelRows() const
{
    QList<QPointer<DeviceListItemDeviceWidget>> rows;
    for (int i = 0; i < m_ui->treeWidget_device->topLevelItemCount(); ++i) {
        if (DeviceListItemDeviceWidget* row = RowOf(m_ui->treeWidget_device->topLevelItem(i))) {
            rows.append(row);
        }
    }
    return rows;
}

QList<QPointer<DeviceListItemDeviceWidget>> DeviceManagerWidget::SelectedRows() const
{
    QList<QPointer<DeviceListItemDeviceWidget>> rows;
    for (QTreeWidgetItem* item : m_ui->treeWidget_device->selectedItems()) {
        if (DeviceListItemDeviceWidget* row = RowOf(item)) {
            rows.append(row);
        }
    }
    return rows;
}

void DeviceManagerWidget::DiscardRow(QTreeWidgetItem* item)
{
    DiscardItem(m_ui->treeWidget_device, item);
}

// Ignored while a batch runs. Items are walked from last to first, so discarding one never shifts
// the indexes still to be visited.
void DeviceManagerWidget::MsgProbeUpdateHandle()
{
    if (!m_isProbeUpdateAccepted || m_prober == nullptr) {
        return;
    }
    QStringList codes;
    if (m_prober->GetDeviceCodes(codes) != 1) {
        // Discovery was busy: that says nothing about which devices are there, so every row
        // stays as it is until the next update.
        return;
    }
    QTreeWidget* tree = m_ui->treeWidget_device;
    QStringList kept;
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        DeviceListItemDeviceWidget* row = RowOf(item);
        if (row == nullptr) {
            DiscardRow(item);
            continue;
        }
        const QString code = row->GetSerial();
        const bool busy = row->IsConnected() || row->IsConnecting();
        if (codes.contains(code)) {
            if (!row->IsOnline() && row->IsConnected()) {
                continue;
            }
            // The first row met for a code, which is the lowest in the tree, claims it. Later rows
            // with the same code are discarded unless they are connected or connecting.
            if (!kept.contains(code)) {
                kept.append(code);
            } else if (!busy) {
                DiscardRow(item);
            }
        } else if (busy) {
            kept.append(code);
        } else {
            DiscardRow(item);
        }
    }
    // Adds rows only for codes no surviving row claims. A code GetDevice cannot describe is
    // skipped, and a device of the other kind gets no row, so a hub gets none in sensor view.
    for (const QString& code : qAsConst(codes)) {
        if (kept.contains(code)) {
            continue;
        }
        DiscoveredDevice record;
        if (m_prober->GetDevice(code, record) != 1) {
            continue;
        }
        if (record.kind == DeviceKind::kSensor && m_viewMode == kSensorView) {
            // The item is appended at the end of the tree. The widget is built without a parent
            // and handed to the tree by setItemWidget.
            auto* item = new QTreeWidgetItem(tree);
            auto* row = new DeviceListItemLidarWidget(record.type, code, item);
            item->setSizeHint(0, kSensorRowSize);
            tree->setItemWidget(item, 0, row);
            connect(row, &DeviceListItemLidarWidget::MsgUpdte, this,
                    &DeviceManagerWidget::MsgUpdateTreeItemHandle);
            connect(row, &DeviceListItemLidarWidget::MsgLidarChanged, this,
                    &DeviceManagerWidget::MsgLidarChangedHandle);
        } else if (record.kind == DeviceKind::kHub && m_viewMode == kHubView) {
            auto* item = new QTreeWidgetItem(tree);
            auto* row = new DeviceListItemHubWidget(DeviceType::kHub, code, item, tree);
            item->setSizeHint(0, kHubRowSize);
            tree->setItemWidget(item, 0, row);
            connect(row, &DeviceListItemHubWidget::MsgHubChanged, this,
                    &DeviceManagerWidget::MsgHubChangedHandle);
            connect(row, &DeviceListItemHubWidget::MsgUpdate, this,
                    &DeviceManagerWidget::MsgUpdateTreeItemHandle);
        }
    }
    UpdateCountLabel();
}

void DeviceManagerWidget::ConnectAllActionHandle()
{
    ConnectRows(TopLevelRows(), QStringLiteral("Warning!"));
}

void DeviceManagerWidget::ConnectDeviceContextactionHandle()
{
    ConnectRows(SelectedRows(), QStringLiteral("Warning"));
}

// The null-device return comes before updates are muted, so the flag can never stay false. The
// count is read again before each row, but asked limits the question to one per batch. For
// example, with 27 devices connected in sensor view the first row raises the question, and Yes
// connects all remaining rows without asking again. In hub view, 1 connected device ends the loop
// at once. Every break still reaches FinishBatch.
void DeviceManagerWidget::ConnectRows(const QList<QPointer<DeviceListItemDeviceWidget>>& rows,
                                      const QString& playbackTitle)
{
    if (IsRecordedFilePlaying()) {
        ShowRowBox(QMessageBox::Warning, playbackTitle,
                   QStringLiteral("Please stop playback first!"));
        return;
    }
    DeviceManager* devices = Devices();
    if (devices == nullptr) {
        return;
    }
    // While false, MsgProbeUpdateHandle returns at once, so no probe update can add or discard
    // rows while a question box is open.
    m_isProbeUpdateAccepted = false;
    bool asked = false;
    for (const QPointer<DeviceListItemDeviceWidget>& row : rows) {
        if (devices->GetDeviceCount() >= m_connectLimit && !asked) {
            asked = true;
            if (m_viewMode == kHubView) {
                PromptSeam::Message(nullptr, {QMessageBox::Warning, QStringLiteral("Error"),
                                              QStringLiteral("Cannot connect more than 1 hub!"),
                                              QMessageBox::Ok, QMessageBox::NoButton});
                break;
            }
            const QMessageBox::StandardButton answer = PromptSeam::Message(
                nullptr,
                {QMessageBox::Warning, QStringLiteral("Warning"),
                 QStringLiteral("27 or more devices connected already, still want to connect?"),
                 QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton});
            if (answer == QMessageBox::No) {
                break;
            }
        }
        // Rows freed during the loop and rows already connected are skipped.
        if (row != nullptr && !row->IsConnected()) {
            row->Connect();
        }
    }
    FinishBatch();
}

void DeviceManagerWidget::DisconnectAllAcitonHandle()
{
    QList<QPointer<DeviceListItemDeviceWidget>> rows = TopLevelRows();
    // Disconnects from the bottom row up.
    std::reverse(rows.begin(), rows.end());
    if (IsRecordedFilePlaying()) {
        ShowRowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                   QStringLiteral("Please stop playback first!"));
        return;
    }
    DisconnectRows(rows);
}

void DeviceManagerWidget::DisconnectDeviceContextactionHandle()
{
    if (IsRecordedFilePlaying()) {
        ShowRowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                   QStringLiteral("Please stop playback first!"));
        return;
    }
    DisconnectRows(SelectedRows());
}

void DeviceManagerWidget::DisconnectRows(const QList<QPointer<DeviceListItemDeviceWidget>>& rows)
{
    m_isProbeUpdateAccepted = false;
    for (const QPointer<DeviceListItemDeviceWidget>& row : rows) {
        if (row != nullptr && row->IsConnected()) {
            row->Disconnect();
        }
    }
    FinishBatch();
}

// Re-enables probe updates only after the counts are redrawn, then asks the point module to
// recompute, when one exists.
void DeviceManagerWidget::FinishBatch()
{
    if (DeviceManager* devices = Devices()) {
        devices->NotifyLidarChanged();
    }
    UpdateCountLabel();
    m_isProbeUpdateAccepted = true;
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetComputePclModule() != nullptr) {
        core->GetComputePclModule()->Recompute();
    }
}

void DeviceManagerWidget::SetAllPclVisibleHandle()
{
    SetPclVisibleAll(true);
}

void DeviceManagerWidget::SetAllPclInvisibleHandle()
{
    SetPclVisibleAll(false);
}

// Only connected rows are touched. The cast picks the row class of the current view, and a row of
// the other class is passed over.
void DeviceManagerWidget::SetPclVisibleAll(bool on)
{
    for (const QPointer<DeviceListItemDeviceWidget>& row : TopLevelRows()) {
        if (row == nullptr || !row->IsConnected()) {
            continue;
        }
        if (m_viewMode == kHubView) {
            if (auto* hubRow = qobject_cast<DeviceListItemHubWidget*>(row.data())) {
                hubRow->SetPclVisible(on);
            }
        } else if (auto* lidarRow = qobject_cast<DeviceListItemLidarWidget*>(row.data())) {
            lidarRow->SetPclVisible(on);
        }
    }
}

// Row widgets cover column 0, which normally has no text. The serials are written in as sort keys
// for the moment and cleared afterwards. Sorting compares strings, so "10" comes before "9".
void DeviceManagerWidget::SortDevicesActionHandle()
{
    QTreeWidget* tree = m_ui->treeWidget_device;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (DeviceListItemDeviceWidget* row = RowOf(item)) {
            item->setText(0, row->GetSerial());
        }
    }
    tree->sortItems(0, Qt::AscendingOrder);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        tree->topLevelItem(i)->setText(0, QString());
    }
}

// A radio click has already checked this button, so a refusal checks the other button again.
void DeviceManagerWidget::on_radioButton_lidar_clicked()
{
    if (m_viewMode == kSensorView) {
        return;
    }
    DeviceManager* devices = Devices();
    if (devices != nullptr && devices->GetDeviceCount() > 0) {
        ShowRowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                   QStringLiteral("Please disconnect all devices first!"));
        m_ui->radioButton_hub->setChecked(true);
        return;
    }
    SwitchView(kSensorView);
}

void DeviceManagerWidget::on_radioButton_hub_clicked()
{
    if (m_viewMode == kHubView) {
        return;
    }
    DeviceManager* devices = Devices();
    if (devices != nullptr && devices->GetDeviceCount() > 0) {
        ShowRowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                   QStringLiteral("Please disconnect all devices first!"));
        m_ui->radioButton_lidar->setChecked(true);
        return;
    }
    SwitchView(kHubView);
}

// Rows that are neither connected nor connecting are dropped. The next probe update fills in rows
// of the new kind.
void DeviceManagerWidget::SwitchView(int mode)
{
    m_viewMode = mode;
    m_connectLimit = mode == kHubView ? kHubViewLimit : kSensorViewLimit;
    QTreeWidget* tree = m_ui->treeWidget_device;
    for (int i = tree->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        DeviceListItemDeviceWidget* row = RowOf(item);
        if (row == nullptr || (!row->IsConnected() && !row->IsConnecting())) {
            DiscardRow(item);
        }
    }
    UpdateCountLabel();
}

// The menu is rebuilt on every request and the previous one is freed. No menu appears when nothing
// is selected or when any selected item is a hub's child row. It pops up at the cursor, not at
// pos, and the destructor frees the last one.
void DeviceManagerWidget::ShowDeviceManagerMenuHandle(const QPoint& pos)
{
    delete m_contextMenu;
    m_contextMenu = nullptr;
    const QList<QTreeWidgetItem*> selected = m_ui->treeWidget_device->selectedItems();
    if (selected.isEmpty()) {
        return;
    }
    for (const QTreeWidgetItem* item : selected) {
        if (item->parent() != nullptr) {
            return;
        }
    }
    m_contextMenu = new QMenu();
    m_contextMenu->addAction(m_connectDeviceAction);
    m_contextMenu->addAction(m_disconnectDeviceAction);
    m_connectDeviceAction->setEnabled(true);
    m_disconnectDeviceAction->setEnabled(true);
    m_contextMenu->popup(QCursor::pos());
}

// Every top-level item first loses all its child rows, removed from the last one. Then each row
// whose serial names a hub gets one child per sub-sensor, in the key order of the QMap.
void DeviceManagerWidget::MsgHubLidarChangedHandle()
{
    QTreeWidget* tree = m_ui->treeWidget_device;
    DeviceManager* devices = Devices();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        DeviceListItemDeviceWidget* row = RowOf(item);
        while (item->childCount() > 0) {
            DiscardItem(tree, item->child(item->childCount() - 1));
        }
        DeviceHub* hub =
            row != nullptr && devices != nullptr ? devices->GetHub(row->GetSerial()) : nullptr;
        if (hub == nullptr) {
            continue;
        }
        QMap<QString, HubSubLidarInfo> infos;
        hub->GetSubLidarInfos(infos);
        for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
            auto* child = new QTreeWidgetItem(item);
            // row is not null here, because hub is null whenever row is.
            auto* childRow = new DeviceListItemChildLidarWidget(row->GetSerial(), it.key(), child);
            child->setSizeHint(0, kChildRowSize);
            tree->setItemWidget(child, 0, childRow);
            connect(childRow, &DeviceListItemChildLidarWidget::MsgItemResize, this,
                    &DeviceManagerWidget::MsgUpdateTreeItemHandle);
            childRow->ExpandDetails();
        }
        item->setExpanded(true);
    }
    UpdateCountLabel();
    MsgUpdateTreeItemHandle();
}

// Both signal handlers ignore item and only redraw the counts.
void DeviceManagerWidget::MsgLidarChangedHandle(QTreeWidgetItem* item)
{
    UpdateCountLabel();
}

void DeviceManagerWidget::MsgHubChangedHandle(QTreeWidgetItem* item)
{
    UpdateCountLabel();
}

// The tree ends at its old size. The one-pixel change in between makes it lay its rows out again
// with their new heights.
void DeviceManagerWidget::MsgUpdateTreeItemHandle()
{
    QTreeWidget* tree = m_ui->treeWidget_device;
    const QSize size = tree->size();
    tree->resize(size.width() - 1, size.height() - 1);
    tree->resize(tree->size().width() + 1, tree->size().height() + 1);
}

// Total counts every top-level item, including items without a widget. Children are counted only
// under connected rows. For example, 3 rows with one connected hub holding 4 sensors give "Total:
// 3, Connected: 1, Disconnected: 2, Child: 4". The wording follows the hub radio button, not
// m_viewMode.
void DeviceManagerWidget::UpdateCountLabel()
{
    QTreeWidget* tree = m_ui->treeWidget_device;
    int total = 0;
    int connected = 0;
    int children = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        ++total;
        DeviceListItemDeviceWidget* row = RowOf(item);
        if (row != nullptr && row->IsConnected()) {
            ++connected;
            children += item->childCount();
        }
    }
    const int disconnected = total - connected;
    if (m_ui->radioButton_hub->isChecked()) {
        m_ui->label_lidar_count->setText(
            QStringLiteral("Total: %1, Connected: %2, Disconnected: %3, Child: %4")
                .arg(total)
                .arg(connected)
                .arg(disconnected)
                .arg(children));
    } else {
        m_ui->label_lidar_count->setText(
            QStringLiteral("Total: %1, Connected: %2, Disconnected: %3")
                .arg(total)
                .arg(connected)
                .arg(disconnected));
    }
}

// Every failed port is listed in one line, joined by ", ". The label is hidden when no port
// failed.
void DeviceManagerWidget::MsgListenStateChangedHandle()
{
    QStringList ports;
    if (m_prober != nullptr) {
        for (int port : m_prober->GetFailedListenPorts()) {
            ports.append(QString::number(port));
        }
    }
    m_ui->label_discovery_error->setText(
        ports.isEmpty() ? QString()
                        : QStringLiteral("Cannot listen for devices on UDP port %1!")
                              .arg(ports.join(QStringLiteral(", "))));
    m_ui->label_discovery_error->setVisible(!ports.isEmpty());
}
