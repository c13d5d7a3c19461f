/*
 * Implements the device settings dialog through a private Internal object, which owns the
 * generated form, the device tree and the cache of settings pages. Both the device manager's
 * change signal and Refresh rebuild the tree from the manager's codes, dispose the pages of
 * devices no longer shown and re-select the remembered item. Selecting an item deactivates the
 * previous page, then shows the page for the device's type, creating it if needed. At construction
 * each page kind is built once to measure its form, and Refresh uses that size to grow the dialog.
 */
#include "windows/settings/DeviceSettingsDialog.h"

#include <algorithm>
#include <memory>

#include <QGuiApplication>
#include <QLayout>
#include <QMap>
#include <QScreen>
#include <QScrollArea>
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
    // Hub children read like "X (slot:2)", so taking the first word recovers the code X;
    // SectionSkipEmpty ignores leading blanks.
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
    // Grows the dialog, within the free area of its screen, until the largest page form shows
    // whole beside the tree, without scrolling.
    void FitToLargestPage();

public slots:
    void OnDeviceListChanged();
    void TreeItemClickedHandle(QTreeWidgetItem* item, int column);

private:
    void ShowBlankPage();

    DeviceSettingsDialog* m_dialog;
    DeviceManager* m_deviceManager = nullptr;  // not owned
    Ui::device_setting_dialog m_ui;
    // The stack's initial page, shown whenever a selection has no page.
    QWidget* m_blankPage = nullptr;
    // Children of the stack; the map only refers to them.
    QMap<QString, SettingsWidget*> m_pages;
    // Code of the page last activated, kept so the next selection can deactivate it.
    QString m_currentCode;
    // The largest scrolled form of the page kinds, with the scroll area's frame.
    QSize m_largestPageForm;
};

namespace {

// Room the window manager's frame and title bar take beyond the dialog.
constexpr int kFrameAllowanceWidth = 16;
constexpr int kFrameAllowanceHeight = 40;

// What the page's scrolled form asks for, with the scroll area's frame; empty without one.
QSize PageFormSize(SettingsWidget* page)
{
    page->ensurePolished();
    const auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    if (scroll == nullptr || scroll->widget() == nullptr) {
        return {};
    }
    // frameWidth is the width of one side, so twice it is added to each dimension.
    const int frame = 2 * scroll->frameWidth();
    return scroll->widget()->sizeHint() + QSize(frame, frame);
}

}  // namespace

DeviceSettingsDialog::Internal::Internal(DeviceSettingsDialog* dialog) : m_dialog(dialog)
{
    ViewerCore* core = ViewerCore::GetInstance();
    // Without a core or a manager the dialog still builds, but the tree stays empty and clicks
    // return at once.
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
    // Each page kind built once, unshown, to measure its form (built with the dialog's font).
    for (const int type : {DeviceType::kHub, DeviceType::kArkel, DeviceType::kFasta,
                           DeviceType::kElmet, DeviceType::kBrenno, DeviceType::kGorva}) {
        // Pages made with an empty code only serve for measuring; unique_ptr deletes each one
        // before the next is made.
        std::unique_ptr<SettingsWidget> page(CreateSettingsWidget(type, QString()));
        if (page != nullptr) {
            page->setFont(m_ui.stackedWidget->font());
            // expandedTo keeps the larger width and the larger height separately, so the result
            // may combine two different pages' sizes.
            m_largestPageForm = m_largestPageForm.expandedTo(PageFormSize(page.get()));
        }
    }
}

