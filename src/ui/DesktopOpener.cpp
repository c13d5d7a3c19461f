/*
 * Sends a URL to the installed UrlOpener when one is set, otherwise to QDesktopServices.
 */
#include "ui/DesktopOpener.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

UrlOpener* s_opener = nullptr;

}  // namespace

bool DesktopOpener::OpenUrl(const QUrl& url)
{
    if (s_opener != nullptr) {
        return s_opener->OpenUrl(url);
    }
    return QDesktopServices::openUrl(url);
}

void DesktopOpener::SetOpener(UrlOpener* opener)
{
    s_opener = opener;
}
