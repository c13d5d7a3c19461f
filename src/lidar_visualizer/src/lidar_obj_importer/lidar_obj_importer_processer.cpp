/*
 * Parses an OBJ file and its MTL file into one vtkPolyData output per material part, as a source
 * algorithm with no inputs. RequestData opens the OBJ file and runs one Parse. Parse reads the MTL
 * materials first, then collects points, texture coordinates and normals into arrays that all
 * parts share, and files each 'p', 'l' and 'f' statement under the part of the material last named
 * by usemtl. Afterwards the parts either share the one point list, or get their own per-corner
 * copies when texture or normal numbers differ from vertex numbers. Numbers are read in the C
 * locale, and a texture name is kept only when it resolves inside the MTL file's folder.
 */
#include "lidar_obj_importer_processer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <locale.h>
#include <system_error>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkInformation.h>
#include <vtkInformationVector.h>
#include <vtkObjectFactory.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

vtkStandardNewMacro(LidarObjImporterProcesser);

namespace {

// One read holds at most kLineBufferSize - 1 characters; a longer line is read, and counted, in
// several pieces.
constexpr size_t kLineBufferSize = 4096;

// Qt sets the user's locale at start-up, and a decimal comma there must not change how the
// files' numbers read.
locale_t CLocale()
{
    // Made once on first use and shared by every later scan in this file.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

bool IsSpace(char c)
{
    // The cast keeps bytes above 127 from reaching isspace as negative values.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

const char* SkipSpace(const char* p)
{
    while (*p != '\0' && IsSpace(*p)) {
        ++p;
    }
    return p;
}

const char* SkipToSpace(const char* p)
{
    while (*p != '\0' && !IsSpace(*p)) {
        ++p;
    }
    return p;
}

// Reads one piece of a line as a text-mode read does: up to and including the line feed, at most
// kLineBufferSize - 1 characters, CR LF read as LF. False at the end of the file.
bool ReadLinePiece(FILE* file, std::string& line)
{
    line.clear();
    // The cap matches kLineBufferSize - 1. A 5000-character line comes back as a 4095-character
    // piece and then the rest, and each caller treats every piece as a line of its own.
    while (line.size() < kLineBufferSize - 1) {
        int c = std::fgetc(file);
        if (c == EOF) {
            break;
        }
        // A lone CR followed by another character is kept, and that character is pushed back to
        // begin the next read; a CR at the end of the file is kept too.
        if (c == '\r') {
            const int next = std::fgetc(file);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                std::ungetc(next, file);
            }
        }
        line.push_back(static_cast<char>(c));
        if (c == '\n') {
            break;
        }
    }
    // Only an empty piece means end of file, so a last line without a line feed is still returned.
    return !line.empty();
}

// Scans up to count numbers separated by white space, as "%f %f %f" does; returns how many
// were read.
int ScanFloats(const char* p, float* values, int count)
{
    // Stops at the first text strtof_l cannot read and leaves the later slots untouched. For "1 2
    // x" with count 3 it returns 2.
    for (int i = 0; i < count; ++i) {
        p = SkipSpace(p);
        char* end = nullptr;
        const float value = strtof_l(p, &end, CLocale());
        if (end == p) {
            return i;
        }
        values[i] = value;
        p = end;
    }
    return count;
}

// Scans an element number as "%d" does at p, without skipping white space first.
bool ScanNumber(const char* p, const char** end, long long& value)
{
    // Checking the first character stops strtoll from skipping white space itself, so " 5" is
    // refused here.
    if (!std::isdigit(static_cast<unsigned char>(*p)) && *p != '-' && *p != '+') {
        return false;
    }
    char* stop = nullptr;
    errno = 0;
    value = std::strtoll(p, &stop, 10);
    // A lone sign passes the check above but converts nothing, so it is refused here.
    if (stop == p) {
        return false;
    }
    *end = stop;
    return true;
}

// The numbers of one element of a 'p', 'l' or 'f' statement; 0 where the element has none.
struct Element {
    long long vertex = 0;
    long long texture = 0;
    long long normal = 0;
    bool hasTexture = false;
    bool hasNormal = false;
};

// Matches an element against "%d/%d/%d", "%d//%d", "%d/%d" and "%d" in turn, the first that
// matches being taken; withNormals false stops after "%d/%d" ('l'), withTexture false takes
// "%d" only ('p').
bool ScanElement(const char* p, bool withTexture, bool withNormals, Element& element)
{
    // Resetting first means a partial scan never keeps numbers from a previous element.
    element = Element();
    const char* q = nullptr;
    if (!ScanNumber(p, &q, element.vertex)) {
        return false;
    }
    if (!withTexture || *q != '/') {
        return true;
    }
    const char* r = nullptr;
    long long number = 0;
    // For "7//2" the second slash leads here, giving vertex 7 and normal 2. For "7/" the scan
    // below fails and vertex 7 alone is kept.
    if (q[1] == '/') {
        if (withNormals && ScanNumber(q + 2, &r, number)) {
            element.normal = number;
            element.hasNormal = true;
        }
        return true;
    }
    if (!ScanNumber(q + 1, &r, number)) {
        return true;
    }
    element.texture = number;
    element.hasTexture = true;
    const char* s = nullptr;
    // "7/3/2" gives all three numbers; "7/3/", or anything other than a slash and a number after
    // the 3, keeps only 7 and 3.
    if (withNormals && *r == '/' && ScanNumber(r + 1, &s, number)) {
        element.normal = number;
        element.hasNormal = true;
    }
    return true;
}

// An OBJ number refers to the count items read so far, counted from 1.
bool RefersTo(long long number, vtkIdType count)
{
    // With 10 items read, 1 to 10 pass and 0, -1 and 11 fail; callers subtract 1 to get a
    // zero-based id.
    return number >= 1 && number <= static_cast<long long>(count);
}

// Next token of p with the MTL file's delimiters; false when the line holds no more.
bool NextToken(const char*& p, std::string& token)
{
    // Only space, tab, LF and CR act as delimiters here, unlike IsSpace, so a form feed stays
    // inside a token.
    const auto isDelimiter = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (*p != '\0' && isDelimiter(*p)) {
        ++p;
    }
    if (*p == '\0') {
        return false;
    }
    const char* start = p;
    while (*p != '\0' && !isDelimiter(*p)) {
        ++p;
    }
    token.assign(start, p);
    return true;
}

// A number read from the start of a token as far as it goes; 0 when it does not begin with one.
double TokenNumber(const std::string& token)
{
    return strtod_l(token.c_str(), nullptr, CLocale());
}

void CutName(std::string& name)
{
    // Longer names are truncated rather than refused, so two long names that share the first
    // kMaxNameLength characters become equal.
    if (name.size() > LidarOBJImportedMaterial::kMaxNameLength) {
        name.resize(LidarOBJImportedMaterial::kMaxNameLength);
    }
}

// Whether a texture name written in an MTL file stays inside the folder once "..", "." and
// links are resolved. Absolute names never do.
bool TextureInsideFolder(const std::string& folder, const std::string& name)
{
    namespace fs = std::filesystem;
    // An empty name also yields false, which callers read as no texture.
    if (name.empty() || fs::path(name).is_absolute()) {
        return false;
    }
    std::error_code error;
    // weakly_canonical resolves links, "." and ".." through the parts of the path that exist and
    // normalises the rest lexically, so the folder need not exist. Any filesystem error gives
    // false.
    const fs::path root = fs::weakly_canonical(fs::absolute(fs::path(folder), error), error);
    if (error) {
        return false;
    }
    const fs::path full =
        fs::weakly_canonical(fs::absolute(fs::path(folder) / fs::path(name), error), error);
    if (error) {
        return false;
    }
    // Each non-empty component of the folder must equal the file's component at the same position.
    // With folder "/m", the name "t/a.png" resolves to "/m/t/a.png" and passes, while "../x.png"
    // resolves to "/x.png" and fails at "m".
    auto rootIt = root.begin();
    auto fullIt = full.begin();
    for (; rootIt != root.end(); ++rootIt, ++fullIt) {
        // weakly_canonical may leave an empty last component for a folder written with "/".
        if (rootIt->empty()) {
            continue;
        }
        if (fullIt == full.end() || *fullIt != *rootIt) {
            return false;
        }
    }
    // The file must have at least one component past the folder, so a name such as "." that
    // resolves to the folder itself is refused.
    return fullIt != full.end();
}

bool IsRegularFile(const std::string& path)
{
    std::error_code error;
    // The error_code overload turns a missing or unreadable path into false instead of throwing.
    return std::filesystem::is_regular_file(path, error);
}

std::unique_ptr<LidarObjPart> MakePart(vtkPoints* points, vtkFloatArray* normals)
{
    // The part shares the points and normals passed in; its texture coordinates and its cell
    // arrays are its own.
    auto part = std::make_unique<LidarObjPart>();
    part->points = points;
    part->normals = normals;
    part->textureCoordinates = vtkSmartPointer<vtkFloatArray>::New();
    part->textureCoordinates->SetNumberOfComponents(2);
    part->polygons = vtkSmartPointer<vtkCellArray>::New();
    part->polygonTextureIndices = vtkSmartPointer<vtkCellArray>::New();
    part->polygonNormalIndices = vtkSmartPointer<vtkCellArray>::New();
    part->vertices = vtkSmartPointer<vtkCellArray>::New();
    part->lines = vtkSmartPointer<vtkCellArray>::New();
    return part;
}

std::unique_ptr<LidarObjPart> MakeEmptyPart()
{
    // This is the single part the constructor adds, so index 0 refers to a part before any read.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToFloat();
    auto normals = vtkSmartPointer<vtkFloatArray>::New();
    normals->SetNumberOfComponents(3);
    return MakePart(points, normals);
}

}  // namespace

LidarObjImporterProcesser::LidarObjImporterProcesser()
{
    // A pure source with no inputs. It has one output port until a parse sets one port per part.
    SetNumberOfInputPorts(0);
    SetNumberOfOutputPorts(1);
    m_parts.push_back(MakeEmptyPart());
}

LidarObjImporterProcesser::~LidarObjImporterProcesser() = default;

void LidarObjImporterProcesser::PrintSelf(ostream& os, vtkIndent indent)
{
    Superclass::PrintSelf(os, indent);
    const auto printValue = [&](const char* label, const std::string& value) {
        os << indent << label << (value.empty() ? std::string("(none)") : value) << "\n";
    };
    printValue("FileName: ", m_fileName);
    printValue("MTLFileName: ", m_mtlFileName);
    printValue("TexturePath: ", m_texturePath);
}

void LidarObjImporterProcesser::SetFileName(const std::string& fileName)
{
    m_fileName = fileName;
    // Setting the OBJ name also resets the MTL name to that name plus ".mtl", so SetMTLFileName
    // must be called afterwards to take effect. Modified makes the next Update parse again.
    m_mtlFileName = fileName + ".mtl";
    Modified();
}

void LidarObjImporterProcesser::SetMTLFileName(const std::string& fileName)
{
    m_mtlFileName = fileName;
    Modified();
}

vtkPolyData* LidarObjImporterProcesser::GetOutput(int index)
{
    // The bound comes from the outputs, which are empty until a parse, so before a read every
    // index gives null.
    if (index < 0 || static_cast<size_t>(index) >= m_outputs.size()) {
        return nullptr;
    }
    return m_outputs[static_cast<size_t>(index)];
}

LidarOBJImportedMaterial* LidarObjImporterProcesser::GetMaterial(int index)
{
    // The bound comes from the parts instead, so index 0 finds the constructor's part before any
    // read.
    if (index < 0 || static_cast<size_t>(index) >= m_parts.size()) {
        return nullptr;
    }
    return m_parts[static_cast<size_t>(index)]->material;
}

std::string LidarObjImporterProcesser::GetTextureFilename(int index)
{
    const LidarOBJImportedMaterial* material = GetMaterial(index);
    // The name is checked again against m_texturePath as it is now, on top of the check ParseMTL
    // made when it stored the name.
    if (material == nullptr || material->textureFileName.empty() ||
        !TextureInsideFolder(m_texturePath, material->textureFileName)) {
        return std::string();
    }
    // For folder "models" and texture "t/a.png" this gives "models/t/a.png".
    return m_texturePath + "/" + material->textureFileName;
}

std::vector<std::unique_ptr<LidarOBJImportedMaterial>> LidarObjImporterProcesser::ParseMTL(
    const std::string& mtlPath, int& resultCode)
{
    std::vector<std::unique_ptr<LidarOBJImportedMaterial>> materials;
    FILE* file = std::fopen(mtlPath.c_str(), "r");
    if (file == nullptr) {
        // A missing MTL file is reported and yields no materials with resultCode -1; Run then goes
        // on with a single default material.
        vtkErrorMacro("Error reading file: " << mtlPath);
        resultCode = -1;
        return materials;
    }
    // Texture names are relative to the MTL file, never to the current folder.
    const std::filesystem::path folder = std::filesystem::path(mtlPath).parent_path();
    // For a bare "a.mtl" the parent path is empty, and the texture path becomes ".".
    m_texturePath = folder.empty() ? std::string(".") : folder.string();

    unsigned char head[3] = {0, 0, 0};
    const size_t headSize = std::fread(head, 1, sizeof(head), file);
    // A UTF-8 byte-order mark (EF BB BF) is skipped. Any other start, including a file shorter
    // than three bytes, is read again from the beginning.
    if (headSize != 3 || head[0] != 0xEF || head[1] != 0xBB || head[2] != 0xBF) {
        std::rewind(file);
    }

    // The material that later statements fill in; statements before the first named newmtl are
    // ignored.
    LidarOBJImportedMaterial* open = nullptr;
    std::string line;
    std::string keyword;
    std::string token;
    while (ReadLinePiece(file, line)) {
        const char* p = line.c_str();
        // Blank lines and lines whose first token is "#" or "//" are skipped. A "#" joined to text
        // becomes an unknown keyword and is ignored all the same.
        if (!NextToken(p, keyword) || keyword == "//" || keyword == "#") {
            continue;
        }
        if (keyword == "newmtl") {
            // A material without a name is left out.
            if (!NextToken(p, token)) {
                continue;
            }
            // Every named newmtl adds an entry, even one whose name repeats an earlier material.
            materials.push_back(std::make_unique<LidarOBJImportedMaterial>());
            open = materials.back().get();
            CutName(token);
            open->name = token;
            continue;
        }
        if (open == nullptr) {
            continue;
        }
        double* colour = nullptr;
        if (keyword == "Ka") {
            colour = open->ambientColor;
        } else if (keyword == "Kd") {
            colour = open->diffuseColor;
        } else if (keyword == "Ks") {
            colour = open->specularColor;
        }
        if (colour != nullptr) {
            double values[3];
            bool complete = true;
            for (double& value : values) {
                if (!NextToken(p, token)) {
                    complete = false;
                    break;
                }
                // TokenNumber reads every token, so "Kd 1 x 0" sets green to 0 instead of
                // rejecting the line.
                value = TokenNumber(token);
            }
            // A colour lacking one of its numbers is left as it was.
            if (complete) {
                std::copy(values, values + 3, colour);
            }
            continue;
        }
        double* scalar = nullptr;
        if (keyword == "Ns") {
            scalar = &open->shininess;
        } else if (keyword == "d") {
            scalar = &open->opacity;
        } else if (keyword == "r") {
            scalar = &open->reflection;
        } else if (keyword == "sharpness") {
            scalar = &open->sharpness;
        } else if (keyword == "Ni") {
            scalar = &open->refractionIndex;
        }
        if (scalar != nullptr) {
            // Only the first token counts; a keyword with no value leaves the field as it was.
            if (NextToken(p, token)) {
                *scalar = TokenNumber(token);
            }
            continue;
        }
        if (keyword == "map_Kd" || keyword == "map_kd") {
            if (!NextToken(p, token)) {
                continue;
            }
            CutName(token);
            const bool inside = TextureInsideFolder(m_texturePath, token);
            // A texture outside the model folder is never opened.
            open->textureFileName = inside ? token : std::string();
            // The warning covers names outside the folder as well as names that are not regular
            // files, but only names inside the folder are stored.
            if (!inside || !IsRegularFile(m_texturePath + "/" + token)) {
                vtkGenericWarningMacro(
                    "mtl file " << open->name << "requests texture file that appears not to exist: "
                                << token << "; texture path: " << m_texturePath << "\n");
            }
        }
    }
    std::fclose(file);
    // Reaching the end counts as success, however many lines were skipped.
    resultCode = 0;
    return materials;
}

// One run of the OBJ parse over an open file; fills the parser's parts and outputs.
class LidarObjImporterProcesser::Parse {
public:
    Parse(LidarObjImporterProcesser& owner, FILE* file) : m_owner(owner), m_file(file) {}

