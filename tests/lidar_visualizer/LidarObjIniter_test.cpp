/*
 * Checks LidarObjIniter against copies of the shipped model files and against the shipped folder
 * itself. The initer is given a program folder and reads the files from data/model under that
 * folder's parent, as ModelCopy lays it out. LoadModels fills one LidarObjModelRegistry per set
 * type 0 to 5, and each registry hands out actors per key through GetModelActors, answering 1 when
 * it has the key and -1 otherwise.
 */
#include "lidar_visualizer/LidarObjIniter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "lidar_visualizer/LidarObjModelRegistry.h"
#include "vtk_messages.h"

namespace {

using quend::test::VtkMessages;

// One shipped pairing: the set type, the key asked of that set, and the file's base name, used for
// traces and to pick out the elmet-fov row.
struct Row {
    int type;
    const char* key;
    const char* obj;
};

// The shipped pairs by set and key.
const Row kRows[] = {
    {0, "model", "arkel"},
    {0, "fov", "arkel-fov"},
    {1, "model", "castra"},
    {1, "fov_left", "castra-left-fov"},
    {1, "fov_middle", "castra-middle-fov"},
    {1, "fov_right", "castra-right-fov"},
    {2, "model", "fasta"},
    {2, "fov", "fasta-fov"},
    {3, "model", "elmet"},
    {3, "fov", "elmet-fov"},
    {4, "model", "brenno"},
    {4, "fov", "brenno-fov"},
    {5, "model", "quend_gorva"},
    {5, "fov", "quend_gorva_fov"},
};

// The view's field-of-view scale per set type.
const double kFovScale[] = {0.0004, 0.0004, 0.0008, 0.0006, 0.03, 0.005};

// Collects the actors in traversal order. InitTraversal restarts the walk, so two calls on one
// collection give the same list; the loop ends at the first null from GetNextActor.
std::vector<vtkActor*> Actors(vtkActorCollection* collection)
{
    std::vector<vtkActor*> actors;
    collection->InitTraversal();
    while (vtkActor* actor = collection->GetNextActor()) {
        actors.push_back(actor);
    }
    return actors;
}

// Null when the mapper has no input or the input is not poly data; the actor must have a mapper.
vtkPolyData* Geometry(vtkActor* actor)
{
    return vtkPolyData::SafeDownCast(actor->GetMapper()->GetInput());
}

// A program folder whose model folder above it holds a copy of the shipped files.
class ModelCopy {
public:
    // Lays out root/bin and root/data/model and copies every plain file of the shipped model
    // folder into the latter; copy results are not checked.
    ModelCopy()
    {
        QDir dir(m_root.path());
        dir.mkpath(QStringLiteral("bin"));
        dir.mkpath(QStringLiteral("data/model"));
        const QDir shipped(QStringLiteral(QUEND_MODEL_DIR));
        for (const QString& name : shipped.entryList(QDir::Files)) {
            QFile::copy(shipped.filePath(name), ModelFile(name));
        }
    }
    QString ProgramDir() const { return m_root.filePath(QStringLiteral("bin")); }
    QString ModelFile(const QString& name) const
    {
        return m_root.filePath(QStringLiteral("data/model/") + name);
    }

private:
    // Removed with its contents when the ModelCopy goes out of scope, so each test works on a
    // fresh copy.
    QTemporaryDir m_root;
};

TEST(LidarObjIniter, EverySetAnswersItsOwnKeys)
{
    ModelCopy copy;
    LidarObjIniter initer(copy.ProgramDir());
    // Types outside 0 to 5 have no registry, even before anything is loaded.
    EXPECT_EQ(initer.GetModelRegistry(-1), nullptr);
    EXPECT_EQ(initer.GetModelRegistry(6), nullptr);
    initer.LoadModels();

    // Every key any row uses; each set is asked all five, so it must refuse the keys of the other
    // sets.
    const char* const kKeys[] = {"model", "fov", "fov_left", "fov_middle", "fov_right"};
    for (int type = 0; type < 6; ++type) {
        SCOPED_TRACE(type);
        LidarObjModelRegistry* set = initer.GetModelRegistry(type);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->GetType(), type);
        for (const char* key : kKeys) {
            SCOPED_TRACE(key);
            // Whether kRows pairs this type with this key: for type 1, fov_left is registered and
            // fov is not, so the expected results are 1 and -1.
            const bool registered = std::any_of(
                std::begin(kRows), std::end(kRows),
                [&](const Row& r) { return r.type == type && std::string(r.key) == key; });
            // The collection starts with an unrelated actor so the checks below see whether a call
            // clears it.
            vtkNew<vtkActorCollection> actors;
            vtkNew<vtkActor> earlier;
            actors->AddItem(earlier);
            EXPECT_EQ(set->GetModelActors(actors, key), registered ? 1 : -1);
            // A key the set lacks leaves the collection as it was.
            const std::vector<vtkActor*> list = Actors(actors);
            if (registered) {
                EXPECT_FALSE(list.empty());
                // On success the earlier actor is gone: the call replaces the collection's
                // contents rather than adding to them.
                EXPECT_EQ(std::count(list.begin(), list.end(), earlier.GetPointer()), 0);
            } else {
                EXPECT_EQ(list, std::vector<vtkActor*>{earlier.GetPointer()});
            }
        }
    }
}

