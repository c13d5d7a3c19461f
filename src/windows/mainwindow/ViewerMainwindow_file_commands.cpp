/*
 * Opens recorded (.vrk) and CSV point files, and saves the last frame's points as CSV or LAS;
 * while devices are live, opening is refused. Each open command checks RefuseWhileLive and stops
 * the play toolbar, and some also clear both frame sources, before handing the path to
 * LoadRecordedFile or LoadCsvFile. Those loaders switch ViewerCore's play mode and remember the
 * folder in ViewerConfig. Saving first asks the source that matches the play mode to push its
 * points into the PclSaver, then checks the point count and writes the file. Folders are kept
 * under two config keys, one for opening and one for saving.
 */
#include "windows/mainwindow/ViewerMainwindow.h"

#include <QDockWidget>
#include <QFileInfo>
#include <QIcon>

#include "core/ViewerConfig.h"
#include "core/ViewerCore.h"
#include "files/PclSaver.h"
#include "files/PointLoader.h"
#include "files/TuvPlayer.h"
#include "files/ui/LoadPointFileDialog.h"
#include "files/ui/VrkManagerWindow.h"
#include "pointcloud/ComputePclModule.h"
#include "widgets/PromptSeam.h"
#include "windows/mainwindow/PclPlayToolbar.h"
#include "windows/mainwindow/ViewerMainwindow_images.h"
#include "ui_ViewerMainwindow.h"

// The main window's file commands: opening recorded and CSV point files, and saving the last
// frame's points as CSV or LAS.

using viewer_mainwindow::Image;

namespace {

// PointLoader::LoadFile's file type of CSV point files.
constexpr int kCsvFileType = 1;

// The last folder a point file was opened from; it is shared by vrk and csv opens.
const QString kKeyOpenVrkFilePath = QStringLiteral("open_vrk_file_path");
// The last save folder; it is used for CSV saves as well as LAS saves.
const QString kKeySaveLasFilePath = QStringLiteral("save_las_file_path");

// Every message box here has no parent widget.
void ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text)
{
    PromptSeam::Message(nullptr, {icon, title, text, QMessageBox::Yes, QMessageBox::NoButton});
}
}  // namespace

// Warns and returns true while the play mode is live, and callers return on true. A missing core
// counts as not live.
bool ViewerMainwindow::RefuseWhileLive()
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetPlayMode() == PclPlayMode::kLive) {
        ShowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                QStringLiteral("Please disconnet all devices first!"));
        return true;
    }
    return false;
}

// Both frame sources are cleared whatever the play mode; a missing core or module is skipped.
void ViewerMainwindow::ClearSourceFrames()
{
    ViewerCore* core = ViewerCore::GetInstance();
    if (core != nullptr && core->GetComputePclModule() != nullptr) {
        core->GetComputePclModule()->ClearFrames();
    }
    if (core != nullptr && core->GetTuvPlayer() != nullptr) {
        core->GetTuvPlayer()->ClearFrames();
    }
}

// A GetPath result of 1 counts as found; any other result gives an empty string.
QString ViewerMainwindow::StoredOpenFolder() const
{
    QVariant folder;
    ViewerConfig* config = ViewerConfig::GetInstance();
    if (config != nullptr && config->GetPath(kKeyOpenVrkFilePath, folder) == 1) {
        return folder.toString();
    }
    return QString();
}

// Stores the file's folder, not the file: "/data/a.vrk" gives "/data".
void ViewerMainwindow::RememberOpenFolder(const QString& path)
{
    if (ViewerConfig* config = ViewerConfig::GetInstance()) {
        config->SetPath(kKeyOpenVrkFilePath, QFileInfo(path).absolutePath());
    }
}

