#include "firmware/FirmwareUpdateHandlerLidar.h"

#include "firmware/UpdateTaskerFactory.h"

FirmwareUpdateHandlerLidar::FirmwareUpdateHandlerLidar(const QString& code,
                                                       UpdateTaskerFactory& taskers)
    : FirmwareUpdateHandlerSensor(code, taskers.CreateV1LidarTasker(code))
{
}

FirmwareUpdateHandlerLidar::~FirmwareUpdateHandlerLidar() = default;
