/*
 * Looks for the manual by climbing one folder up from programDir and building the manual folder
 * path from there, and hands an existing file to the desktop. When the file is missing, it asks
 * the user and opens the downloads page. Each failure is reported through PromptSeam in a critical
 * box with a single Yes button.
 */
#include "windows/mainwindow/UserManual.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include "widgets/DesktopOpener.h"
#include "widgets/PromptSeam.h"

namespace {

void ShowCritical(const QString& title, const QString& text)
{
    PromptSeam::Message(
        nullptr, {QMessageBox::Critical, title, text, QMessageBox::Yes, QMessageBox::NoButton});
}

}  // namespace

void OpenUserManual(const QString& programDir)
{
    QDir folder(programDir);
    // cdUp fails when programDir has no parent, such as a root folder, and then nothing else is
    // tried.
    if (!folder.cdUp()) {
        ShowCritical(QStringLiteral("Error!"),
                     QStringLiteral("Program path is abnormal, please download and install Quend "
                                    "Viewer again!"));
        return;
    }
    // For a programDir of /opt/app/bin this gives /opt/app/doc/user manual/.
    const QString manualFolder = folder.absolutePath() + QStringLiteral("/doc/user manual/");
    // The folder is made even when no manual is in it, and a failure here goes unchecked.
    QDir().mkpath(manualFolder);
    const QString name = QStringLiteral(QUEND_USER_MANUAL_NAME);
    const QString manual = manualFolder + name;
    if (QFileInfo::exists(manual)) {
        if (!DesktopOpener::OpenUrl(QUrl::fromLocalFile(manual))) {
            // The box's text stands, and the path follows it, so that the user can open the
            // manual by hand where no program is set up for HTML.
            ShowCritical(QStringLiteral("Error!"), QStringLiteral("Failed to open %1!").arg(name) +
                                                       QLatin1Char('\n') +
                                                       QDir::toNativeSeparators(manual));
        }
        return;
    }
    const QMessageBox::StandardButton answer = PromptSeam::Message(
        nullptr,
        {QMessageBox::Warning, QStringLiteral("Warning!"),
         QStringLiteral("Quend Viewer User Manual doesn't exist, do you need to download?"),
         QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton});
    // Only No stops here; any other answer goes on to the downloads page.
    if (answer == QMessageBox::No) {
        return;
    }
    if (!DesktopOpener::OpenUrl(QUrl(QStringLiteral(QUEND_DOWNLOADS_URL)))) {
        ShowCritical(QStringLiteral("Error!"), QStringLiteral("Failed to open url!"));
    }
}
