#pragma once

#include <QObject>

// Loads the sensor model files at start-up, in the least form start-up needs until the
// sensor-model view is built: this build has no model sets, so there is nothing to register.
// GUI thread; owned by the start-up initialiser.
class LidarObjIniter : public QObject {
    Q_OBJECT

public:
    LidarObjIniter();
    ~LidarObjIniter() override;

    // Registers the OBJ/MTL model files of data/model one level above the program's folder.
    void LoadModels();
};
