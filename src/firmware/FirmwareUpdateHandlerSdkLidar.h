/*
 * Declares the handler the module creates for SDK sensors, built from the shared tasker factory.
 */
#pragma once

#include <QString>

#include "firmware/FirmwareUpdateHandler.h"

class UpdateTaskerFactory;

// An SDK sensor (types 6, 7).
class FirmwareUpdateHandlerSdkLidar : public FirmwareUpdateHandlerSensor {
    Q_OBJECT

public:
    FirmwareUpdateHandlerSdkLidar(const QString& code, UpdateTaskerFactory& taskers);
    ~FirmwareUpdateHandlerSdkLidar() override;
};
