// The converter dialog: its texts, the choosers' rules, its refusals and the outcome of real
// conversions on the converter thread.
#include <deque>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "files/FileConverterManager.h"
#include "files/ui/FileConverterDialog.h"
#include "widgets/PromptSeam.h"
#include "ScriptedAnswerer.h"

namespace {

// One FileConverterManager and the dialog built on it. Every prompt is routed to a
// ScriptedAnswerer, which records messages and file requests and replies from fileAnswers.
class FileConverterDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The answerer is installed before the dialog is built and removed only after the dialog
        // is destroyed, so no prompt reaches a real message box at either end.
        PromptSeam::SetAnswerer(&m_answerer);
        m_dialog = std::make_unique<FileConverterDialog>(&m_manager, nullptr);
    }
    void TearDown() override
    {
        m_dialog.reset();
        PromptSeam::SetAnswerer(nullptr);
    }

    template <typename T>
    T* Child(const char* name)
    {
        // Finds a child widget by object name and records a test failure naming any child it
        // cannot find.
        T* child = m_dialog->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QString Status() { return Child<QLabel>("label_convert_status")->text(); }
    int Bar() { return Child<QProgressBar>("progressBar")->value(); }
    QString LastMessage()
    {
        // Empty when no message was shown, which the cases use to mean there was no refusal.
        return m_answerer.messages.empty() ? QString() : m_answerer.messages.back().text;
    }

    // A recorded file of one device and one empty frame: converts to a header-only target.
    QString WriteRecording(const QString& name)
    {
        // The bytes are laid out by hand. StartsAndShowsEachOutcome expects them to convert to a
        // 227-byte LAS file.
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray b("quend_tech", 10);
        b.append(6, '\0');
        b.append("\x01\x01\x00\x00", 4);
        b.append("\x67\xA7\x0E\xAC", 4);  // magic
        b.append("\x32\x00\x00\x00", 4);  // 50 ms
        b.append('\0');                   // no devices
        const char frame[24] = {29, 0, 0, 0, 0, 0, 0, 0, 53, 0, 0, 0, 0, 0, 0, 0};
        b.append(frame, 24);
        f.write(b);
        return path;
    }

    void Start(const QString& source, const QString& target)
    {
        Child<QLineEdit>("lineEdit_source_file")->setText(source);
        Child<QLineEdit>("lineEdit_dst_file")->setText(target);
        // The fields are filled directly, bypassing the choosers, and the convert click is what
        // starts or refuses the conversion.
        Child<QPushButton>("pushButton_convert")->click();
    }

    QTemporaryDir m_dir;
    quend::test::ScriptedAnswerer m_answerer;
    FileConverterManager m_manager;
    std::unique_ptr<FileConverterDialog> m_dialog;
};

// Checks the dialog's names and texts. Switching to CSV must change the note and empty the target
// field while leaving the status as it was; the test then saves a screenshot.
TEST_F(FileConverterDialogTest, BuiltWithItsTextsAndTheLasNote)
{
    EXPECT_EQ(m_dialog->objectName(), "file_converter_dialog");
    EXPECT_EQ(m_dialog->windowTitle(), "File Converter");
    QComboBox* type = Child<QComboBox>("comboBox_convert_type");
    ASSERT_EQ(type->count(), 2);
    EXPECT_EQ(type->itemText(0), "Vrk to Las");
    EXPECT_EQ(type->itemText(1), "Vrk to Csv");
    EXPECT_EQ(Status(), "Ready...");
    EXPECT_EQ(Bar(), 0);
    EXPECT_TRUE(Child<QCheckBox>("checkBox_help")->isHidden());
    const QString las = Child<QLabel>("label_info")->text();
    EXPECT_TRUE(
        las.startsWith("Note:\r\n1. This tool converts all the points in the .vrk file "
                       "into a .las file.\r\n2. Please make sure"));
    EXPECT_TRUE(
        las.endsWith("5. The .las file is in version 1.2 which uses point cloud data in "
                     "Format 2."));
    // A target is filled first so the switch to CSV can be seen to clear it.
    Child<QLineEdit>("lineEdit_dst_file")->setText("x.las");
    type->setCurrentIndex(1);
    const QString csv = Child<QLabel>("label_info")->text();
    EXPECT_TRUE(
        csv.startsWith("Note:\r\n1. This tool converts all the points in the .vrk file "
                       "into a .csv file.\r\n"));
    EXPECT_TRUE(csv.endsWith("Quend Viewer Arkel User Manual.\r\n"));
    EXPECT_TRUE(Child<QLineEdit>("lineEdit_dst_file")->text().isEmpty());
    EXPECT_EQ(Status(), "Ready...");
    m_dialog->show();
    m_dialog->grab().save(QStringLiteral(QUEND_FILES_UI_TEST_OUTPUT_DIR "/file_converter.png"));
}

