#include "firmware/UpdateFirmwareModule.h"

#include <QTimer>

UpdateFirmwareModule::UpdateFirmwareModule(int progressPollMs) : QObject(nullptr)
{
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(progressPollMs);
}

UpdateFirmwareModule::~UpdateFirmwareModule() = default;

void UpdateFirmwareModule::RefreshHandlers() {}
