#pragma once

#include <string>

#include <vtkImporter.h>

class LidarObjImporterProcesser;
class vtkActorCollection;

// Imports one sensor body from an OBJ file and its MTL file. Read() parses the pair once (when
// both files open); GetActors then builds fresh actors over the parsed geometry as often as a
// caller asks. Nothing is ever added to a renderer. GUI thread.
class LidarObjImporterImpl : public vtkImporter {
public:
    static LidarObjImporterImpl* New();
    vtkTypeMacro(LidarObjImporterImpl, vtkImporter);

    // Sets the OBJ file and, as its name followed by ".mtl", the MTL file.
    void SetFileName(const std::string& fileName);
    void SetFileNameMTL(const std::string& fileName);

    // Empties the caller's collection and fills it with one new actor per part, each with a new
    // mapper over the part's shared geometry, its material and its texture; returns the number
    // of parts. Before a read, or when the files could not be opened, that is one actor without
    // geometry.
    int GetActors(vtkActorCollection* actors);

    LidarObjImporterProcesser* GetProcesser() const { return m_processer; }

protected:
    LidarObjImporterImpl();
    ~LidarObjImporterImpl() override;

    // 1 when the OBJ file and, if one is named, the MTL file open for reading; no message when
    // not.
    int ImportBegin() override;
    void ImportEnd() override;
    void ReadData() override;

private:
    LidarObjImporterImpl(const LidarObjImporterImpl&) = delete;
    void operator=(const LidarObjImporterImpl&) = delete;

    LidarObjImporterProcesser* m_processer;
};
