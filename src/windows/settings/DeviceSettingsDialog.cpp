#include "windows/settings/DeviceSettingsDialog.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <QTreeWidget>

#include "core/ViewerCore.h"
#include "devices/DeviceBase.h"
#include "devices/DeviceHub.h"
#include "devices/DeviceManager.h"
#include "devices/device_types.h"
#include "devices/hub_sub_lidar_info.h"
#include "windows/settings/SettingsWidget.h"
#include "windows/settings/SettingsWidgetArkel.h"
#include "windows/settings/SettingsWidgetBrenno.h"
#include "windows/settings/SettingsWidgetDovra.h"
#include "windows/settings/SettingsWidgetFasta.h"
#include "windows/settings/SettingsWidgetHub.h"
#include "windows/settings/SettingsWidgetStdLidar.h"
#include "ui_DeviceSettingsDialog.h"

namespace {

// The code an item shows: the first blank-separated word of its text.
QString ItemCode(const QTreeWidgetItem* item)
{
    return item->text(0).section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
}

}  // namespace

class DeviceSettingsDialog::Internal : public QObject {
    Q_OBJECT

public:
    explicit Internal(DeviceSettingsDialog* dialog);

    void RefreshTree();
    // The page for type, parentless, or null when the type has none.
    static SettingsWidget* CreateSettingsWidget(int deviceType, const QString& code);

public slots:
    void OnDeviceListChanged();
    void TreeItemClickedHandle(QTreeWidgetItem* item, int column);

private:
    void ShowBlankPage();

    DeviceSettingsDialog* m_dialog;
    DeviceManager* m_deviceManager = nullptr;  // not owned
    Ui::device_setting_dialog m_ui;
    QWidget* m_blankPage = nullptr;
    // Children of the stack; the map only refers to them.
    QMap<QString, SettingsWidget*> m_pages;
    QString m_currentCode;
};

DeviceSettingsDialog::Internal::Internal(DeviceSettingsDialog* dialog) : m_dialog(dialog)
{
    ViewerCore* core = ViewerCore::GetInstance();
    m_deviceManager = core != nullptr ? core->GetDeviceManager() : nullptr;
    if (m_deviceManager != nullptr) {
        connect(m_deviceManager, &DeviceManager::MsgLidarChanged, this,
                &Internal::OnDeviceListChanged);
    }
    m_ui.setupUi(m_dialog);
    m_ui.treeWidget_device_list->setColumnCount(1);
    m_ui.treeWidget_device_list->setHeaderLabel(QStringLiteral("Device sn code"));
    connect(m_ui.treeWidget_device_list, &QTreeWidget::itemClicked, this,
            &Internal::TreeItemClickedHandle);
    m_blankPage = m_ui.stackedWidget->currentWidget();
}

SettingsWidget* DeviceSettingsDialog::Internal::CreateSettingsWidget(int deviceType,
                                                                     const QString& code)
{
    switch (deviceType) {
        case DeviceType::kHub:
        case DeviceType::kIvrel:
            return new SettingsWidgetHub(code);
        case DeviceType::kArkel:
            return new SettingsWidgetArkel(code);
        case DeviceType::kFasta:
            return new SettingsWidgetFasta(code);
        case DeviceType::kElmet:
        case DeviceType::kHesta:
            return new SettingsWidgetStdLidar(code);
        case DeviceType::kBrenno:
            return new SettingsWidgetBrenno(code);
        case DeviceType::kGorva:
            return new SettingsWidgetDovra(code);
        default:
            return nullptr;
    }
}

void DeviceSettingsDialog::Internal::OnDeviceListChanged()
{
    RefreshTree();
}

void DeviceSettingsDialog::Internal::ShowBlankPage()
{
    m_ui.stackedWidget->setCurrentWidget(m_blankPage);
}

