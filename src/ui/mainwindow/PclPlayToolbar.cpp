#include "ui/mainwindow/PclPlayToolbar.h"

#include <QStringList>

#include "core/ViewerCore.h"
#include "devices/DeviceManager.h"
#include "pointcloud/ComputePclModule.h"

PclPlayToolbar::PclPlayToolbar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QStringLiteral("pcl_play_toolbar"));
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetDeviceManager() != nullptr) {
        connect(core->GetDeviceManager(), &DeviceManager::MsgNeedStopSampling, this,
                &PclPlayToolbar::MsgNeedStopSamplingHandle, Qt::DirectConnection);
    }
}

PclPlayToolbar::~PclPlayToolbar() = default;

void PclPlayToolbar::MsgNeedStopSamplingHandle()
{
    if (m_sampling) {
        StopSampling();
    }
}

void PclPlayToolbar::StopSampling()
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr) {
        if (core->GetPlayMode() == PclPlayMode::kLive && core->GetComputePclModule() != nullptr) {
            core->GetComputePclModule()->StopSampling();
        }
        if (core->GetDeviceManager() != nullptr) {
            QStringList failedCodes;
            core->GetDeviceManager()->SetSampling(false, failedCodes);
        }
    }
    m_sampling = false;
}
