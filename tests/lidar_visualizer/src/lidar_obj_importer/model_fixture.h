#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quend::test {

// A temporary folder for model files written by a test; removed with its contents.
class ModelFolder {
public:
    ModelFolder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quend-model-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~ModelFolder()
    {
        std::error_code error;
        if (!m_path.empty()) {
            std::filesystem::remove_all(m_path, error);
        }
    }
    ModelFolder(const ModelFolder&) = delete;
    ModelFolder& operator=(const ModelFolder&) = delete;

    bool Valid() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

    // Writes bytes to a file of the folder (folders on the way are made) and returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = File(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        return path;
    }

private:
    std::string m_path;
};

}  // namespace quend::test
