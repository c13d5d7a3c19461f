#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The models of one sensor model type; nothing is registered in one until the sensor-model
// view is built.
struct LidarModelRegistry {
    int modelType = 0;
    QStringList modelFiles;
};

// Loads the sensor model files at start-up, in the least form start-up needs until the
// sensor-model view is built: one empty registry per sensor model type, and the paths of the
// model files found.
// GUI thread; owned by the start-up initialiser.
class LidarObjIniter : public QObject {
    Q_OBJECT

public:
    static constexpr int kModelTypeCount = 6;

    // programDir is the program's folder; empty takes the running program's.
    explicit LidarObjIniter(const QString& programDir = QString());
    ~LidarObjIniter() override;

    // Registers the OBJ/MTL model files of data/model one level above the program's folder;
    // finds nothing when the program's folder has no parent.
    void LoadModels();

    // The registry of a sensor model type 0 to 5; none for another type.
    LidarModelRegistry* GetModelRegistry(int modelType);
    // The model files found by the last LoadModels, sorted by name.
    const QStringList& GetModelFiles() const { return m_modelFiles; }

private:
    QString m_programDir;
    LidarModelRegistry m_registries[kModelTypeCount];
    QStringList m_modelFiles;
};