    void Run();

private:
    bool ReadLine()
    {
        if (!ReadLinePiece(m_file, m_line)) {
            return false;
        }
        ++m_lineNumber;
        return true;
    }
    void Fail() { m_allWell = false; }
    void ReadVector(const char* args, int count, vtkPoints* points, vtkFloatArray* array,
                    const char* keyword);
    void ReadElements(char kind, const char* args);
    void UseMaterial(const char* args);
    void FillShared();
    void FillUnrolled();

    LidarObjImporterProcesser& m_owner;
    FILE* m_file;
    std::string m_line;
    // Counts line pieces read, continuation lines included, for error messages.
    int m_lineNumber = 0;
    // Cleared by any error. The read loops stop on it, and Run then leaves every output without
    // geometry.
    bool m_allWell = true;
    // Set by the first usemtl, which names the initial part instead of opening a new one.
    bool m_firstMaterialUseSeen = false;
    bool m_hasTextureCoordinates = false;
    bool m_hasNormals = false;
    // Start true and turn false at the first face corner whose texture number (or normal number)
    // differs from its vertex number. Together with the has-flags they choose between FillShared
    // and FillUnrolled.
    bool m_textureIndicesAreVertexIndices = true;
    bool m_normalIndicesAreVertexIndices = true;
    vtkSmartPointer<vtkPoints> m_points;
    vtkSmartPointer<vtkFloatArray> m_normals;
    // Points into the first part's array, which is the only one that 'vt' lines fill; that part
    // owns it.
    vtkFloatArray* m_textureCoordinates = nullptr;
    LidarObjPart* m_current = nullptr;
    // Maps each usemtl name to its part, so returning to a material appends to its existing part.
    std::map<std::string, LidarObjPart*> m_partByName;
};

void LidarObjImporterProcesser::Parse::Run()
{
    LidarObjImporterProcesser& o = m_owner;
    // Clearing first lets every Update start fresh; the constructor's part is dropped here as
    // well.
    o.m_parts.clear();
    o.m_outputs.clear();
    o.m_materialMap.clear();
    o.m_materials.clear();

    int mtlResult = 0;
    o.m_materials = o.ParseMTL(o.m_mtlFileName, mtlResult);
    // When no materials were read, a default-constructed one is added so the first part always has
    // a material.
    if (o.m_materials.empty()) {
        o.m_materials.push_back(std::make_unique<LidarOBJImportedMaterial>());
    }

    m_points = vtkSmartPointer<vtkPoints>::New();
    m_points->SetDataTypeToFloat();
    m_normals = vtkSmartPointer<vtkFloatArray>::New();
    m_normals->SetNumberOfComponents(3);
    // The first part exists before any statement, so elements that come before any usemtl have a
    // part to go into.
    o.m_parts.push_back(MakePart(m_points, m_normals));
    m_current = o.m_parts.front().get();
    m_current->material = o.m_materials.front().get();
    m_textureCoordinates = m_current->textureCoordinates;
    for (const auto& material : o.m_materials) {
        // If a name repeats, the later material overwrites the earlier one in the map.
        o.m_materialMap[material->name] = material.get();
    }

    while (m_allWell && ReadLine()) {
        // The keyword is the first run of non-space characters. Keywords other than those below,
        // such as "o", "g" or "s", are ignored.
        const char* p = SkipSpace(m_line.c_str());
        const char* keywordEnd = SkipToSpace(p);
        const std::string keyword(p, keywordEnd);
        const char* args = keywordEnd;
        if (keyword == "v") {
            ReadVector(args, 3, m_points, nullptr, "v");
        } else if (keyword == "vt") {
            ReadVector(args, 2, nullptr, m_textureCoordinates, "vt");
        } else if (keyword == "vn") {
            ReadVector(args, 3, nullptr, m_normals, "vn");
            // One vn line marks normals as present, even when no face refers to them.
            m_hasNormals = true;
        } else if (keyword == "p" || keyword == "l" || keyword == "f") {
            ReadElements(keyword[0], args);
        } else if (keyword == "usemtl") {
            UseMaterial(args);
        }
    }

    // Ports and empty outputs are made for every part even after an error, so output indices still
    // line up with the parts.
    o.SetNumberOfOutputPorts(static_cast<int>(o.m_parts.size()));
    for (size_t i = 0; i < o.m_parts.size(); ++i) {
        o.m_outputs.push_back(vtkSmartPointer<vtkPolyData>::New());
    }
    if (!m_allWell) {
        return;
    }
    // The data stays shared when every face corner used its vertex number for its texture and
    // normal numbers, or those numbers are absent. For example, "f 1/1/1 2/2/2 3/3/3" stays
    // shared, while "f 1/2 2/3 3/1" is unrolled.
    const bool shared = !(m_hasTextureCoordinates && !m_textureIndicesAreVertexIndices) &&
                        !(m_hasNormals && !m_normalIndicesAreVertexIndices);
    if (shared) {
        FillShared();
    } else {
        FillUnrolled();
    }
    for (const auto& output : o.m_outputs) {
        // Squeeze trims spare capacity from each output's arrays.
        output->Squeeze();
    }
}

void LidarObjImporterProcesser::Parse::ReadVector(const char* args, int count, vtkPoints* points,
                                                  vtkFloatArray* array, const char* keyword)
{
    float values[3] = {0.0f, 0.0f, 0.0f};
    // Too few numbers stop the whole parse. Extra numbers are ignored, so "v 1 2 3 1" keeps 1 2 3.
    if (ScanFloats(args, values, count) != count) {
        vtkErrorWithObjectMacro(&m_owner,
                                "Error reading '" << keyword << "' at line " << m_lineNumber);
        Fail();
        return;
    }
    if (points != nullptr) {
        points->InsertNextPoint(values[0], values[1], values[2]);
    } else {
        // The array has count components, so only the first count values of the buffer are stored.
        array->InsertNextTypedTuple(values);
    }
}

void LidarObjImporterProcesser::Parse::ReadElements(char kind, const char* args)
{
    const bool isFace = kind == 'f';
    std::vector<vtkIdType> vertexIds;
    std::vector<vtkIdType> textureIds;
    std::vector<vtkIdType> normalIds;
    // These counts are taken before any element is read, so an element can only refer to items
    // from earlier lines.
    const vtkIdType vertexCount = m_points->GetNumberOfPoints();
    const vtkIdType textureCount = m_textureCoordinates->GetNumberOfTuples();
    const vtkIdType normalCount = m_normals->GetNumberOfTuples();

    const char* p = args;
    while (m_allWell) {
        p = SkipSpace(p);
        if (*p == '\0') {
            break;
        }
        // A continuation is a backslash that, after white space, is the last thing before the line
        // feed; the next line piece then supplies more elements.
        if (std::string(p) == "\\\n") {
            if (!ReadLine()) {
                vtkErrorWithObjectMacro(&m_owner,
                                        "Error reading continuation line at line " << m_lineNumber);
                Fail();
                break;
            }
            // The continuation line is scanned from its start; SkipSpace at the top of the loop
            // skips its indentation.
            p = m_line.c_str();
            continue;
        }
        Element element;
        // An element number must name an item read before it: 0, a relative (negative) number
        // or one beyond the list is refused like a malformed element.
        const bool valid = ScanElement(p, kind != 'p', isFace, element) &&
                           RefersTo(element.vertex, vertexCount) &&
                           (!element.hasTexture || RefersTo(element.texture, textureCount)) &&
                           (!element.hasNormal || RefersTo(element.normal, normalCount));
        if (!valid) {
            vtkErrorWithObjectMacro(&m_owner,
                                    "Error reading '" << kind << "' at line " << m_lineNumber);
            Fail();
            break;
        }
        // Ids are stored zero-based, so "f 1 2 3" becomes the cell 0 1 2.
        vertexIds.push_back(static_cast<vtkIdType>(element.vertex - 1));
        // Only faces keep texture and normal ids; the texture numbers of an 'l' statement are
        // checked and then dropped.
        if (isFace && element.hasTexture) {
            textureIds.push_back(static_cast<vtkIdType>(element.texture - 1));
            if (element.texture != element.vertex) {
                m_textureIndicesAreVertexIndices = false;
            }
        }
        if (isFace && element.hasNormal) {
            normalIds.push_back(static_cast<vtkIdType>(element.normal - 1));
            if (element.normal != element.vertex) {
                m_normalIndicesAreVertexIndices = false;
            }
        }
        p = SkipToSpace(p);
    }

    const size_t count = vertexIds.size();
    if (m_allWell) {
        // A face needs three corners, a line two and a point one. Texture and normal lists must be
        // empty or have one entry per corner, so "f 1/1 2 3" fails.
        const size_t needed = kind == 'p' ? 1 : (kind == 'l' ? 2 : 3);
        const bool textureCountFits = textureIds.empty() || textureIds.size() == count;
        const bool normalCountFits = normalIds.empty() || normalIds.size() == count;
        if (count < needed || !textureCountFits || !normalCountFits) {
            vtkErrorWithObjectMacro(&m_owner, "Error reading file near line "
                                                  << m_lineNumber << " while processing the '"
                                                  << kind << "' command");
            Fail();
        }
    }
    // Cells are added even after a failure; with m_allWell false, Run gives every output no
    // geometry.
    if (kind == 'p') {
        m_current->vertices->InsertNextCell(static_cast<vtkIdType>(count), vertexIds.data());
    } else if (kind == 'l') {
        m_current->lines->InsertNextCell(static_cast<vtkIdType>(count), vertexIds.data());
    } else {
        m_current->polygons->InsertNextCell(static_cast<vtkIdType>(count), vertexIds.data());
        // Every face adds a texture cell and a normal cell, empty when absent, so their cell ids
        // line up with the polygons that FillUnrolled reads.
        m_current->polygonTextureIndices->InsertNextCell(static_cast<vtkIdType>(textureIds.size()),
                                                         textureIds.data());
        m_current->polygonNormalIndices->InsertNextCell(static_cast<vtkIdType>(normalIds.size()),
                                                        normalIds.data());
        if (!textureIds.empty()) {
            // Faces can only set these flags; m_hasNormals may already be true from a vn line.
            m_hasTextureCoordinates = true;
        }
        if (!normalIds.empty()) {
            m_hasNormals = true;
        }
    }
}

void LidarObjImporterProcesser::Parse::UseMaterial(const char* args)
{
    LidarObjImporterProcesser& o = m_owner;
    const char* p = args;
    // Only spaces and tabs are skipped before the name, and the name runs to the end of the line,
    // so it keeps inner and trailing spaces.
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    const char* end = p;
    while (*end != '\0' && *end != '\r' && *end != '\n') {
        ++end;
    }
    const std::string name(p, end);
    if (o.m_materialMap.find(name) == o.m_materialMap.end()) {
        vtkErrorWithObjectMacro(&o, " material '" << name << "' appears in OBJ but not MTL file?");
    }
    // Looking the name up enters it, without a material when the MTL file lacks it.
    LidarOBJImportedMaterial* material = o.m_materialMap[name];
    if (!m_firstMaterialUseSeen) {
        // Statements before the first "usemtl" belong to the first material named.
        LidarObjPart* first = o.m_parts.front().get();
        first->materialName = name;
        first->material = material;
        m_partByName[name] = first;
        m_firstMaterialUseSeen = true;
    }
    // A name seen before, the first one included, returns to its own part, so all statements for
    // one material end up in one output.
    auto found = m_partByName.find(name);
    if (found == m_partByName.end()) {
        // A new part shares the global points and normals; only its cells are its own.
        o.m_parts.push_back(MakePart(m_points, m_normals));
        LidarObjPart* part = o.m_parts.back().get();
        part->materialName = name;
        part->material = material;
        found = m_partByName.emplace(name, part).first;
    }
    m_current = found->second;
}

void LidarObjImporterProcesser::Parse::FillShared()
{
    LidarObjImporterProcesser& o = m_owner;
    // Every output gets the whole global point list, including points that only other parts use.
    const vtkIdType pointCount = m_points->GetNumberOfPoints();
    for (size_t i = 0; i < o.m_parts.size(); ++i) {
        const LidarObjPart& part = *o.m_parts[i];
        vtkPolyData* output = o.m_outputs[i];
        output->SetPoints(m_points);
        // Empty cell arrays are left unset, so a part with only faces gets no verts or lines.
        if (part.vertices->GetNumberOfCells() > 0) {
            output->SetVerts(part.vertices);
        }
        if (part.lines->GetNumberOfCells() > 0) {
            output->SetLines(part.lines);
        }
        if (part.polygons->GetNumberOfCells() > 0) {
            output->SetPolys(part.polygons);
        }
        // Point data shorter than the vertex list would be read past its end by whoever walks
        // the points, so a list that does not cover every vertex stays off.
        if (m_hasTextureCoordinates && m_textureCoordinates->GetNumberOfTuples() >= pointCount) {
            // This array belongs to the first part, yet here every output uses it.
            output->GetPointData()->SetTCoords(m_textureCoordinates);
        }
        if (m_hasNormals && m_normals->GetNumberOfTuples() >= pointCount) {
            output->GetPointData()->SetNormals(m_normals);
        }
    }
}

void LidarObjImporterProcesser::Parse::FillUnrolled()
{
    LidarObjImporterProcesser& o = m_owner;
    // Each part gets fresh arrays with one point per face corner, so a vertex used by several
    // faces is copied once per face.
    for (size_t i = 0; i < o.m_parts.size(); ++i) {
        const LidarObjPart& part = *o.m_parts[i];
        auto points = vtkSmartPointer<vtkPoints>::New();
        points->SetDataTypeToFloat();
        auto textureCoordinates = vtkSmartPointer<vtkFloatArray>::New();
        textureCoordinates->SetNumberOfComponents(2);
        auto normals = vtkSmartPointer<vtkFloatArray>::New();
        normals->SetNumberOfComponents(3);
        auto polygons = vtkSmartPointer<vtkCellArray>::New();

        const vtkIdType faceCount = part.polygons->GetNumberOfCells();
        std::vector<vtkIdType> corners;
        for (vtkIdType face = 0; face < faceCount; ++face) {
            vtkIdType vertexCount = 0;
            const vtkIdType* vertexIds = nullptr;
            vtkIdType textureCount = 0;
            const vtkIdType* textureIds = nullptr;
            vtkIdType normalCount = 0;
            const vtkIdType* normalIds = nullptr;
            part.polygons->GetCellAtId(face, vertexCount, vertexIds);
            part.polygonTextureIndices->GetCellAtId(face, textureCount, textureIds);
            part.polygonNormalIndices->GetCellAtId(face, normalCount, normalIds);
            // When texture or normal data exists, a face whose list does not cover all its corners
            // is left out. This keeps the point data the same length as the points.
            if ((m_hasTextureCoordinates && textureCount != vertexCount) ||
                (m_hasNormals && normalCount != vertexCount)) {
                continue;
            }
            corners.clear();
            for (vtkIdType corner = 0; corner < vertexCount; ++corner) {
                // Corner k copies texture tuple textureIds[k] and normal tuple normalIds[k],
                // whatever its vertex number is.
                if (textureCount > 0) {
                    textureCoordinates->InsertNextTuple(
                        m_textureCoordinates->GetTuple(textureIds[corner]));
                }
                if (normalCount > 0) {
                    normals->InsertNextTuple(m_normals->GetTuple(normalIds[corner]));
                }
                // InsertNextPoint returns the new point's id, which becomes that corner's index; a
                // triangle whose first corner gets id n becomes the cell n, n+1, n+2.
                corners.push_back(points->InsertNextPoint(m_points->GetPoint(vertexIds[corner])));
            }
            polygons->InsertNextCell(vertexCount, corners.data());
        }

        vtkPolyData* output = o.m_outputs[i];
        output->SetPoints(points);
        output->SetPolys(polygons);
        // Because of the skip above, these arrays hold one tuple per new point whenever the flag
        // is set.
        if (m_hasTextureCoordinates) {
            output->GetPointData()->SetTCoords(textureCoordinates);
        }
        if (m_hasNormals) {
            output->GetPointData()->SetNormals(normals);
        }
    }
}

int LidarObjImporterProcesser::RequestData(vtkInformation*, vtkInformationVector**,
                                           vtkInformationVector*)
{
    // Returning 0 leaves the parts and outputs of any earlier read in place.
    if (m_fileName.empty()) {
        vtkErrorMacro("A FileName must be specified.");
        return 0;
    }
    FILE* file = std::fopen(m_fileName.c_str(), "r");
    if (file == nullptr) {
        vtkErrorMacro("File " << m_fileName << " not found");
        return 0;
    }
    // Errors inside Run leave the outputs without geometry but do not change this return value.
    Parse(*this, file).Run();
    std::fclose(file);
    return 1;
}