// The device tree is cleared before any check, so even a failed open leaves it empty. After a
// successful open, the vrk manager dock is shown and its flag and icon are set directly.
void ViewerMainwindow::LoadRecordedFile(const QString& path)
{
    ViewerCore* core = ViewerCore::GetInstance();
    TuvPlayer* player = core != nullptr ? core->GetTuvPlayer() : nullptr;
    if (player == nullptr) {
        return;
    }
    m_vrkManagerWindow->ClearDeviceTree();
    // -2 is reported as an open failure and -1 as a wrong file type; any other value goes on to
    // OpenFile.
    const int version = player->CheckFileVersion(path);
    if (version == -2) {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
                QStringLiteral("Open file failed!"));
        return;
    }
    if (version == -1) {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
                QStringLiteral("Invalid File Type!"));
        return;
    }
    if (!player->OpenFile(path)) {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
                QStringLiteral("Open file failed!"));
        return;
    }
    // The play tool bar indexes the file behind its modal progress dialog inside this call.
    core->SetPlayMode(PclPlayMode::kRecordedFile);
    // The folder is remembered only after the file opened and the mode switched.
    RememberOpenFolder(path);
    m_ui->dockWidget_vrk_manager->show();
    m_ui->dockWidget_vrk_manager->raise();
    m_isVrkManagerVisible = true;
    m_ui->actionVrk_manager->setIcon(QIcon(Image("ic_topbar_list_activate.png")));
}

void ViewerMainwindow::LoadCsvFile(const QString& path)
{
    ViewerCore* core = ViewerCore::GetInstance();
    PointLoader* loader = PointLoader::GetInstance();
    if (core == nullptr || loader == nullptr) {
        return;
    }
    // A negative result means refused; the error code tells "already loading" apart from other
    // errors.
    if (loader->LoadFile(path, kCsvFileType) < 0) {
        if (loader->GetErrorCode() == static_cast<int>(PointLoaderError::AlreadyLoading)) {
            ShowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                    QStringLiteral("File is already loading now!"));
        } else {
            // Any other refusal is named rather than passed over in silence.
            ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
                    LoadPointErrorText(loader->GetErrorCode()));
        }
        return;
    }
    // The play tool bar shows the loading progress behind its modal dialog inside this call.
    core->SetPlayMode(PclPlayMode::kCsvFile);
    RememberOpenFolder(path);
    // CSV mode hides both manager docks. Their visibility handlers reset the flags, and the vrk
    // icon is also set here.
    loader->UpdateView();
    m_ui->dockWidget_vrk_manager->hide();
    m_ui->dockWidget_device_manager->hide();
    m_ui->actionVrk_manager->setIcon(QIcon(Image("ic_topbar_list_nor.png")));
}

// Frames are cleared and play stopped before the extension test, so a path such as "points.csv"
// returns with the frames already gone.
void ViewerMainwindow::OpenFileByPath(const QString& path)
{
    if (RefuseWhileLive()) {
        return;
    }
    ClearSourceFrames();
    m_playToolbar->SetPlayState(false);
    // The entry point hands over recorded files only.
    if (!path.contains(QLatin1String(".vrk"))) {
        return;
    }
    LoadRecordedFile(path);
}

// Cancelling the dialog gives an empty path and returns with only play stopped.
void ViewerMainwindow::action_menu_tuv_file_handle()
{
    if (RefuseWhileLive()) {
        return;
    }
    m_playToolbar->SetPlayState(false);
    const QString path = PromptSeam::GetOpenFileName(this, QStringLiteral("Open File"),
                                                     StoredOpenFolder(), QStringLiteral("(*.vrk)"));
    if (path.isEmpty()) {
        return;
    }
    // The test is contains, not endsWith: "a.vrk.bak" passes and goes to LoadRecordedFile.
    if (!path.contains(QLatin1String(".vrk"))) {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"), QStringLiteral("Invalid File!"));
        return;
    }
    LoadRecordedFile(path);
}

// The toolbar dialog accepts both recorded and CSV files and sends each to its loader.
void ViewerMainwindow::action_toolbar_tuv_file_handle()
{
    if (RefuseWhileLive()) {
        return;
    }
    m_playToolbar->SetPlayState(false);
    const QString path = PromptSeam::GetOpenFileName(
        this, QStringLiteral("Open File"), StoredOpenFolder(), QStringLiteral("(*.vrk *.csv)"));
    if (path.isEmpty()) {
        return;
    }
    // A name with both texts counts as a recorded file.
    if (path.contains(QLatin1String(".vrk"))) {
        LoadRecordedFile(path);
    } else if (path.contains(QLatin1String(".csv"))) {
        LoadCsvFile(path);
    } else {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"), QStringLiteral("Invalid File!"));
    }
}

