/*
 * Tool and help commands: the settings, grid, firmware, converter, reset, options and about
 * dialogs, the user manual, and the network adapter menu. The adapter menu keeps m_adapterActions
 * in the same order as the manager's adapter list, so an action's position is the adapter index
 * passed to SelectAdapter. A refresh deletes the actions, rescans, selects the first adapter and
 * rebuilds the menu. After any adapter change, the device prober is refreshed.
 */
#include "windows/mainwindow/ViewerMainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>

#include "core/ViewerCore.h"
#include "devices/DeviceManager.h"
#include "devices/DeviceProber.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "files/ui/FileConverterDialog.h"
#include "firmware/ui/UpdateFirmwareWindow.h"
#include "widgets/PromptSeam.h"
#include "windows/mainwindow/BackGridPropertyDialog.h"
#include "windows/mainwindow/OptionsDialog.h"
#include "windows/mainwindow/UserManual.h"
#include "windows/settings/DeviceSettingsDialog.h"
#include "ui_ViewerMainwindow.h"

// The main window's tool and help commands: the tool dialogs, the user manual and the network
// adapter menu.

void ViewerMainwindow::BuildAdapterMenu()
{
    ViewerCore* core = ViewerCore::GetInstance();
    NetworkAdapterInfoManager* adapters =
        core != nullptr ? core->GetNetworkAdapterInfoManager() : nullptr;
    if (adapters == nullptr) {
        return;
    }
    // Adds one checkable action per adapter, labelled with its address followed by its connection
    // name in brackets, and appends it to the list, the menu and the group.
    for (const AdapterAddress& adapter : adapters->GetAdapters()) {
        auto* action = new QAction(
            QStringLiteral("%1 (%2)").arg(adapter.address, adapter.connectionName), this);
        connect(action, &QAction::triggered, this,
                &ViewerMainwindow::action_network_adapter_handle);
        m_adapterActions.append(action);
        m_ui->menuNet_Adapter->addAction(action);
        action->setCheckable(true);
        m_adapterActionGroup->addAction(action);
    }
    // In an exclusive group, checking one action unchecks the others.
    m_adapterActionGroup->setExclusive(true);
    // An index out of range, including -1, leaves no action checked.
    const int selected = adapters->GetSelectedIndex();
    if (selected >= 0 && selected < m_adapterActions.size()) {
        m_adapterActions[selected]->setChecked(true);
    }
}

void ViewerMainwindow::action_menu_tools_settings_handle()
{
    // The cast needs m_settingsDialog to hold a DeviceSettingsDialog. Refresh runs before exec so
    // the dialog opens on current values; the tools-menu entry does the same.
    static_cast<DeviceSettingsDialog*>(m_settingsDialog.get())->Refresh();
    PromptSeam::ExecDialog(m_settingsDialog.get());
}

void ViewerMainwindow::action_settings_handle()
{
    static_cast<DeviceSettingsDialog*>(m_settingsDialog.get())->Refresh();
    PromptSeam::ExecDialog(m_settingsDialog.get());
}

void ViewerMainwindow::action_grid_property_handle()
{
    // Modal before it is first shown: otherwise the window could close under it at its first
    // opening and leave it holding the freed view.
    m_gridDialog->setWindowModality(Qt::ApplicationModal);
    m_gridDialog->show();
}

void ViewerMainwindow::action_firmware_update_handle()
{
    m_firmwareWindow->RefreshDeviceList();
    m_firmwareWindow->RefreshFirmwareVersions();
    // Modality is set before show, for the same reason as the grid dialog.
    m_firmwareWindow->setWindowModality(Qt::ApplicationModal);
    // It has no parent, so nothing else places it: it opens over the centre of this window.
    if (!m_firmwareWindow->isVisible()) {
        QRect placed = m_firmwareWindow->frameGeometry();
        placed.moveCenter(frameGeometry().center());
        m_firmwareWindow->move(placed.topLeft());
    }
    m_firmwareWindow->show();
}

void ViewerMainwindow::action_file_converter_tool_handle()
{
    if (!m_fileConverterDialog) {
        // Created on first use, without a parent, and reused afterwards.
        m_fileConverterDialog = std::make_unique<FileConverterDialog>(nullptr);
    }
    // setWindowFlags replaces every flag, leaving only the close button hint each time.
    m_fileConverterDialog->setWindowFlags(Qt::WindowCloseButtonHint);
    PromptSeam::ExecDialog(m_fileConverterDialog.get());
}

void ViewerMainwindow::action_reset_tool_handle()
{
    // Shown modeless in code but made application-modal before show, so other windows are blocked
    // until it closes.
    m_resetDialog->setWindowModality(Qt::ApplicationModal);
    m_resetDialog->show();
}

void ViewerMainwindow::action_options_handle()
{
    m_optionsDialog->setWindowModality(Qt::ApplicationModal);
    PromptSeam::ExecDialog(m_optionsDialog.get());
}

void ViewerMainwindow::action_about_handle()
{
    m_aboutDialog->setWindowModality(Qt::ApplicationModal);
    PromptSeam::ExecDialog(m_aboutDialog.get());
}

void ViewerMainwindow::action_network_adapter_handle()
{
    // The index is the sender's position in the list, or -1 when the sender is not one of these
    // actions.
    const int index = m_adapterActions.indexOf(qobject_cast<QAction*>(sender()));
    ViewerCore* core = ViewerCore::GetInstance();
    if (index < 0 || core == nullptr || core->GetNetworkAdapterInfoManager() == nullptr) {
        return;
    }
    core->GetNetworkAdapterInfoManager()->SelectAdapter(index);
    if (core->GetDeviceManager() != nullptr && core->GetDeviceManager()->GetDeviceProber()) {
        core->GetDeviceManager()->GetDeviceProber()->Refresh();
    }
}

void ViewerMainwindow::action_refresh_network_adapter_handle()
{
    // Each action leaves the group and is deleted, and deleting a QAction also takes it out of the
    // menu. If the manager is missing, the early return below leaves the menu empty.
    for (QAction* action : m_adapterActions) {
        m_adapterActionGroup->removeAction(action);
        delete action;
    }
    m_adapterActions.clear();
    ViewerCore* core = ViewerCore::GetInstance();
    if (core == nullptr || core->GetNetworkAdapterInfoManager() == nullptr) {
        return;
    }
    core->GetNetworkAdapterInfoManager()->Rescan();
    // After a rescan the first adapter is selected, so BuildAdapterMenu checks the first action if
    // any exists.
    core->GetNetworkAdapterInfoManager()->SelectAdapter(0);
    BuildAdapterMenu();
    if (core->GetDeviceManager() != nullptr && core->GetDeviceManager()->GetDeviceProber()) {
        core->GetDeviceManager()->GetDeviceProber()->Refresh();
    }
}

void ViewerMainwindow::action_quend_viewer_tutorial_handle()
{
    OpenUserManual(QCoreApplication::applicationDirPath());
}
