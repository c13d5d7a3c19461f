/*
 * Tests the OBJ/MTL parser by writing model files into a temporary folder, running the parser on
 * them, and comparing what it reports against tables of cases. ParseFiles is the shared path:
 * ModelFolder writes "model.obj" and "model.obj.mtl", VtkMessages observes the parser, Update runs
 * the parse, and the part materials, per-output counts and caught messages are copied into a
 * Parsed value. The table tests cover statement syntax, index bounds and the shared or unrolled
 * point layout. Other tests call ParseMTL directly, check that texture names must stay inside the
 * model folder, and check what a fresh parser holds.
 */
#include "lidar_visualizer/src/lidar_obj_importer/lidar_obj_importer_processer.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include "model_fixture.h"
#include "vtk_messages.h"

namespace {

using quend::test::ModelFolder;
using quend::test::VtkMessages;
using Strings = std::vector<std::string>;
using Counts = std::vector<vtkIdType>;

const std::string kTriangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
// Two materials, A and B, in that order; several cases rely on A being the MTL's first material.
const std::string kMaterialsAB = "newmtl A\nKd 1 0 0\nnewmtl B\nKd 0 1 0\n";

// What one parse left: per part its material's name ("-" without one), per output its sizes.
struct Parsed {
    // One entry per part, in the parser's part order.
    Strings parts;
    // These four hold one entry per output port, in port order; a missing output adds nothing.
    Counts points;
    Counts polygons;
    Counts vertices;
    Counts lines;
    // Both flags look at output 0 only.
    bool textureCoordinates = false;
    bool normals = false;
    Strings errors;
    Strings warnings;
};

// The MTL is written as the OBJ's name plus ".mtl" with no SetMTLFileName call, so the parser must
// find it by that derived name. A third file is written only when extraName is non-empty.
Parsed ParseFiles(const std::string& obj, const std::string& mtl,
                  const std::string& extraName = std::string(),
                  const std::string& extraBytes = std::string())
{
    ModelFolder folder;
    Parsed parsed;
    // On a failed folder the empty Parsed returned makes every later comparison in the caller fail
    // as well.
    if (!folder.Valid()) {
        ADD_FAILURE() << "no temporary folder";
        return parsed;
    }
    const std::string objPath = folder.Write("model.obj", obj);
    folder.Write("model.obj.mtl", mtl);
    if (!extraName.empty()) {
        folder.Write(extraName, extraBytes);
    }
    vtkNew<LidarObjImporterProcesser> parser;
    // Observers are attached before Update so messages raised during the parse are caught; they
    // are removed when messages goes out of scope at the end of this function.
    VtkMessages messages(parser);
    parser->SetFileName(objPath);
    parser->Update();
    for (int i = 0; i < parser->GetNumberOfParts(); ++i) {
        const LidarOBJImportedMaterial* material = parser->GetMaterial(i);
        parsed.parts.push_back(material != nullptr ? material->name : "-");
    }
    for (int i = 0; i < parser->GetNumberOfOutputPorts(); ++i) {
        vtkPolyData* output = parser->GetOutput(i);
        // The failure is recorded and the port skipped, so the count vectors end up shorter than
        // the port count.
        if (output == nullptr) {
            ADD_FAILURE() << "no output " << i;
            continue;
        }
        parsed.points.push_back(output->GetNumberOfPoints());
        parsed.polygons.push_back(output->GetNumberOfPolys());
        parsed.vertices.push_back(output->GetNumberOfVerts());
        parsed.lines.push_back(output->GetNumberOfLines());
    }
    if (vtkPolyData* first = parser->GetOutput(0)) {
        parsed.textureCoordinates = first->GetPointData()->GetTCoords() != nullptr;
        parsed.normals = first->GetPointData()->GetNormals() != nullptr;
    }
    // The lists are copied out here, before messages is destroyed.
    parsed.errors = messages.Errors();
    parsed.warnings = messages.Warnings();
    return parsed;
}

std::string LongLine()
{
    // 4095 characters fill one read; what follows is read as a line of its own.
    std::string line = "f 1 2 3";
    // Exactly 4095 characters, so the "v" that follows starts the second read.
    line.resize(4095, ' ');
    line += "v 5 5 5";
    line.resize(6000, ' ');
    return line + "\n";
}

// On every error case the parse stops, and each part already made keeps an output with 0 points
// and 0 polygons.
TEST(LidarObjImporterProcesser, PartsFacesAndStatementErrors)
{
    struct Case {
        const char* why;
        std::string obj;
        std::string mtl;
        Strings parts;
        Counts points;
        Counts polygons;
        Strings errors;
    };
    // The three vt and three vn entries match the three vertices and every corner uses the same
    // number for all three, so the file keeps the shared layout: 3 points and 4 polygons.
    const std::string faces4 = kTriangle +
                               "vt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n" +
                               "f 1 2 3\nf 1/1 2/2 3/3\nf 1//1 2//2 3//3\nf 1/1/1 2/2/2 3/3/3\n";
    const Case kCases[] = {
        {"without usemtl the one part has the MTL's first material",
         kTriangle + "f 1 2 3\n",
         kMaterialsAB,
         {"A"},
         {3},
         {1},
         {}},
        {"an MTL without materials gives the default material",
         kTriangle + "f 1 2 3\n",
         "# none\n",
         {"x"},
         {3},
         {1},
         {}},
        {"a material named again switches back to its part",
         kTriangle + "usemtl A\nf 1 2 3\nusemtl B\nf 1 2 3\nusemtl A\nf 1 2 3\nf 1 2 3\n",
         kMaterialsAB,
         {"A", "B"},
         {3, 3},
         {3, 1},
         {}},
        {"faces before the first usemtl belong to the first material named",
         kTriangle + "f 1 2 3\nusemtl B\nf 1 2 3\nusemtl A\nf 1 2 3\n",
         kMaterialsAB,
         {"B", "A"},
         {3, 3},
         {2, 1},
         {}},
        {"a name the MTL lacks: one error per name, a part without material",
         kTriangle + "usemtl C\nf 1 2 3\nusemtl A\nf 1 2 3\nusemtl C\nf 1 2 3\n",
         kMaterialsAB,
         {"-", "A"},
         {3, 3},
         {2, 1},
         {" material 'C' appears in OBJ but not MTL file?"}},
        {"the four face forms", faces4, kMaterialsAB, {"A"}, {3}, {4}, {}},
        {"mtllib never replaces the MTL file",
         "mtllib other.mtl\n" + kTriangle + "f 1 2 3\n",
         kMaterialsAB,
         {"A"},
         {3},
         {1},
         {}},
        {"CR LF line ends",
         "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nusemtl B\r\nf 1 2 3\r\n",
         kMaterialsAB,
         {"B"},
         {3},
         {1},
         {}},
        {"a face of two vertices",
         kTriangle + "f 1 2\n",
         kMaterialsAB,
         {"A"},
         {0},
         {0},
         {"Error reading file near line 4 while processing the 'f' command"}},
        {"a face of which only one corner has a texture number",
         kTriangle + "vt 0 0\nf 1/1 2 3\n",
         kMaterialsAB,
         {"A"},
         {0},
         {0},
         {"Error reading file near line 5 while processing the 'f' command"}},
        {"a line of one vertex",
         kTriangle + "l 1\n",
         kMaterialsAB,
         {"A"},
         {0},
         {0},
         {"Error reading file near line 4 while processing the 'l' command"}},
        {"'v' with two numbers",
         "v 0 0 0\nv 1 0\nv 0 1 0\nf 1 2 3\n",
         kMaterialsAB,
         {"A"},
         {0},
         {0},
         {"Error reading 'v' at line 2"}},
        {"'vt' with one number",
         kTriangle + "vt 0.5\n",
         kMaterialsAB,
         {"A"},
         {0},
         {0},
         {"Error reading 'vt' at line 4"}},
        {"'vn' with two numbers",
         kTriangle + "vn 0 1\n",
         kMaterialsAB,
         {"A"},
         {0},
         {0},
         {"Error reading 'vn' at line 4"}},
        {"an element that is no number",
         kTriangle + "f 1 2 x\n",
         kMaterialsAB,
         {"A"},
         {0},
         {0},
         {"Error reading 'f' at line 4"}},
        {"the statement in error ends the parse; the parts made so far remain",
         kTriangle + "usemtl B\nf 1 2 3\nusemtl A\nf 1 2 x\nusemtl C\n",
         kMaterialsAB,
         {"B", "A"},
         {0, 0},
         {0, 0},
         {"Error reading 'f' at line 7"}},
        {"a continued face", kTriangle + "f 1 \\\n 2 \\\n3\n", kMaterialsAB, {"A"}, {3}, {1}, {}},
        {"a continuation counts both lines",
         kTriangle + "f 1 2 \\\n3\nv 1 2\n",
         kMaterialsAB,
         {"A"},
         {0},
         {0},
         {"Error reading 'v' at line 6"}},
        {"a continuation at the end of the file",
         kTriangle + "f 1 2 \\\n",
         kMaterialsAB,
         {"A"},
         {0},
         {0},
         {"Error reading continuation line at line 4"}},
        {"a 6000-character line is read as two lines",
         kTriangle + LongLine(),
         kMaterialsAB,
         {"A"},
         {4},
         {1},
         {}},
        {"a 6000-character line counts as two lines",
         kTriangle + LongLine() + "v 1 2\n",
         kMaterialsAB,
         {"A"},
         {0},
         {0},
         {"Error reading 'v' at line 6"}},
        {"an MTL byte-order mark is skipped",
         kTriangle + "f 1 2 3\n",
         "\xEF\xBB\xBF" + kMaterialsAB,
         {"A"},
         {3},
         {1},
         {}},
        {"an OBJ byte-order mark hides the first statement",
         "\xEF\xBB\xBFv 9 9 9\n" + kTriangle + "f 1 2 3\n",
         kMaterialsAB,
         {"A"},
         {3},
         {1},
         {}},
    };
    // Each case gets a fresh folder and parser; SCOPED_TRACE labels any failure with the case's
    // reason. No case may warn.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        const Parsed parsed = ParseFiles(c.obj, c.mtl);
        EXPECT_EQ(parsed.parts, c.parts);
        EXPECT_EQ(parsed.points, c.points);
        EXPECT_EQ(parsed.polygons, c.polygons);
        EXPECT_EQ(parsed.errors, c.errors);
        EXPECT_TRUE(parsed.warnings.empty());
    }
}

