#include "firmware/FirmwareUpdateHandlerSdkLidar.h"

#include "firmware/UpdateTaskerFactory.h"

FirmwareUpdateHandlerSdkLidar::FirmwareUpdateHandlerSdkLidar(const QString& code,
                                                             UpdateTaskerFactory& taskers)
    : FirmwareUpdateHandlerSensor(code, taskers.CreateSdkLidarTasker(code))
{
}

FirmwareUpdateHandlerSdkLidar::~FirmwareUpdateHandlerSdkLidar() = default;
