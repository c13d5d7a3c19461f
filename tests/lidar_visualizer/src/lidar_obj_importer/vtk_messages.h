/*
 * Collects the errors and warnings VTK raises during a test so the test can compare their texts. A
 * VtkMessages object attaches one callback to an object's error and warning events and to the
 * global output window, and keeps the window from displaying messages while it lives. Each caught
 * text is cut down by VtkMessage and stored as an error or a warning. The destructor removes every
 * observer and restores the window's display mode, so the object must be created before the code
 * under test runs.
 */
#pragma once

#include <string>
#include <vector>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkNew.h>
#include <vtkObject.h>
#include <vtkOutputWindow.h>

namespace quend::test {

// The message of a VTK error or warning text, without the source file and line that lead it
// ("ERROR: In <file>, line <n>\n<class> (<address>): <message>\n\n" or
// "Generic Warning: In <file>, line <n>\n<message>\n\n").
inline std::string VtkMessage(const std::string& text)
{
    std::string message = text;
    const size_t lineEnd = message.find('\n');
    if (message.rfind("ERROR: In ", 0) == 0 || message.rfind("Generic Warning: In ", 0) == 0 ||
        message.rfind("Warning: In ", 0) == 0) {
        // A header with no newline leaves an empty message.
        message = lineEnd == std::string::npos ? std::string() : message.substr(lineEnd + 1);
    }
    const size_t objectEnd = message.find("): ");
    // Only this class's prefix is removed; messages from other classes keep their "Class (...): "
    // lead.
    if (message.rfind("LidarObjImporterProcesser (", 0) == 0 && objectEnd != std::string::npos) {
        message = message.substr(objectEnd + 3);
    }
    while (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    return message;
}

// Catches the "ErrorEvent" and "WarningEvent" messages of one VTK object and those that reach
// VTK's output window (the generic warnings) while it lives.
class VtkMessages {
public:
    // Object observers are added only for a non-null object; the window observers are added every
    // time.
    explicit VtkMessages(vtkObject* object = nullptr) : m_object(object)
    {
        m_callback->SetClientData(this);
        m_callback->SetCallback(&VtkMessages::Catch);
        if (m_object != nullptr) {
            m_objectTags[0] = m_object->AddObserver(vtkCommand::ErrorEvent, m_callback);
            m_objectTags[1] = m_object->AddObserver(vtkCommand::WarningEvent, m_callback);
        }
        vtkOutputWindow* window = vtkOutputWindow::GetInstance();
        m_windowTags[0] = window->AddObserver(vtkCommand::ErrorEvent, m_callback);
        m_windowTags[1] = window->AddObserver(vtkCommand::WarningEvent, m_callback);
        // The current mode is saved so the destructor can restore it.
        m_displayMode = window->GetDisplayMode();
        window->SetDisplayModeToNever();
    }
    ~VtkMessages()
    {
        if (m_object != nullptr) {
            m_object->RemoveObserver(m_objectTags[0]);
            m_object->RemoveObserver(m_objectTags[1]);
        }
        vtkOutputWindow* window = vtkOutputWindow::GetInstance();
        window->RemoveObserver(m_windowTags[0]);
        window->RemoveObserver(m_windowTags[1]);
        window->SetDisplayMode(m_displayMode);
    }
    // Copying is deleted because the callback holds this object's address and each tag must be
    // removed exactly once.
    VtkMessages(const VtkMessages&) = delete;
    VtkMessages& operator=(const VtkMessages&) = delete;

    const std::vector<std::string>& Errors() const { return m_errors; }
    const std::vector<std::string>& Warnings() const { return m_warnings; }
    bool Empty() const { return m_errors.empty() && m_warnings.empty(); }
    void Clear()
    {
        m_errors.clear();
        m_warnings.clear();
    }

private:
    // A null text is stored as an empty string, and any event other than ErrorEvent is stored as a
    // warning.
    static void Catch(vtkObject*, unsigned long event, void* clientData, void* callData)
    {
        auto* self = static_cast<VtkMessages*>(clientData);
        const std::string text = callData != nullptr ? static_cast<const char*>(callData) : "";
        (event == vtkCommand::ErrorEvent ? self->m_errors : self->m_warnings)
            .push_back(VtkMessage(text));
    }

    vtkObject* m_object;
    vtkNew<vtkCallbackCommand> m_callback;
    // The tags returned by AddObserver, used to remove the observers.
    unsigned long m_objectTags[2] = {0, 0};
    unsigned long m_windowTags[2] = {0, 0};
    int m_displayMode = 0;
    std::vector<std::string> m_errors;
    std::vector<std::string> m_warnings;
};

}  // namespace quend::test
