/*
 * Tests LidarObjImporterImpl on small OBJ and MTL files written into temporary folders. It checks
 * one actor per material in order of first use, with properties taken from the MTL, and new actors
 * over shared geometry on each GetActors call. It also checks that a missing file gives one empty
 * actor, and that textures load only for PNG or JPEG files inside the model's folder. Errors are
 * gathered from the importer's processer through VtkMessages and compared as exact strings.
 */
#include "lidar_visualizer/src/lidar_obj_importer/lidar_obj_importer_impl.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkImageData.h>
#include <vtkJPEGWriter.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkPNGWriter.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkTexture.h>

#include "lidar_visualizer/src/lidar_obj_importer/lidar_obj_importer_processer.h"
#include "model_fixture.h"
#include "vtk_messages.h"

namespace {

using quend::test::ModelFolder;
using quend::test::VtkMessages;

// Three vertices only; each test appends its own usemtl and face lines, and face 1 2 3 is one
// triangle.
const std::string kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// Copies a collection's actors in traversal order so tests can index them.
std::vector<vtkActor*> Actors(vtkActorCollection* collection)
{
    std::vector<vtkActor*> actors;
    collection->InitTraversal();
    while (vtkActor* actor = collection->GetNextActor()) {
        actors.push_back(actor);
    }
    return actors;
}

// A 2 by 2 RGB image is 4 pixels of 3 bytes, so the loop fills all 12 bytes; the texture test
// later expects 4 points from it.
void WriteImage(const std::string& path, bool jpeg)
{
    vtkNew<vtkImageData> image;
    image->SetDimensions(2, 2, 1);
    image->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    auto* pixels = static_cast<unsigned char*>(image->GetScalarPointer());
    for (int i = 0; i < 12; ++i) {
        pixels[i] = static_cast<unsigned char>(40 * i);
    }
    if (jpeg) {
        vtkNew<vtkJPEGWriter> writer;
        writer->SetFileName(path.c_str());
        writer->SetInputData(image);
        writer->Write();
    } else {
        vtkNew<vtkPNGWriter> writer;
        writer->SetFileName(path.c_str());
        writer->SetInputData(image);
        writer->Write();
    }
}

TEST(LidarObjImporterImpl, OneActorPerPartWithItsMaterial)
{
    ModelFolder folder;
    ASSERT_TRUE(folder.Valid());
    // Four faces use grey, red, an undefined material and grey again, so grey's two faces share
    // one actor and three actors result.
    const std::string obj =
        folder.Write("body.obj", kTriangle +
                                     "usemtl grey\nf 1 2 3\nusemtl red\nf 1 2 3\nusemtl unknown\n"
                                     "f 1 2 3\nusemtl grey\nf 1 2 3\n");
    const std::string mtl = folder.Write("body.mtl",
                                         "newmtl red\nKd 0.6 0 0\nKa 0 0 0.1\nKs 0 0 0\nd 0.5\n"
                                         "newmtl grey\nKd 0.8 0.8 0.8\nKa 0.2 0.2 0.2\n");
    vtkNew<LidarObjImporterImpl> importer;
    importer->SetFileName(obj);
    importer->SetFileNameMTL(mtl);
    VtkMessages messages(importer->GetProcesser());
    importer->Read();
    // Only the undefined material is reported while reading.
    EXPECT_EQ(messages.Errors(),
              std::vector<std::string>{" material 'unknown' appears in OBJ but not MTL file?"});
    messages.Clear();

    vtkNew<vtkActorCollection> first;
    EXPECT_EQ(importer->GetActors(first), 3);
    const std::vector<vtkActor*> actors = Actors(first);
    ASSERT_EQ(actors.size(), 3u);
    // In the order of first use: grey, red, then the undefined one.
    double colour[3];
    actors[0]->GetProperty()->GetDiffuseColor(colour);
    EXPECT_DOUBLE_EQ(colour[0], 0.8);
    // The lengths of the colours, kept within 0 to 1.
    EXPECT_DOUBLE_EQ(actors[0]->GetProperty()->GetDiffuse(), 1.0);
    // Ka 0.2 0.2 0.2 has length √0.12 ≈ 0.3464, while Kd 0.8 0.8 0.8 has length ≈ 1.386, which is
    // clamped to 1.
    EXPECT_NEAR(actors[0]->GetProperty()->GetAmbient(), 0.3464, 1e-4);
    EXPECT_DOUBLE_EQ(actors[0]->GetProperty()->GetSpecular(), 1.0);
    EXPECT_EQ(actors[0]->GetProperty()->GetInterpolation(), VTK_PHONG);
    EXPECT_EQ(vtkPolyData::SafeDownCast(actors[0]->GetMapper()->GetInput())->GetNumberOfPolys(), 2);

    actors[1]->GetProperty()->GetDiffuseColor(colour);
    EXPECT_DOUBLE_EQ(colour[0], 0.6);
    // Red's Kd 0.6 0 0 has length 0.6 and Ka 0 0 0.1 length 0.1; Ks 0 0 0 gives 0, and d 0.5
    // becomes the opacity.
    EXPECT_DOUBLE_EQ(actors[1]->GetProperty()->GetDiffuse(), 0.6);
    EXPECT_DOUBLE_EQ(actors[1]->GetProperty()->GetAmbient(), 0.1);
    EXPECT_DOUBLE_EQ(actors[1]->GetProperty()->GetSpecular(), 0.0);
    EXPECT_DOUBLE_EQ(actors[1]->GetProperty()->GetOpacity(), 0.5);

    // Without a material the actor keeps VTK's default property.
    vtkNew<vtkProperty> defaults;
    EXPECT_DOUBLE_EQ(actors[2]->GetProperty()->GetDiffuse(), defaults->GetDiffuse());
    EXPECT_DOUBLE_EQ(actors[2]->GetProperty()->GetAmbient(), defaults->GetAmbient());
    EXPECT_EQ(actors[2]->GetProperty()->GetInterpolation(), defaults->GetInterpolation());
    for (vtkActor* actor : actors) {
        EXPECT_EQ(actor->GetTexture(), nullptr);
    }

    // A second call on the same collection leaves only its own, new actors, over the same
    // geometry.
    vtkNew<vtkActorCollection> second;
    // Filling second and then refilling first shows that each call replaces what the collection
    // held with new actors, mappers and properties, while the mapper input stays the same object.
    importer->GetActors(second);
    importer->GetActors(first);
    const std::vector<vtkActor*> again = Actors(first);
    const std::vector<vtkActor*> other = Actors(second);
    ASSERT_EQ(again.size(), 3u);
    ASSERT_EQ(other.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(again[i], other[i]);
        EXPECT_NE(again[i]->GetMapper(), other[i]->GetMapper());
        EXPECT_NE(again[i]->GetProperty(), other[i]->GetProperty());
        EXPECT_EQ(again[i]->GetMapper()->GetInput(), other[i]->GetMapper()->GetInput());
    }
    EXPECT_TRUE(messages.Empty());
}

TEST(LidarObjImporterImpl, AMissingFileGivesOneEmptyActorWithoutMessage)
{
    ModelFolder folder;
    ASSERT_TRUE(folder.Valid());
    const std::string obj = folder.Write("body.obj", kTriangle + "f 1 2 3\n");
    struct Case {
        const char* why;
        std::string obj;
        std::string mtl;
    };
    // In both cases nothing is reported, yet GetActors still returns exactly one actor, whose
    // mapper has no input.
    const Case kCases[] = {
        {"no OBJ file", folder.File("absent.obj"), folder.File("absent.obj.mtl")},
        {"no MTL file", obj, folder.File("absent.mtl")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        vtkNew<LidarObjImporterImpl> importer;
        importer->SetFileName(c.obj);
        importer->SetFileNameMTL(c.mtl);
        VtkMessages messages(importer->GetProcesser());
        importer->Read();
        vtkNew<vtkActorCollection> actors;
        EXPECT_EQ(importer->GetActors(actors), 1);
        const std::vector<vtkActor*> list = Actors(actors);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->GetMapper()->GetInput(), nullptr);
        EXPECT_EQ(list[0]->GetTexture(), nullptr);
        EXPECT_TRUE(messages.Empty());
    }
}

TEST(LidarObjImporterImpl, TexturesFromTheModelFolderOnly)
{
    ModelFolder root;
    ASSERT_TRUE(root.Valid());
    const std::string folder = root.File("model");
    root.Write("model/keep", "");
    WriteImage(folder + "/skin.png", false);
    WriteImage(folder + "/skin.jpg", true);
    WriteImage(root.File("outside.png"), false);
    root.Write("model/skin.txt", "not an image");

    struct Case {
        const char* why;
        std::string texture;
        bool textured;
        // The error of each GetActors call; empty for none.
        std::string error;
    };
    // Only a readable PNG or JPEG inside the model folder becomes a texture. A missing or unknown
    // file inside the folder is reported, while a relative or absolute name pointing outside the
    // folder is dropped without a message.
    const Case kCases[] = {
        {"a PNG", "skin.png", true, ""},
        {"a JPEG", "skin.jpg", true, ""},
        {"a missing file", "gone.png", false,
         "Nonexistent texture image type!? imagefile: " + folder + "/gone.png"},
        {"another format", "skin.txt", false,
         "Nonexistent texture image type!? imagefile: " + folder + "/skin.txt"},
        {"a name leaving the folder", "../outside.png", false, ""},
        {"an absolute name outside", root.File("outside.png"), false, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // The OBJ is rewritten for each case and no MTL name is set; the expected textures come
        // from body.obj.mtl beside it, which each case overwrites with its own map_Kd.
        const std::string obj = root.Write("model/body.obj", kTriangle + "f 1 2 3\n");
        root.Write("model/body.obj.mtl", "newmtl skin\nKd 1 1 1\nmap_Kd " + c.texture + "\n");
        vtkNew<LidarObjImporterImpl> importer;
        importer->SetFileName(obj);
        VtkMessages messages(importer->GetProcesser());
        importer->Read();
        // Messages from Read are discarded, so only those raised by GetActors are compared.
        messages.Clear();
        // Two calls check that the texture outcome and its error recur on every GetActors call,
        // not only on the first.
        for (int call = 0; call < 2; ++call) {
            vtkNew<vtkActorCollection> actors;
            importer->GetActors(actors);
            const std::vector<vtkActor*> list = Actors(actors);
            ASSERT_EQ(list.size(), 1u);
            vtkTexture* texture = list[0]->GetTexture();
            EXPECT_EQ(texture != nullptr, c.textured);
            if (texture != nullptr) {
                // Interpolation is off, and updating the reader yields the 2 by 2 image, which has
                // 4 points.
                EXPECT_FALSE(texture->GetInterpolate());
                ASSERT_NE(texture->GetInputAlgorithm(), nullptr);
                texture->GetInputAlgorithm()->Update();
                EXPECT_EQ(texture->GetInput()->GetNumberOfPoints(), 4);
            }
            EXPECT_EQ(messages.Errors(), c.error.empty() ? std::vector<std::string>()
                                                         : std::vector<std::string>{c.error});
            messages.Clear();
        }
    }
}

}  // namespace