TEST(LidarObjIniter, EachCallGivesNewActorsOverOneGeometry)
{
    ModelCopy copy;
    LidarObjIniter initer(copy.ProgramDir());
    initer.LoadModels();
    LidarObjModelRegistry* castra = initer.GetModelRegistry(1);
    vtkNew<vtkActorCollection> first;
    vtkNew<vtkActorCollection> second;
    ASSERT_EQ(castra->GetModelActors(first, "model"), 1);
    ASSERT_EQ(castra->GetModelActors(second, "model"), 1);
    const std::vector<vtkActor*> a = Actors(first);
    const std::vector<vtkActor*> b = Actors(second);
    ASSERT_EQ(a.size(), 2u) << "housing and window";
    ASSERT_EQ(b.size(), a.size());
    // Each call makes new actors with their own properties, while both copies draw the same poly
    // data object.
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NE(a[i], b[i]);
        EXPECT_NE(a[i]->GetProperty(), b[i]->GetProperty());
        EXPECT_EQ(Geometry(a[i]), Geometry(b[i]));
    }
}

// Uses a registry directly: two files under one key, and a read of a key never added.
TEST(LidarObjIniter, TheFirstRegistrationOfAKeyStands)
{
    const std::string dir = QUEND_MODEL_DIR;
    LidarObjModelRegistry set;
    set.AddModel(dir + "/brenno.obj", dir + "/brenno.mtl", "model");
    // This second registration of model is ignored, as the bounds below show.
    set.AddModel(dir + "/castra.obj", dir + "/castra.mtl", "model");
    set.ReadModel("model");
    // Reading an unregistered key adds nothing: fov still answers -1 at the end.
    set.ReadModel("fov");
    vtkNew<vtkActorCollection> actors;
    ASSERT_EQ(set.GetModelActors(actors, "model"), 1);
    // Brenno's body is 90 mm wide, Castra's 140 mm.
    double bounds[6];
    // Bounds run xmin, xmax, ymin, ymax, zmin, zmax, so bounds[3] - bounds[2] is the Y extent.
    Geometry(Actors(actors).front())->GetBounds(bounds);
    EXPECT_DOUBLE_EQ(bounds[3] - bounds[2], 90.0);
    EXPECT_EQ(set.GetModelActors(actors, "fov"), -1);
}

