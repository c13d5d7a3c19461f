/*
 * Builds and owns one model registry per sensor model type and loads their OBJ/MTL models from the
 * program's data folder. LoadModels first registers every table pair with the registry of its
 * type, then asks each registry to read each key. GetModelRegistry hands out the filled
 * registries, which stay owned here.
 */
#include "lidar_visualizer/LidarObjIniter.h"

#include <QCoreApplication>
#include <QDir>

#include "lidar_visualizer/LidarObjModelRegistry.h"

namespace {

struct ModelFiles {
    LidarObjModelType type;
    const char* key;
    const char* objFile;
    const char* mtlFile;
};

// Registered, and then read, in this order.
constexpr ModelFiles kModelFiles[] = {
    {LidarObjModelType::Arkel, "model", "arkel.obj", "arkel.mtl"},
    {LidarObjModelType::Arkel, "fov", "arkel-fov.obj", "arkel-fov.mtl"},
    {LidarObjModelType::Castra, "model", "castra.obj", "castra.mtl"},
    {LidarObjModelType::Castra, "fov_left", "castra-left-fov.obj", "castra-left-fov.mtl"},
    {LidarObjModelType::Castra, "fov_middle", "castra-middle-fov.obj", "castra-middle-fov.mtl"},
    {LidarObjModelType::Castra, "fov_right", "castra-right-fov.obj", "castra-right-fov.mtl"},
    {LidarObjModelType::Fasta, "model", "fasta.obj", "fasta.mtl"},
    {LidarObjModelType::Fasta, "fov", "fasta-fov.obj", "fasta-fov.mtl"},
    {LidarObjModelType::Elmet, "model", "elmet.obj", "elmet.mtl"},
    {LidarObjModelType::Elmet, "fov", "elmet-fov.obj", "elmet-fov.mtl"},
    {LidarObjModelType::Brenno, "model", "brenno.obj", "brenno.mtl"},
    {LidarObjModelType::Brenno, "fov", "brenno-fov.obj", "brenno-fov.mtl"},
    {LidarObjModelType::Dovra, "model", "quend_gorva.obj", "quend_gorva.mtl"},
    {LidarObjModelType::Dovra, "fov", "quend_gorva_fov.obj", "quend_gorva_fov.mtl"},
};

}  // namespace

LidarObjIniter::LidarObjIniter(const QString& programDir)
    : QObject(nullptr),
      m_programDir(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir)
{
    // Registries are made up front, so GetModelRegistry returns one even before LoadModels runs.
    for (LidarObjModelRegistry*& registry : m_registries) {
        registry = new LidarObjModelRegistry();
    }
}

LidarObjIniter::~LidarObjIniter()
{
    for (LidarObjModelRegistry* registry : m_registries) {
        delete registry;
    }
}

void LidarObjIniter::LoadModels()
{
    QDir programDir(m_programDir);
    // At the root there is no folder above; the model folder is then looked for under it.
    programDir.cdUp();
    // For example, a program folder /opt/app/bin gives /opt/app/data/model/.
    const QString modelDir = programDir.absolutePath() + QStringLiteral("/data/model/");

    for (int type = 0; type < kLidarObjModelTypeCount; ++type) {
        // SetType runs again on each call, before the registry's pairs are added.
        m_registries[type]->SetType(type);
        for (const ModelFiles& files : kModelFiles) {
            if (static_cast<int>(files.type) != type) {
                continue;
            }
            // Paths reach the registry as local 8-bit std::string.
            m_registries[type]->AddModel(
                (modelDir + QLatin1String(files.objFile)).toLocal8Bit().toStdString(),
                (modelDir + QLatin1String(files.mtlFile)).toLocal8Bit().toStdString(), files.key);
        }
    }
    for (const ModelFiles& files : kModelFiles) {
        m_registries[static_cast<int>(files.type)]->ReadModel(files.key);
    }
}

LidarObjModelRegistry* LidarObjIniter::GetModelRegistry(int modelType) const
{
    // Range check only; the returned registry stays owned by this object.
    if (modelType < 0 || modelType >= kLidarObjModelTypeCount) {
        return nullptr;
    }
    return m_registries[modelType];
}
