#pragma once

#include <QObject>
#include <QString>

#include "lidar_visualizer/lidar_obj_model_type.h"

class LidarObjModelRegistry;

// Holds the six sensor model sets, one per LidarObjModelType in type order, and fills and reads
// them once from the model files at start-up.
// GUI thread; owned by the start-up initialiser.
class LidarObjIniter : public QObject {
    Q_OBJECT

public:
    // programDir is the program's folder; empty takes the running program's.
    explicit LidarObjIniter(const QString& programDir = QString());
    ~LidarObjIniter() override;

    // Registers every OBJ/MTL pair of the model folder (data/model one level above the program's
    // folder) in its set, then parses them all, in the table's order. A pair that does not open
    // is skipped; its key then yields one empty actor.
    void LoadModels();

    // The set of a type 0 to 5; none for another type.
    LidarObjModelRegistry* GetModelRegistry(int modelType) const;

private:
    QString m_programDir;
    LidarObjModelRegistry* m_registries[kLidarObjModelTypeCount] = {};
};
