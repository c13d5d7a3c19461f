#pragma once

#include <cstdint>
#include <map>
#include <string>

class LidarObjImporterImpl;
class vtkActorCollection;

// One sensor model set: its model type and one importer per key ("model", "fov", "fov_left",
// "fov_middle", "fov_right"). The registry owns its importers for the rest of the run.
// GUI thread.
class LidarObjModelRegistry {
public:
    LidarObjModelRegistry() = default;
    ~LidarObjModelRegistry();
    LidarObjModelRegistry(const LidarObjModelRegistry&) = delete;
    LidarObjModelRegistry& operator=(const LidarObjModelRegistry&) = delete;

    void SetType(int32_t type) { m_type = type; }
    // The set's LidarObjModelType.
    int32_t GetType() const { return m_type; }

    // Registers an importer of the OBJ and MTL files (paths in the local 8-bit encoding) under
    // the key; the first registration of a key stands. No file is looked at yet.
    void AddModel(std::string objPath, std::string mtlPath, std::string key);
    // Parses the key's pair; nothing for a key not registered or a pair that does not open.
    void ReadModel(std::string key);
    // Empties the caller's collection and fills it with new actors, one per part of the key's
    // body, all sharing the geometry parsed once; returns 1. For a key not registered returns -1
    // and leaves the collection as it was.
    int32_t GetModelActors(vtkActorCollection* actors, std::string key);

private:
    int32_t m_type = 0;
    std::map<std::string, LidarObjImporterImpl*> m_models;
};
