/*
 * Declares the handler the module creates for first-generation sensors, built from the shared
 * tasker factory.
 */
#pragma once

#include <QString>

#include "firmware/FirmwareUpdateHandler.h"

class UpdateTaskerFactory;

// A first-generation sensor (types 1, 2, 3).
class FirmwareUpdateHandlerLidar : public FirmwareUpdateHandlerSensor {
    Q_OBJECT

public:
    FirmwareUpdateHandlerLidar(const QString& code, UpdateTaskerFactory& taskers);
    ~FirmwareUpdateHandlerLidar() override;
};
