/*
 * Keeps one importer per key, created on first registration and released with Delete when the
 * registry is destroyed. Reading and actor filling both go through the importer found by key. An
 * unknown key is skipped by ReadModel and reported as -1 by GetModelActors.
 */
#include "lidar_visualizer/LidarObjModelRegistry.h"

#include "lidar_visualizer/src/lidar_obj_importer/lidar_obj_importer_impl.h"

LidarObjModelRegistry::~LidarObjModelRegistry()
{
    for (auto& model : m_models) {
        model.second->Delete();
    }
}

void LidarObjModelRegistry::AddModel(std::string objPath, std::string mtlPath, std::string key)
{
    // A repeated key is ignored, so the importer already registered, with any geometry it has
    // read, stays.
    if (m_models.count(key) != 0) {
        return;
    }
    LidarObjImporterImpl* importer = LidarObjImporterImpl::New();
    importer->SetFileName(objPath);
    importer->SetFileNameMTL(mtlPath);
    m_models.emplace(std::move(key), importer);
}

void LidarObjModelRegistry::ReadModel(std::string key)
{
    const auto found = m_models.find(key);
    if (found != m_models.end()) {
        found->second->Read();
    }
}

int32_t LidarObjModelRegistry::GetModelActors(vtkActorCollection* actors, std::string key)
{
    const auto found = m_models.find(key);
    if (found == m_models.end()) {
        return -1;
    }
    found->second->GetActors(actors);
    return 1;
}
