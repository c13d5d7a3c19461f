/*
 * Sends addresses and program starts to the installed handler when there is one, otherwise to
 * QDesktopServices and QProcess::startDetached.
 */
#include "widgets/DesktopOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace {

DesktopHandler* s_handler = nullptr;

}  // namespace

bool DesktopOpener::OpenUrl(const QUrl& url)
{
    if (s_handler != nullptr) {
        return s_handler->OpenUrl(url);
    }
    return QDesktopServices::openUrl(url);
}

bool DesktopOpener::StartProgram(const QString& program, const QStringList& arguments)
{
    if (s_handler != nullptr) {
        return s_handler->StartProgram(program, arguments);
    }
    return QProcess::startDetached(program, arguments);
}

void DesktopOpener::SetHandler(DesktopHandler* handler)
{
    // Only the pointer is kept; nothing is owned or deleted here.
    s_handler = handler;
}