void ViewerMainwindow::action_menu_open_csv_handle()
{
    if (RefuseWhileLive()) {
        return;
    }
    ClearSourceFrames();
    m_playToolbar->SetPlayState(false);
    const QString path = PromptSeam::GetOpenFileName(this, QStringLiteral("Open Csv File"),
                                                     StoredOpenFolder(), QStringLiteral("(*.csv)"));
    if (path.isEmpty()) {
        return;
    }
    if (!path.contains(QLatin1String(".csv"))) {
        ShowBox(QMessageBox::Critical, QStringLiteral("Error!"), QStringLiteral("Invalid File!"));
        return;
    }
    LoadCsvFile(path);
}

void ViewerMainwindow::action_menu_open_las_handle()
{
    if (RefuseWhileLive()) {
        return;
    }
    // The point loader reads no LAS files; switching to LAS play mode would show nothing.
    ShowBox(QMessageBox::Critical, QStringLiteral("Error!"),
            QStringLiteral("Cannot load .las files, only .csv point files can be loaded!"));
}

void ViewerMainwindow::action_menu_save_as_las_handle()
{
    SavePointsAs(QStringLiteral(".las"));
}

void ViewerMainwindow::action_menu_save_as_csv_handle()
{
    SavePointsAs(QStringLiteral(".csv"));
}

// Play must be stopped first. The play mode picks the source that fills the saver: the recorded
// player's result is not checked, the live module's negative result warns, and any other mode, CSV
// included, is refused with "No points to save!".
void ViewerMainwindow::SavePointsAs(const QString& ext)
{
    if (m_playToolbar->IsPlaying()) {
        ShowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                QStringLiteral("Please stop playing first!"));
        return;
    }
    ViewerCore* core = ViewerCore::GetInstance();
    PclSaver* saver = core != nullptr ? core->GetPclSaver() : nullptr;
    // With no core the mode is kNothing, which reaches the refusing branch, so core is non-null in
    // both source branches.
    const int mode = core != nullptr ? core->GetPlayMode() : PclPlayMode::kNothing;
    const QString noPoints = QStringLiteral("No points to save!");
    if (mode == PclPlayMode::kRecordedFile && core->GetTuvPlayer() != nullptr) {
        core->GetTuvPlayer()->UpdatePointsToSaver();
    } else if (mode == PclPlayMode::kLive && core->GetComputePclModule() != nullptr) {
        if (core->GetComputePclModule()->UpdatePointsToSaver() < 0) {
            ShowBox(QMessageBox::Warning, QStringLiteral("Warning!"),
                    QStringLiteral("Invalid sample points, please update first! !"));
            return;
        }
    } else {
        ShowBox(QMessageBox::Warning, QStringLiteral("Error!"), noPoints);
        return;
    }
    // The saver was fetched before the update, but its count is read after the source filled it.
    if (saver == nullptr || saver->GetLastFramePointCount() <= 0) {
        ShowBox(QMessageBox::Warning, QStringLiteral("Error!"), noPoints);
        return;
    }
    QVariant folder;
    ViewerConfig* config = ViewerConfig::GetInstance();
    // No config, or a result other than 1, leaves the start folder empty.
    if (config == nullptr || config->GetPath(kKeySaveLasFilePath, folder) != 1) {
        folder = QString();
    }
    QString name = PromptSeam::GetSaveFileName(this, QStringLiteral("Save as"), folder.toString(),
                                               QLatin1Char('*') + ext);
    if (name.isEmpty()) {
        return;
    }
    // The extension is added when missing, and the match is case-sensitive: "scan" becomes
    // "scan.las", and "scan.LAS" becomes "scan.LAS.las".
    if (!name.endsWith(ext)) {
        name += ext;
    }
    int result = -1;
    // Any extension other than ".csv" is saved as LAS.
    if (ext == QLatin1String(".csv")) {
        saver->SetCsvFileName(name);
        result = saver->SaveLastFrameCsv();
    } else {
        saver->SetLasFileName(name);
        result = saver->SaveLastFrameLas();
    }
    if (result < 0) {
        ShowBox(QMessageBox::Warning, QStringLiteral("Error!"),
                QStringLiteral("Faild to save points!"));
        return;
    }
    // The save folder is stored only after a successful write.
    if (config != nullptr) {
        config->SetPath(kKeySaveLasFilePath, QFileInfo(name).absolutePath());
    }
    ShowBox(QMessageBox::Information, QStringLiteral("Notice!"),
            QStringLiteral("Save points successfully!"));
}
