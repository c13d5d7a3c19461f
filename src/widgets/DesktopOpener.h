#pragma once

#include <QString>
#include <QStringList>

class QUrl;

// Takes what the seam would hand the desktop in place of the desktop; tests install one.
class DesktopHandler {
public:
    virtual ~DesktopHandler() = default;
    // Whether the desktop took the address.
    virtual bool OpenUrl(const QUrl& url) = 0;
    // Whether the program started.
    virtual bool StartProgram(const QString& program, const QStringList& arguments) = 0;
};

// The one way the windows hand something to the operator's desktop: web addresses to the
// browser, local documents (QUrl::fromLocalFile) to their viewer, and settings programs of the
// desktop. Without a handler the desktop's own services run; with one, nothing starts and the
// handler's answer is returned. GUI thread only.
class DesktopOpener {
public:
    // False when the desktop has nothing to open the address with.
    static bool OpenUrl(const QUrl& url);
    // Starts program detached from this process, with arguments; false when it cannot start.
    static bool StartProgram(const QString& program, const QStringList& arguments = {});

    // Null hands everything to the desktop again. The caller keeps the handler and resets the
    // seam before the handler is destroyed.
    static void SetHandler(DesktopHandler* handler);
};