// Each case scripts one file answer for one chooser, then checks what lands in the field and what
// message appears.
TEST_F(FileConverterDialogTest, ChoosersKeepTheirRules)
{
    struct Case {
        const char* why;
        int type;
        const char* button;
        QString answer;
        const char* field;
        QString wantField;
        QString wantMessage;
    };
    // A source name must contain lower-case .vrk somewhere, so data.VRK is refused and
    // my.vrk.backup is accepted. The target gets the type's extension unless it already ends with
    // it in the same case, so OUT.CSV becomes OUT.CSV.csv.
    const Case cases[] = {
        {"upper-case extension is no recorded file", 0, "toolButton_source_file", "/d/data.VRK",
         "lineEdit_source_file", "", "Invalid file!"},
        {".vrk anywhere in the name", 0, "toolButton_source_file", "/d/my.vrk.backup",
         "lineEdit_source_file", "/d/my.vrk.backup", ""},
        {"target gets its extension", 1, "toolButton_dst_file", "/d/out", "lineEdit_dst_file",
         "/d/out.csv", ""},
        {"extension compared case-sensitively", 1, "toolButton_dst_file", "/d/OUT.CSV",
         "lineEdit_dst_file", "/d/OUT.CSV.csv", ""},
        {"LAS target kept as chosen", 0, "toolButton_dst_file", "/d/a.las", "lineEdit_dst_file",
         "/d/a.las", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        m_answerer.messages.clear();
        Child<QComboBox>("comboBox_convert_type")->setCurrentIndex(c.type);
        // Target cases get a source first, because the target chooser refuses without one. Source
        // cases start empty, so a refused answer leaves the field empty.
        Child<QLineEdit>("lineEdit_source_file")
            ->setText(QString(c.button) == "toolButton_dst_file" ? "/d/s.vrk" : "");
        m_answerer.fileAnswers = {c.answer};
        Child<QToolButton>(c.button)->click();
        EXPECT_EQ(Child<QLineEdit>(c.field)->text(), c.wantField);
        EXPECT_EQ(LastMessage(), c.wantMessage);
    }
    // The last case asked for a LAS target, so the last request carries the LAS filter.
    EXPECT_EQ(m_answerer.fileRequests.back().filter, "*.las");
    // No source yet: the target chooser refuses before it asks.
    Child<QLineEdit>("lineEdit_source_file")->clear();
    // The request count taken before the click proves the refusing chooser opened no file prompt.
    const size_t asked = m_answerer.fileRequests.size();
    Child<QToolButton>("toolButton_dst_file")->click();
    EXPECT_EQ(LastMessage(), "Please select source file first!");
    EXPECT_EQ(m_answerer.fileRequests.size(), asked);
}

// Runs the cases in order through the convert button. Refusals show a message and leave the status
// and bar as they were. Started conversions lock the controls until the converter thread ends,
// then show their status and bar.
TEST_F(FileConverterDialogTest, StartsAndShowsEachOutcome)
{
    const QString source = WriteRecording("rec.vrk");
    struct Case {
        const char* why;
        int type;
        QString source;
        QString target;
        QString message;  // a refusal before anything starts
        QString status;
        int bar;
    };
    // Order matters: the 'not a recorded file' case reads typed.csv, which the CSV conversion case
    // before it writes. The 'target is the source' case spells the source path with /./, so only a
    // comparison of resolved paths catches it.
    const Case cases[] = {
        {"empty target", 0, source, "", "Please select source file and target file first!",
         "Ready...", 0},
        {"target is the source", 0, source, m_dir.path() + "/./rec.vrk",
         "The target file must not be the source file!", "Ready...", 0},
        {"converted to LAS", 0, source, m_dir.filePath("out.las"), "", "Conversion succeed!", 100},
        {"typed target, converted to CSV", 1, source, m_dir.filePath("typed.csv"), "",
         "Conversion succeed!", 100},
        {"missing source", 1, m_dir.filePath("none.vrk"), m_dir.filePath("a.csv"), "",
         "Failed to open source file!", 0},
        {"unwritable target", 1, source, m_dir.filePath("no/folder/a.csv"), "",
         "Filed to open target file!", 0},
        {"not a recorded file", 1, m_dir.filePath("typed.csv"), m_dir.filePath("b.csv"), "",
         "Invalid source file!", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        m_answerer.messages.clear();
        Child<QComboBox>("comboBox_convert_type")->setCurrentIndex(c.type);
        // Resetting the status before each case keeps one case's outcome from showing in the next.
        Child<QLabel>("label_convert_status")->setText("Ready...");
        Start(c.source, c.target);
        EXPECT_EQ(LastMessage(), c.message);
        if (c.message.isEmpty()) {
            EXPECT_FALSE(Child<QPushButton>("pushButton_convert")->isEnabled());
            EXPECT_FALSE(Child<QComboBox>("comboBox_convert_type")->isEnabled());
            // Waits up to 60 s for the convert button to come back, which marks the end of the
            // conversion.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return Child<QPushButton>("pushButton_convert")->isEnabled(); }, 60000));
        }
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(Bar(), c.bar);
        EXPECT_TRUE(Child<QToolButton>("toolButton_source_file")->isEnabled());
        EXPECT_TRUE(Child<QComboBox>("comboBox_convert_type")->isEnabled());
    }
    EXPECT_TRUE(QFile::exists(m_dir.filePath("typed.csv")));
    QFile las(m_dir.filePath("out.las"));
    ASSERT_TRUE(las.open(QIODevice::ReadOnly));
    EXPECT_EQ(las.size(), 227) << "a header without records";
}

}  // namespace
