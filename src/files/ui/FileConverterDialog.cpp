/*
 * Runs a file conversion from the dialog. Each chooser fills its line edit and passes the path to
 * the manager, and Start sends the type, source and target again just before StartConvert. The
 * manager's two signals then drive the progress bar and the status label. Percent reports only
 * move the bar. Only the error-code signal unlocks the controls, so it alone ends a run as far as
 * the dialog is concerned. The combo box index is both the type sent to the manager (0 for LAS, 1
 * for CSV) and the choice between the two prepared notes.
 */
#include "files/ui/FileConverterDialog.h"

#include <QFileInfo>
#include <QFont>
#include <QIcon>

#include "core/ViewerCore.h"
#include "files/FileConverterManager.h"
#include "widgets/PromptSeam.h"
#include "widgets/UiResources.h"
#include "ui_file_converter_dialog.h"

namespace {

const char kLogo[] = ":/Kyt View Resource/QUEND_PC_logo@256px.png";

// Looks the converter up among the core's tools by name. The result is null when there is no core,
// or when the tool found is not a FileConverterManager, because qobject_cast gives null on a type
// mismatch.
FileConverterManager* CoreConverter()
{
    ViewerCore* core = ViewerCore::GetInstance();
    return core != nullptr ? qobject_cast<FileConverterManager*>(
                                 core->GetTool(QStringLiteral("Vrk to las tool")))
                           : nullptr;
}

// Shows a warning with a single Yes button and no parent window, so every check in this file
// reports the same way.
void Warn(const QString& text)
{
    PromptMessage message;
    message.icon = QMessageBox::Warning;
    message.title = QStringLiteral("Warning!");
    message.text = text;
    message.buttons = QMessageBox::Yes;
    PromptSeam::Message(nullptr, message);
}

// Two names of the same existing file (links and "." resolved).
bool IsSameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so a target not yet created never
    // matches. The empty check also keeps two missing files from counting as the same file.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

}  // namespace

// Takes whatever converter the core holds at construction. If there is none, the dialog still
// opens but Start returns before anything runs.
FileConverterDialog::FileConverterDialog(QWidget* parent)
    : FileConverterDialog(CoreConverter(), parent)
{
}

FileConverterDialog::FileConverterDialog(FileConverterManager* manager, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::file_converter_dialog>()), m_manager(manager)
{
    // A name the caller already gave is kept; otherwise the dialog takes the form's name.
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("file_converter_dialog"));
    }
    // Without a manager nothing reports progress, so the bar and the status keep their initial
    // values.
    if (m_manager != nullptr) {
        connect(m_manager, &FileConverterManager::MsgConvertPercent, this,
                &FileConverterDialog::MsgConvertPercentHandle);
        connect(m_manager, &FileConverterManager::MsgConvertError, this,
                &FileConverterDialog::MsgConvertErrorHandle);
    }
    LoadUiResources();
    m_ui->setupUi(this);
    setWindowTitle(QStringLiteral("File Converter"));
    setWindowIcon(QIcon(QString::fromLatin1(kLogo)));
    m_ui->progressBar->setRange(0, 100);
    m_ui->progressBar->setValue(0);
    // The notes are set below; the first item's selection must not reach the slot before then.
    {
        const QSignalBlocker block(m_ui->comboBox_convert_type);
        m_ui->comboBox_convert_type->addItem(QStringLiteral("Vrk to Las"));
        m_ui->comboBox_convert_type->addItem(QStringLiteral("Vrk to Csv"));
        m_ui->comboBox_convert_type->setCurrentIndex(0);
    }
    // Items 2 and 3 appear in both notes. Only the LAS note adds items 4 and 5, and its last item
    // has no trailing line break.
    const QString item2 = QStringLiteral(
        "2. Please make sure .vrk file contains only static points collected by a stationary "
        "Quend Lidar to avoid motion blur. Currently the converter does not support pose "
        "estimation from IMUs.\r\n");
    const QString item3 = QStringLiteral(
        "3. You can re-record a fraction of the .vrk file from the Quend Viewer. For details, "
        "please refer to the description of the Quend Viewer Arkel User Manual.\r\n");
    m_lasNote = QStringLiteral("Note:\r\n");
    m_lasNote += QStringLiteral(
        "1. This tool converts all the points in the .vrk file into a .las file.\r\n");
    m_lasNote += item2;
    m_lasNote += item3;
    m_lasNote += QStringLiteral(
        "4. The number of points should be less than 4294967295 which is the maximum value of "
        "U32 type.\r\n");
    m_lasNote += QStringLiteral(
        "5. The .las file is in version 1.2 which uses point cloud data in Format 2.");
    m_csvNote = QStringLiteral("Note:\r\n");
    m_csvNote += QStringLiteral(
        "1. This tool converts all the points in the .vrk file into a .csv file.\r\n");
    m_csvNote += item2;
    m_csvNote += item3;
    // Index 0 is selected at this point, so the LAS note is the first one shown.
    m_ui->label_info->setText(m_lasNote);
    m_ui->label_convert_status->setText(QStringLiteral("Ready..."));
    m_ui->checkBox_help->hide();
}

FileConverterDialog::~FileConverterDialog() = default;

// Locks or unlocks the type, both choosers and Start together, so the settings already sent to the
// manager cannot change while a run is going.
void FileConverterDialog::SetRunning(bool running)
{
    m_ui->comboBox_convert_type->setEnabled(!running);
    m_ui->toolButton_source_file->setEnabled(!running);
    m_ui->toolButton_dst_file->setEnabled(!running);
    m_ui->pushButton_convert->setEnabled(!running);
}

