// One OBJ file and its MTL file, the bytes before the first "#MTL\n" being the OBJ file and
// those after it the MTL file, through the parse; every cell of every output must name a point
// of that output, and the point data must cover every point.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkLogger.h>
#include <vtkNew.h>
#include <vtkOutputWindow.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include "lidar_visualizer/src/lidar_obj_importer/lidar_obj_importer_processer.h"

namespace {

void Check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

// Runs its setup once per process: it makes a unique folder with mkdtemp and silences VTK's
// message window and stderr log, so malformed inputs don't flood the output.
const std::string& Folder()
{
    static const std::string folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quend-fuzz-obj-XXXXXX").string();
        Check(mkdtemp(pattern.data()) != nullptr);
        vtkOutputWindow::GetInstance()->SetDisplayModeToNever();
        vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
        return pattern;
    }();
    return folder;
}

// Writes the bytes verbatim, including NULs; each input replaces the previous file's contents.
void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Each point id of each cell must lie in [0, pointCount); GetCellAtId fills size and ids for one
// cell at a time.
void CheckCells(vtkCellArray* cells, vtkIdType pointCount)
{
    const vtkIdType count = cells->GetNumberOfCells();
    for (vtkIdType cell = 0; cell < count; ++cell) {
        vtkIdType size = 0;
        const vtkIdType* ids = nullptr;
        cells->GetCellAtId(cell, size, ids);
        for (vtkIdType i = 0; i < size; ++i) {
            Check(ids[i] >= 0 && ids[i] < pointCount);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The 5-byte marker itself belongs to neither file. For "v 0 0 0\n#MTL\nnewmtl a" the OBJ is
    // "v 0 0 0\n" and the MTL is "newmtl a"; with no marker, the whole input is the OBJ and the
    // MTL is empty.
    const size_t split = bytes.find("#MTL\n");
    const std::string obj = bytes.substr(0, split);
    const std::string mtl = split == std::string::npos ? std::string() : bytes.substr(split + 5);
    const std::string objPath = Folder() + "/model.obj";
    Write(objPath, obj);
    // The MTL goes to "model.obj.mtl" in the same folder, next to the OBJ.
    Write(objPath + ".mtl", mtl);

    vtkNew<LidarObjImporterProcesser> parser;
    parser->SetFileName(objPath);
    parser->Update();
    // Each part must have its own output port.
    Check(parser->GetNumberOfOutputPorts() == parser->GetNumberOfParts());
    for (int i = 0; i < parser->GetNumberOfParts(); ++i) {
        vtkPolyData* output = parser->GetOutput(i);
        Check(output != nullptr);
        const vtkIdType points = output->GetNumberOfPoints();
        CheckCells(output->GetVerts(), points);
        CheckCells(output->GetLines(), points);
        CheckCells(output->GetPolys(), points);
        // Texture coordinates and normals may be absent; when present, they need at least one
        // tuple for each point.
        if (vtkDataArray* coordinates = output->GetPointData()->GetTCoords()) {
            Check(coordinates->GetNumberOfTuples() >= points);
        }
        if (vtkDataArray* normals = output->GetPointData()->GetNormals()) {
            Check(normals->GetNumberOfTuples() >= points);
        }
        // Called for each part only to run that code; the result is ignored.
        parser->GetTextureFilename(i);
    }
    return 0;
}