void DeviceSettingsDialog::Internal::RefreshTree()
{
    QTreeWidget* tree = m_ui.treeWidget_device_list;
    QString remembered;
    const bool hadCurrent = tree->currentItem() != nullptr;
    if (hadCurrent) {
        remembered = tree->currentItem()->text(0);
    }

    QStringList codes;
    if (m_deviceManager != nullptr) {
        m_deviceManager->GetDeviceCodes(codes);
    }
    tree->clear();
    QSet<QString> shown;
    for (const QString& code : codes) {
        DeviceBase* device = m_deviceManager->GetDevice(code);
        if (device == nullptr) {
            continue;
        }
        if (device->GetKind() == DeviceKind::kHub) {
            auto* hubItem = new QTreeWidgetItem(tree, QStringList(code));
            shown.insert(code);
            DeviceHub* hub = m_deviceManager->GetHub(code);
            QMap<QString, HubSubLidarInfo> infos;
            if (hub != nullptr) {
                hub->GetSubLidarInfos(infos);
            }
            for (auto it = infos.cbegin(); it != infos.cend(); ++it) {
                new QTreeWidgetItem(
                    hubItem, QStringList(it.key() + QStringLiteral(" (slot:%1)").arg(it->slot)));
                shown.insert(it.key());
            }
        } else if (device->GetKind() == DeviceKind::kSensor) {
            new QTreeWidgetItem(tree, QStringList(code));
            shown.insert(code);
        }
    }

    // A leaving page leaves the stack and the map now; Dispose defers its deletion while one of
    // its slots still waits in a box or a device call.
    const QStringList pageCodes = m_pages.keys();
    for (const QString& code : pageCodes) {
        if (shown.contains(code)) {
            continue;
        }
        SettingsWidget* page = m_pages.take(code);
        m_ui.stackedWidget->removeWidget(page);
        page->Dispose();
    }

    QTreeWidgetItem* first = tree->topLevelItem(0);
    if (hadCurrent) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = tree->topLevelItem(i);
            QList<QTreeWidgetItem*> candidates;
            for (int c = 0; c < top->childCount(); ++c) {
                candidates.append(top->child(c));
            }
            candidates.append(top);
            for (QTreeWidgetItem* item : candidates) {
                if (item->text(0) == remembered) {
                    item->setSelected(true);
                    tree->setCurrentItem(item);
                    TreeItemClickedHandle(item, 0);
                }
            }
        }
        tree->expandAll();
    } else if (first != nullptr) {
        first->setSelected(true);
        tree->setCurrentItem(first);
        TreeItemClickedHandle(first, 0);
        tree->expandAll();
    }
}

void DeviceSettingsDialog::Internal::TreeItemClickedHandle(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column);
    if (item == nullptr || m_deviceManager == nullptr) {
        return;
    }
    QString code;
    int deviceType = 0;
    if (QTreeWidgetItem* parent = item->parent()) {
        DeviceHub* hub = m_deviceManager->GetHub(ItemCode(parent));
        if (hub == nullptr) {
            ShowBlankPage();
            return;
        }
        code = ItemCode(item);
        QMap<QString, HubSubLidarInfo> infos;
        hub->GetSubLidarInfos(infos);
        auto it = infos.constFind(code);
        if (it == infos.cend()) {
            ShowBlankPage();
            return;
        }
        deviceType = it->deviceType;
    } else {
        code = ItemCode(item);
        DeviceBase* device = m_deviceManager->GetDevice(code);
        if (device == nullptr) {
            ShowBlankPage();
            return;
        }
        deviceType = device->GetType();
    }

    if (SettingsWidget* current = m_pages.value(m_currentCode)) {
        current->Deactivate();
    }
    SettingsWidget* page = m_pages.value(code);
    if (page == nullptr) {
        page = CreateSettingsWidget(deviceType, code);
        if (page == nullptr) {
            ShowBlankPage();
            return;
        }
        m_ui.stackedWidget->addWidget(page);
        m_pages.insert(code, page);
    }
    m_ui.stackedWidget->setCurrentWidget(page);
    page->Activate();
    m_currentCode = code;
}

DeviceSettingsDialog::DeviceSettingsDialog() : m_internal(new Internal(this)) {}

DeviceSettingsDialog::~DeviceSettingsDialog()
{
    delete m_internal;
}

void DeviceSettingsDialog::Refresh()
{
    m_internal->RefreshTree();
}

#include "DeviceSettingsDialog.moc"
