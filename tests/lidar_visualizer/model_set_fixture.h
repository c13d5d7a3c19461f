#pragma once

#include <memory>
#include <string>

#include "lidar_visualizer/LidarObjModelRegistry.h"
#include "model_fixture.h"

namespace quend::test {

// One right triangle with its legs of 1000 units along +X and +Y of the file, one grey material:
// a body whose corners show where a pose and a scale put it.
inline const char* kTriangleObj =
    "mtllib tri.mtl\n"
    "v 0 0 0\n"
    "v 1000 0 0\n"
    "v 0 1000 0\n"
    "usemtl grey\n"
    "f 1 2 3\n";
inline const char* kTriangleMtl =
    "newmtl grey\n"
    "Kd 0.5 0.5 0.5\n"
    "d 1.0\n";

// Model sets whose every key is the triangle, written once into a temporary folder.
class TriangleSets {
public:
    TriangleSets()
    {
        m_obj = m_folder.Write("tri.obj", kTriangleObj);
        m_mtl = m_folder.Write("tri.mtl", kTriangleMtl);
    }

    // A set of the type with the given keys, each read once.
    std::unique_ptr<LidarObjModelRegistry> Make(int type,
                                                std::initializer_list<const char*> keys) const
    {
        auto set = std::make_unique<LidarObjModelRegistry>();
        set->SetType(type);
        for (const char* key : keys) {
            set->AddModel(m_obj, m_mtl, key);
            set->ReadModel(key);
        }
        return set;
    }
    // The keys the shipped set of the type has.
    std::unique_ptr<LidarObjModelRegistry> MakeLikeShipped(int type) const
    {
        if (type == 1) {
            return Make(type, {"model", "fov_left", "fov_middle", "fov_right"});
        }
        return Make(type, {"model", "fov"});
    }

private:
    ModelFolder m_folder;
    std::string m_obj;
    std::string m_mtl;
};

}  // namespace quend::test
