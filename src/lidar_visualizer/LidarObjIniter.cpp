#include "lidar_visualizer/LidarObjIniter.h"

#include <QCoreApplication>
#include <QDir>

LidarObjIniter::LidarObjIniter(const QString& programDir)
    : QObject(nullptr),
      m_programDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir)
{
    for (int type = 0; type < kModelTypeCount; ++type) {
        m_registries[type].modelType = type;
    }
}

LidarObjIniter::~LidarObjIniter() = default;

void LidarObjIniter::LoadModels()
{
    m_modelFiles.clear();
    QDir folder(m_programDir);
    if (m_programDir.isEmpty() || !folder.cdUp() || !folder.cd(QStringLiteral("data/model"))) {
        return;
    }
    const QStringList names = folder.entryList({QStringLiteral("*.obj"), QStringLiteral("*.mtl")},
                                               QDir::Files, QDir::Name);
    for (const QString& name : names) {
        m_modelFiles.append(folder.filePath(name));
    }
}

LidarModelRegistry* LidarObjIniter::GetModelRegistry(int modelType)
{
    if (modelType < 0 || modelType >= kModelTypeCount) {
        return nullptr;
    }
    return &m_registries[modelType];
}