TEST(LidarObjIniter, AMissingFileLeavesItsKeyOneEmptyActor)
{
    ModelCopy copy;
    // Only the material file goes; elmet-fov.obj stays.
    ASSERT_TRUE(QFile::remove(copy.ModelFile(QStringLiteral("elmet-fov.mtl"))));
    VtkMessages messages;
    LidarObjIniter initer(copy.ProgramDir());
    initer.LoadModels();
    EXPECT_TRUE(messages.Empty());

    for (const Row& row : kRows) {
        SCOPED_TRACE(row.obj);
        vtkNew<vtkActorCollection> actors;
        // Every key still answers 1, the damaged one included.
        ASSERT_EQ(initer.GetModelRegistry(row.type)->GetModelActors(actors, row.key), 1);
        const std::vector<vtkActor*> list = Actors(actors);
        if (std::string(row.obj) == "elmet-fov") {
            ASSERT_EQ(list.size(), 1u);
            // The damaged key gives exactly one actor whose mapper has no input, rather than no
            // entry.
            EXPECT_EQ(list[0]->GetMapper()->GetInput(), nullptr);
        } else {
            ASSERT_FALSE(list.empty());
            EXPECT_GT(Geometry(list[0])->GetNumberOfPolys(), 0);
        }
    }
}

TEST(LidarObjIniter, TheShippedFilesLoadWithTheirSizes)
{
    VtkMessages messages;
    // The program's own folder: build/bin, with the model files in build/data/model.
    LidarObjIniter initer(QStringLiteral(QUEND_PROGRAM_DIR));
    initer.LoadModels();
    EXPECT_EQ(messages.Errors(), std::vector<std::string>());
    EXPECT_EQ(messages.Warnings(), std::vector<std::string>());

    for (const Row& row : kRows) {
        SCOPED_TRACE(row.obj);
        vtkNew<vtkActorCollection> actors;
        ASSERT_EQ(initer.GetModelRegistry(row.type)->GetModelActors(actors, row.key), 1);
        const std::vector<vtkActor*> list = Actors(actors);
        const bool body = std::string(row.key) == "model";
        EXPECT_EQ(list.size(), body ? 2u : 1u);
        // Start beyond any model coordinate so the first point sets the bounds.
        double low[3] = {1e30, 1e30, 1e30};
        double high[3] = {-1e30, -1e30, -1e30};
        double reach = 0.0;
        for (vtkActor* actor : list) {
            vtkPolyData* geometry = Geometry(actor);
            ASSERT_NE(geometry, nullptr);
            EXPECT_GT(geometry->GetNumberOfPolys(), 0);
            for (vtkIdType i = 0; i < geometry->GetNumberOfPoints(); ++i) {
                double p[3];
                geometry->GetPoint(i, p);
                for (int k = 0; k < 3; ++k) {
                    low[k] = std::min(low[k], p[k]);
                    high[k] = std::max(high[k], p[k]);
                }
                // Distance of the farthest point from the origin, in file units before any scale.
                reach = std::max(reach, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
            }
        }
        if (body) {
            // About a 100 mm body around the origin.
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(high[k] - low[k], 50.0) << k;
                EXPECT_LE(high[k] - low[k], 150.0) << k;
                EXPECT_LT(low[k], 0.0) << k;
                EXPECT_GT(high[k], 0.0) << k;
            }
        } else {
            // About 1.5 m once scaled, from the sensor forward (+X).
            EXPECT_NEAR(reach * kFovScale[row.type], 1.5, 0.01);
            // The apex sits at the origin, so the lowest X is 0 and the shape extends toward +X.
            EXPECT_NEAR(low[0], 0.0, 1e-3);
            EXPECT_GT(high[0] * kFovScale[row.type], 1.0);
            // The Y midpoint tells Castra's side views apart: left lies toward +Y, right toward
            // -Y, and every other FOV is centred on Y = 0.
            const double middleY = (low[1] + high[1]) / 2.0;
            if (std::string(row.key) == "fov_left") {
                EXPECT_GT(middleY, 0.0);
            } else if (std::string(row.key) == "fov_right") {
                EXPECT_LT(middleY, 0.0);
            } else {
                EXPECT_NEAR(middleY, 0.0, 1e-3);
            }
        }
    }
}

}  // namespace