void DeviceSettingsDialog::Internal::FitToLargestPage()
{
    QLayout* layout = m_dialog->layout();
    if (layout == nullptr || m_largestPageForm.isEmpty()) {
        return;
    }
    // The tree and the page share the width beyond the margins and spacing one to two.
    const QMargins margins = layout->contentsMargins();
    const int spacing = std::max(layout->spacing(), 0);
    // The page takes two thirds of the split width, so the total is the page width times 1.5,
    // rounded up. For example, a 401-pixel form gives (1203 + 1) / 2 = 602 before margins and
    // spacing.
    QSize wanted(
        (m_largestPageForm.width() * 3 + 1) / 2 + margins.left() + margins.right() + spacing,
        m_largestPageForm.height() + margins.top() + margins.bottom());
    // The result is never smaller than the current size, unless the screen limit below cuts it.
    wanted = wanted.expandedTo(m_dialog->size());
    const QScreen* screen = m_dialog->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen != nullptr) {
        const QRect free = screen->availableGeometry();
        // Room for the window frame is held back so that the framed window fits the screen's
        // available area.
        wanted = wanted.boundedTo(
            QSize(free.width() - kFrameAllowanceWidth, free.height() - kFrameAllowanceHeight));
    }
    if (wanted != m_dialog->size()) {
        m_dialog->resize(wanted);
    }
}

SettingsWidget* DeviceSettingsDialog::Internal::CreateSettingsWidget(int deviceType,
                                                                     const QString& code)
{
    switch (deviceType) {
        // Several types share a page class: kIvrel uses the hub page and kHesta the standard lidar
        // page.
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
    // The whole text of the current item is remembered, slot suffix included, and matched exactly
    // after the rebuild.
    const bool hadCurrent = tree->currentItem() != nullptr;
    if (hadCurrent) {
        remembered = tree->currentItem()->text(0);
    }

    QStringList codes;
    if (m_deviceManager != nullptr) {
        m_deviceManager->GetDeviceCodes(codes);
    }
    // Clearing deletes every item, so the remembered text is the only link to the former
    // selection.
    tree->clear();
    QSet<QString> shown;
    for (const QString& code : codes) {
        // The code list is non-empty only when the manager exists, so the manager is not null
        // here.
        DeviceBase* device = m_deviceManager->GetDevice(code);
        if (device == nullptr) {
            continue;
        }
        // Devices of any other kind stay out of the tree, and their pages are disposed below.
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
                // Sensors behind a hub count as shown, so their pages survive the rebuild.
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
    // Walks a copy of the keys because take removes entries from the map itself.
    for (const QString& code : pageCodes) {
        if (shown.contains(code)) {
            continue;
        }
        SettingsWidget* page = m_pages.take(code);
        m_ui.stackedWidget->removeWidget(page);
        page->Dispose();
    }

    QTreeWidgetItem* first = tree->topLevelItem(0);
    // If the remembered text matches no item, nothing is selected and no page is activated.
    if (hadCurrent) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = tree->topLevelItem(i);
            QList<QTreeWidgetItem*> candidates;
            for (int c = 0; c < top->childCount(); ++c) {
                candidates.append(top->child(c));
            }
            // Each hub's children are checked before the hub itself.
            candidates.append(top);
            for (QTreeWidgetItem* item : candidates) {
                if (item->text(0) == remembered) {
                    item->setSelected(true);
                    tree->setCurrentItem(item);
                    // The click handler is called directly to show the page, because
                    // setCurrentItem does not emit itemClicked.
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
    // A child item is a sensor behind a hub. Its type comes from the hub's sub-lidar table, not
    // from a device of the manager.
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

    // The previous page is deactivated before the new one is activated, even when both are the
    // same page.
    if (SettingsWidget* current = m_pages.value(m_currentCode)) {
        current->Deactivate();
    }
    SettingsWidget* page = m_pages.value(code);
    if (page == nullptr) {
        // Created once per code and kept in the stack and the map until RefreshTree disposes of
        // it.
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

// Internal sets up the form on this dialog in its constructor, so the dialog's child widgets exist
// once this returns.
DeviceSettingsDialog::DeviceSettingsDialog() : m_internal(new Internal(this)) {}

DeviceSettingsDialog::~DeviceSettingsDialog()
{
    // Internal is a QObject made without a Qt parent, so it is deleted here; the pages are
    // children of the stack and go with the dialog.
    delete m_internal;
}

void DeviceSettingsDialog::Refresh()
{
    // Sizing uses the form size measured at construction, not the page that is now shown.
    m_internal->RefreshTree();
    m_internal->FitToLargestPage();
}

#include "DeviceSettingsDialog.moc"
