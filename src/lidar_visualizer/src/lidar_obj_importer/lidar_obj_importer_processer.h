#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vtkPolyDataAlgorithm.h>
#include <vtkSmartPointer.h>

class vtkCellArray;
class vtkFloatArray;
class vtkPoints;
class vtkPolyData;

// One material of an MTL file. Names longer than kMaxNameLength characters are cut.
struct LidarOBJImportedMaterial {
    static constexpr size_t kMaxNameLength = 8191;

    std::string name = "x";
    std::string textureFileName;
    double ambientColor[3] = {0.2, 0.2, 0.2};
    double diffuseColor[3] = {0.8, 0.8, 0.8};
    double specularColor[3] = {1.0, 1.0, 1.0};
    double reflection = 0.0;
    double opacity = 1.0;
    double shininess = 0.0;
    double sharpness = 98.0;
    double refractionIndex = 1.0;
};

// The geometry of one material of an OBJ file. The vertex, normal and texture coordinate lists
// belong to the whole file and are shared by every part; the cells hold 0-based indices into
// them, each checked against the list while the file is read.
struct LidarObjPart {
    vtkSmartPointer<vtkPoints> points;
    vtkSmartPointer<vtkFloatArray> normals;
    // Filled in the first part only; it serves every part.
    vtkSmartPointer<vtkFloatArray> textureCoordinates;
    vtkSmartPointer<vtkCellArray> polygons;
    // Per face its texture coordinate and normal indices; an empty cell when it has none.
    vtkSmartPointer<vtkCellArray> polygonTextureIndices;
    vtkSmartPointer<vtkCellArray> polygonNormalIndices;
    vtkSmartPointer<vtkCellArray> vertices;
    vtkSmartPointer<vtkCellArray> lines;
    // Empty for a part no "usemtl" named.
    std::string materialName;
    // Not owned; none when the MTL file does not define the name.
    LidarOBJImportedMaterial* material = nullptr;
};

// Reads one Wavefront OBJ file with its MTL file and splits the geometry into one part per
// material the OBJ file uses, in the order of first use; the update (RequestData) is the parse
// and leaves one output per part. A malformed statement ends the parse with every output empty.
// Texture files are looked up in the MTL file's folder and never outside it.
// Problems go to VTK's error and warning output (an "ErrorEvent" observer on the parser catches
// the errors). GUI thread.
class LidarObjImporterProcesser : public vtkPolyDataAlgorithm {
public:
    static LidarObjImporterProcesser* New();
    vtkTypeMacro(LidarObjImporterProcesser, vtkPolyDataAlgorithm);
    void PrintSelf(ostream& os, vtkIndent indent) override;

    // Sets the OBJ file and, as its name followed by ".mtl", the MTL file.
    void SetFileName(const std::string& fileName);
    void SetMTLFileName(const std::string& fileName);
    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetMTLFileName() const { return m_mtlFileName; }
    // The folder texture files are looked up in: the folder of the MTL file last parsed.
    const std::string& GetTexturePath() const { return m_texturePath; }

    // Reads the materials of an MTL file; resultCode is 0 when the file was read, -1 when it
    // cannot be opened (no materials then). Sets the texture folder to the file's folder.
    std::vector<std::unique_ptr<LidarOBJImportedMaterial>> ParseMTL(const std::string& mtlPath,
                                                                    int& resultCode);

    // The geometry of a part after the parse; none before it and for an index beyond the parts.
    vtkPolyData* GetOutput(int index);
    // None beyond the parts and for a part without material.
    LidarOBJImportedMaterial* GetMaterial(int index);
    // The texture folder, "/" and the part's texture file name; empty when the part has none or
    // the file now lies outside the texture folder.
    std::string GetTextureFilename(int index);
    int GetNumberOfParts() const { return static_cast<int>(m_parts.size()); }

protected:
    LidarObjImporterProcesser();
    ~LidarObjImporterProcesser() override;

    int RequestData(vtkInformation* request, vtkInformationVector** inputVector,
                    vtkInformationVector* outputVector) override;

private:
    LidarObjImporterProcesser(const LidarObjImporterProcesser&) = delete;
    void operator=(const LidarObjImporterProcesser&) = delete;

    class Parse;

    std::vector<std::unique_ptr<LidarOBJImportedMaterial>> m_materials;
    std::map<std::string, LidarOBJImportedMaterial*> m_materialMap;
    std::vector<std::unique_ptr<LidarObjPart>> m_parts;
    std::vector<vtkSmartPointer<vtkPolyData>> m_outputs;
    std::string m_fileName;
    std::string m_mtlFileName;
    std::string m_texturePath = ".";
};