// The target is cleared because its extension belongs to the old type. The source suits both types
// and is kept, and the status returns to Ready.
void FileConverterDialog::on_comboBox_convert_type_currentIndexChanged(int index)
{
    m_ui->label_info->setText(index == 0 ? m_lasNote : m_csvNote);
    m_ui->lineEdit_dst_file->clear();
    m_ui->label_convert_status->setText(QStringLiteral("Ready..."));
}

// Shows the note only while the box is checked. repaint redraws at once rather than waiting for
// the event loop.
void FileConverterDialog::on_checkBox_help_clicked()
{
    m_ui->label_info->setVisible(m_ui->checkBox_help->isChecked());
    repaint();
}

void FileConverterDialog::on_toolButton_source_file_clicked()
{
    const QString path =
        PromptSeam::GetOpenFileName(nullptr, tr("Open Vrk File"), QString(), QString());
    // A cancelled chooser returns an empty path, and the earlier choice stays in place.
    if (path.isEmpty()) {
        return;
    }
    // This is a substring test: "a.vrk" passes, and so does any path with ".vrk" elsewhere in it.
    if (!path.contains(QStringLiteral(".vrk"))) {
        PromptMessage message;
        message.icon = QMessageBox::Critical;
        message.title = QStringLiteral("Error!");
        message.text = QStringLiteral("Invalid file!");
        message.buttons = QMessageBox::Yes;
        PromptSeam::Message(nullptr, message);
        return;
    }
    m_ui->lineEdit_source_file->setText(path);
    if (m_manager != nullptr) {
        m_manager->SetSourceFile(path);
    }
}

// A source is required first. The filter follows the current type. The extension is appended only
// when the last four characters differ from it: "out" becomes "out.las", while "out.las" is kept
// as it is.
void FileConverterDialog::on_toolButton_dst_file_clicked()
{
    if (m_ui->lineEdit_source_file->text().isEmpty()) {
        Warn(QStringLiteral("Please select source file first!"));
        return;
    }
    const bool las = m_ui->comboBox_convert_type->currentIndex() == 0;
    QString path =
        PromptSeam::GetSaveFileName(nullptr, QStringLiteral("Choose Dst File"), QString(),
                                    las ? QStringLiteral("*.las") : QStringLiteral("*.csv"));
    if (path.isEmpty()) {
        return;
    }
    const QString extension = las ? QStringLiteral(".las") : QStringLiteral(".csv");
    if (path.right(4) != extension) {
        path += extension;
    }
    m_ui->lineEdit_dst_file->setText(path);
    if (m_manager != nullptr) {
        m_manager->SetTargetFile(path);
    }
}

// Reads the paths from the line edits, not from the manager, and sends all three settings right
// before StartConvert, so the run uses exactly what the dialog shows. The bar is reset and the
// controls are locked until an error-code signal arrives.
void FileConverterDialog::on_pushButton_convert_clicked()
{
    const QString source = m_ui->lineEdit_source_file->text();
    const QString target = m_ui->lineEdit_dst_file->text();
    if (source.isEmpty() || target.isEmpty()) {
        Warn(QStringLiteral("Please select source file and target file first!"));
        return;
    }
    // Writing the target would truncate the source before a byte of it is read.
    if (IsSameFile(source, target)) {
        Warn(QStringLiteral("The target file must not be the source file!"));
        return;
    }
    // The checks above run first, so the operator is warned even without a converter. With no
    // converter nothing starts and the controls stay enabled.
    if (m_manager == nullptr) {
        return;
    }
    m_ui->progressBar->setValue(0);
    SetRunning(true);
    m_manager->SetConvertType(m_ui->comboBox_convert_type->currentIndex());
    m_manager->SetSourceFile(source);
    m_manager->SetTargetFile(target);
    m_manager->StartConvert();
}

// Only 1 to 99 counts as progress. 0, 100 and any value outside that range reset the bar and clear
// the status, and the final text is left to the error-code handler. For example, 100 empties the
// label; if code 0 follows, the label shows the success text and the bar goes to 100.
void FileConverterDialog::MsgConvertPercentHandle(int percent)
{
    if (percent >= 1 && percent <= 99) {
        m_ui->progressBar->setValue(percent);
        m_ui->label_convert_status->setText(QStringLiteral("Converting,please wait..."));
        return;
    }
    m_ui->progressBar->setValue(0);
    m_ui->label_convert_status->clear();
}

// The code indexes the table. Code 0 is success and fills the bar; codes 1 to 6 report a failure
// or a stop and empty it. A code outside 0 to 6 changes neither bar nor text, but the controls are
// unlocked in every case.
void FileConverterDialog::MsgConvertErrorHandle(int error_code)
{
    static const char* const kTexts[] = {
        "Conversion succeed!",           "Failed to open source file!",
        "Filed to open target file!",    "Invalid source file!",
        "Source File may be destroyed!", "Too many points to convert, conveting is finished!",
        "Conversion is stopped!",
    };
    if (error_code >= 0 && error_code < static_cast<int>(sizeof kTexts / sizeof kTexts[0])) {
        m_ui->label_convert_status->setText(QString::fromLatin1(kTexts[error_code]));
        m_ui->progressBar->setValue(error_code == 0 ? 100 : 0);
    }
    SetRunning(false);
}
