/*
 * Presents the processer as a vtkImporter. File names pass straight to it, ImportBegin only checks
 * that the files open, ReadData runs the processer once, and GetActors turns each of its output
 * ports into an actor. The importer creates the processer in its constructor and deletes it in its
 * destructor. GetProcesser hands out that same raw pointer, which becomes invalid once the
 * importer is destroyed.
 */
#include "lidar_obj_importer_impl.h"

#include <cmath>
#include <cstdio>

#include <vtkActor.h>
#include <vtkActorCollection.h>
#include <vtkJPEGReader.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPNGReader.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkSmartPointer.h>
#include <vtkTexture.h>

#include "lidar_obj_importer_processer.h"

vtkStandardNewMacro(LidarObjImporterImpl);

namespace {

bool CanOpen(const std::string& path)
{
    // Opening in binary mode only tests whether the file can be opened; nothing is read from it.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

double Length(const double colour[3])
{
    // Euclidean length of an RGB triple, which GetActors uses as a lighting coefficient.
    return std::sqrt(colour[0] * colour[0] + colour[1] * colour[1] + colour[2] * colour[2]);
}

}  // namespace

LidarObjImporterImpl::LidarObjImporterImpl() : m_processer(LidarObjImporterProcesser::New()) {}

LidarObjImporterImpl::~LidarObjImporterImpl()
{
    m_processer->Delete();
}

void LidarObjImporterImpl::SetFileName(const std::string& fileName)
{
    m_processer->SetFileName(fileName);
}

void LidarObjImporterImpl::SetFileNameMTL(const std::string& fileName)
{
    m_processer->SetMTLFileName(fileName);
}

int LidarObjImporterImpl::ImportBegin()
{
    if (!CanOpen(m_processer->GetFileName())) {
        return 0;
    }
    const std::string& mtl = m_processer->GetMTLFileName();
    // An empty MTL name counts as success, so the import stops only when the OBJ file fails to
    // open, or when a named MTL file does.
    return mtl.empty() || CanOpen(mtl) ? 1 : 0;
}

void LidarObjImporterImpl::ImportEnd() {}

void LidarObjImporterImpl::ReadData()
{
    m_processer->Update();
}

int LidarObjImporterImpl::GetActors(vtkActorCollection* actors)
{
    actors->RemoveAllItems();
    // The processer has one output port per part, so the loop covers every part; a port without
    // polydata gives a mapper with no input.
    const int partCount = m_processer->GetNumberOfOutputPorts();
    for (int i = 0; i < partCount; ++i) {
        vtkNew<vtkPolyDataMapper> mapper;
        if (vtkPolyData* geometry = m_processer->GetOutput(i)) {
            mapper->SetInputData(geometry);
        }
        vtkNew<vtkTexture> texture;
        const std::string textureFile = m_processer->GetTextureFilename(i);
        bool textured = false;
        // The processer returns a name only when it lies inside the MTL folder; otherwise the name
        // is empty and no reader is tried. JPEG is tried before PNG, and each is judged by
        // CanReadFile.
        if (!textureFile.empty()) {
            vtkNew<vtkJPEGReader> jpeg;
            vtkNew<vtkPNGReader> png;
            if (jpeg->CanReadFile(textureFile.c_str()) != 0) {
                jpeg->SetFileName(textureFile.c_str());
                jpeg->Update();
                texture->SetInputConnection(jpeg->GetOutputPort(0));
                textured = true;
            } else if (png->CanReadFile(textureFile.c_str()) != 0) {
                png->SetFileName(textureFile.c_str());
                png->Update();
                texture->SetInputConnection(png->GetOutputPort(0));
                textured = true;
            } else {
                vtkErrorWithObjectMacro(
                    m_processer, "Nonexistent texture image type!? imagefile: " << textureFile);
            }
            // Interpolation is turned off for any named texture, even one that neither reader
            // accepts; such a texture is never attached, because textured stays false.
            texture->InterpolateOff();
        }

        vtkNew<vtkActor> actor;
        actor->SetMapper(mapper);
        if (textured) {
            actor->SetTexture(texture);
        }
        // A part with no material, which the processer reports as null, keeps the actor's default
        // property.
        if (const LidarOBJImportedMaterial* material = m_processer->GetMaterial(i)) {
            vtkNew<vtkProperty> property;
            property->SetDiffuseColor(material->diffuseColor[0], material->diffuseColor[1],
                                      material->diffuseColor[2]);
            property->SetSpecularColor(material->specularColor[0], material->specularColor[1],
                                       material->specularColor[2]);
            property->SetAmbientColor(material->ambientColor[0], material->ambientColor[1],
                                      material->ambientColor[2]);
            property->SetOpacity(material->opacity);
            property->SetInterpolationToPhong();
            property->LightingOn();
            // Each coefficient is the length of its colour, and the colour itself is left as
            // written. For example, Ks (0.6, 0.8, 0) gives specular 1.0 over that same colour.
            property->SetSpecular(Length(material->specularColor));
            property->SetAmbient(Length(material->ambientColor));
            property->SetDiffuse(Length(material->diffuseColor));
            actor->SetProperty(property);
        }
        actors->AddItem(actor);
    }
    return partCount;
}