// Face, point and line numbers must fall in 1..size of their list as read so far.
TEST(LidarObjImporterProcesser, ElementNumbersOutsideTheirListsAreErrors)
{
    struct Case {
        const char* why;
        std::string statement;
        const char* error;
    };
    // Three vertices, one texture coordinate and one normal before line 6.
    const std::string head = kTriangle + "vt 0 0\nvn 0 0 1\n";
    const Case kCases[] = {
        {"vertex 0", "f 0 1 2\n", "Error reading 'f' at line 6"},
        {"a relative vertex", "f -1 -2 -3\n", "Error reading 'f' at line 6"},
        {"one beyond the vertices", "f 1 2 4\n", "Error reading 'f' at line 6"},
        {"one beyond the texture coordinates", "f 1/2 2/1 3/1\n", "Error reading 'f' at line 6"},
        {"texture coordinate 0", "f 1/0 2/1 3/1\n", "Error reading 'f' at line 6"},
        {"one beyond the normals", "f 1//1 2//2 3//1\n", "Error reading 'f' at line 6"},
        {"one beyond the normals, all three", "f 1/1/1 2/1/1 3/1/2\n",
         "Error reading 'f' at line 6"},
        {"a huge vertex number", "f 1 2 99999999999999999999\n", "Error reading 'f' at line 6"},
        {"point 0", "p 0\n", "Error reading 'p' at line 6"},
        {"a point beyond the vertices", "p 4\n", "Error reading 'p' at line 6"},
        {"a relative line end", "l 1 -1\n", "Error reading 'l' at line 6"},
        {"a line beyond the vertices", "l 1 4\n", "Error reading 'l' at line 6"},
        {"a line's texture number beyond the list", "l 1/2 2/1\n", "Error reading 'l' at line 6"},
        {"a vertex used before it is read", "f 1 2 3 4\nv 1 1 1\n", "Error reading 'f' at line 6"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        const Parsed parsed = ParseFiles(head + c.statement, kMaterialsAB);
        EXPECT_EQ(parsed.errors, Strings{c.error});
        EXPECT_EQ(parsed.points, Counts{0});
        EXPECT_EQ(parsed.polygons, Counts{0});
    }
    // The last number of each list is fine.
    const Parsed valid = ParseFiles(head + "f 3/1/1 2/1/1 1/1/1\np 3\nl 3/1 1\n", kMaterialsAB);
    EXPECT_TRUE(valid.errors.empty());
    EXPECT_EQ(valid.polygons, Counts{1});
}

// The layout is chosen once for the whole file, not per part.
TEST(LidarObjImporterProcesser, SharedOrUnrolledLayoutForTheWholeFile)
{
    // Shared: every output takes the file's vertex list and the part's points, lines and faces.
    const Parsed shared = ParseFiles(kTriangle + "p 1\nl 1 2\nf 1 2 3\n", kMaterialsAB);
    EXPECT_EQ(shared.points, Counts{3});
    EXPECT_EQ(shared.vertices, Counts{1});
    EXPECT_EQ(shared.lines, Counts{1});
    EXPECT_EQ(shared.polygons, Counts{1});
    EXPECT_FALSE(shared.textureCoordinates);
    EXPECT_FALSE(shared.normals);

    // Normal lines without normal numbers still give the normals.
    const Parsed normals =
        ParseFiles(kTriangle + "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\nf 1 2 3\n", kMaterialsAB);
    EXPECT_TRUE(normals.normals);
    EXPECT_EQ(normals.polygons, Counts{1});

    // One face whose texture numbers differ from its vertex numbers unrolls every face: a
    // vertex per corner, no points or lines, faces without texture numbers left out.
    const Parsed unrolled =
        ParseFiles(kTriangle + "v 1 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n" +
                       "p 1\nl 1 2\nf 1/1 2/2 3/3\nusemtl B\nf 2/1 3/2 4/3\nf 1 2 3\n",
                   kMaterialsAB);
    EXPECT_TRUE(unrolled.errors.empty());
    EXPECT_EQ(unrolled.parts, (Strings{"B"}));
    EXPECT_EQ(unrolled.points, Counts{6});
    EXPECT_EQ(unrolled.polygons, Counts{2});
    EXPECT_EQ(unrolled.vertices, Counts{0});
    EXPECT_EQ(unrolled.lines, Counts{0});
    EXPECT_TRUE(unrolled.textureCoordinates);

    // A texture coordinate list that does not cover every vertex is left off the shared layout.
    const Parsed short_list =
        ParseFiles(kTriangle + "v 1 1 0\nvt 0 0\nf 1/1 1/1 1/1\n", kMaterialsAB);
    EXPECT_TRUE(short_list.errors.empty());
    EXPECT_EQ(short_list.points, Counts{4});
    EXPECT_FALSE(short_list.textureCoordinates);
}

// ParseMTL is called with a path and sets result; the materials are kept in the order their newmtl
// lines appear.
TEST(LidarObjImporterProcesser, MaterialStatements)
{
    ModelFolder folder;
    ASSERT_TRUE(folder.Valid());
    const std::string mtl = folder.Write("m.mtl",
                                         "Kd 0 0 0\n"  // before any material: ignored
                                         "# comment\n"
                                         "newmtl first one\n"
                                         "Ka 0.1 0.3\n"  // lacks a number: ignored
                                         "Kd 0.5 x 0.25\n"
                                         "Ks 0.1 0.2 0.3\r\n"
                                         "Ns\n"  // lacks its number: ignored
                                         "d 0.4\n"
                                         "Ni 1.5\n"
                                         "r 0.3\n"
                                         "sharpness 60\n"
                                         "illum 2\n"
                                         "newmtl\n"  // lacks its name: ignored
                                         "Ns 12\n"
                                         "map_Kd\n"  // lacks its name: ignored
                                         "  newmtl\tsecond\r\n"
                                         "map_kd -s 1 1 1 tex.png\n");
    vtkNew<LidarObjImporterProcesser> parser;
    VtkMessages messages(parser);
    // Starts at 1 so the check below shows ParseMTL wrote 0.
    int result = 1;
    const auto materials = parser->ParseMTL(mtl, result);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(materials.size(), 2u);
    // Only the first word after newmtl is the name, and "x" reads as 0. The ignored "Ka" leaves
    // the ambient color at 0.2 each. The ignored nameless newmtl lets "Ns 12" apply to "first".
    // The leading spaces, the tab, CR LF and lowercase "map_kd" are all accepted.
    const LidarOBJImportedMaterial& first = *materials[0];
    EXPECT_EQ(first.name, "first");
    EXPECT_EQ(std::vector<double>(first.ambientColor, first.ambientColor + 3),
              (std::vector<double>{0.2, 0.2, 0.2}));
    EXPECT_EQ(std::vector<double>(first.diffuseColor, first.diffuseColor + 3),
              (std::vector<double>{0.5, 0.0, 0.25}));
    EXPECT_EQ(std::vector<double>(first.specularColor, first.specularColor + 3),
              (std::vector<double>{0.1, 0.2, 0.3}));
    EXPECT_EQ(first.shininess, 12.0);
    EXPECT_EQ(first.opacity, 0.4);
    EXPECT_EQ(first.refractionIndex, 1.5);
    EXPECT_EQ(first.reflection, 0.3);
    EXPECT_EQ(first.sharpness, 60.0);
    EXPECT_TRUE(first.textureFileName.empty());
    // An option before the file name is taken as the name.
    EXPECT_EQ(materials[1]->name, "second");
    EXPECT_EQ(materials[1]->textureFileName, "-s");
    // A single warning, because "-s" is not a file in the MTL's folder; the text names the
    // material and that folder.
    EXPECT_EQ(messages.Warnings(),
              Strings{"mtl file secondrequests texture file that appears not to exist: -s; "
                      "texture path: " +
                      folder.Path()});
    EXPECT_TRUE(messages.Errors().empty());

    // The error list was empty before this call, so exactly one error is expected.
    parser->ParseMTL(folder.File("absent.mtl"), result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(messages.Errors(), Strings{"Error reading file: " + folder.File("absent.mtl")});
}

// A texture name is kept only while it leads to a place inside the MTL's folder.
TEST(LidarObjImporterProcesser, TexturesStayInsideTheModelFolder)
{
    ModelFolder root;
    ASSERT_TRUE(root.Valid());
    root.Write("outside.png", "outside");
    root.Write("model/tex.png", "inside");
    root.Write("model/sub/keep", "");
    const std::string folder = root.File("model");
    // A link that sits in the folder but points at a file outside it.
    std::filesystem::create_symlink(root.File("outside.png"), folder + "/link.png");

    struct Case {
        const char* why;
        std::string name;
        std::string kept;
        bool warned;
    };
    // A name that stays inside the folder is kept, and warned about only if the file is missing. A
    // relative, absolute or linked name that leads out is cleared and warned about.
    const Case kCases[] = {
        {"a file in the folder", "tex.png", "tex.png", false},
        {"a way through a subfolder back into the folder", "sub/../tex.png", "sub/../tex.png",
         false},
        {"a missing file in the folder keeps its name", "none.png", "none.png", true},
        {"a name leaving the folder", "../outside.png", "", true},
        {"an absolute name", root.File("outside.png"), "", true},
        {"a link leading out of the folder", "link.png", "", true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.why);
        // Each case rewrites the same two files in place, since Write truncates.
        const std::string obj = root.Write("model/m.obj", kTriangle + "f 1 2 3\n");
        root.Write("model/m.obj.mtl", "newmtl A\nmap_Kd " + c.name + "\n");
        vtkNew<LidarObjImporterProcesser> parser;
        VtkMessages messages(parser);
        parser->SetFileName(obj);
        parser->Update();
        ASSERT_NE(parser->GetMaterial(0), nullptr);
        EXPECT_EQ(parser->GetMaterial(0)->textureFileName, c.kept);
        // The full name is the model folder, a slash and the kept name, or empty when the name was
        // cleared.
        EXPECT_EQ(parser->GetTextureFilename(0), c.kept.empty() ? "" : folder + "/" + c.kept);
        EXPECT_EQ(messages.Warnings().size(), c.warned ? 1u : 0u);
        if (c.warned) {
            // The warning quotes the name as written in the MTL, even when the kept name was
            // cleared.
            EXPECT_EQ(messages.Warnings().front(),
                      "mtl file Arequests texture file that appears not to exist: " + c.name +
                          "; texture path: " + folder);
        }
        EXPECT_EQ(parser->GetTexturePath(), folder);
    }
}

// Before any parse there is one output port with no output; a material lookup returns null for
// index 0 and for index 1.
TEST(LidarObjImporterProcesser, NewParserHasOnePartWithoutOutput)
{
    vtkNew<LidarObjImporterProcesser> parser;
    EXPECT_EQ(parser->GetNumberOfOutputPorts(), 1);
    EXPECT_EQ(parser->GetOutput(0), nullptr);
    EXPECT_EQ(parser->GetMaterial(0), nullptr);
    EXPECT_EQ(parser->GetTextureFilename(0), "");
    EXPECT_EQ(parser->GetMaterial(1), nullptr);

    // The MTL name is derived by appending ".mtl" to the OBJ name; an explicit MTL name replaces
    // it and leaves the OBJ name as it was.
    parser->SetFileName("model.obj");
    EXPECT_EQ(parser->GetMTLFileName(), "model.obj.mtl");
    parser->SetMTLFileName("other.mtl");
    EXPECT_EQ(parser->GetFileName(), "model.obj");
    EXPECT_EQ(parser->GetMTLFileName(), "other.mtl");
}

}  // namespace
