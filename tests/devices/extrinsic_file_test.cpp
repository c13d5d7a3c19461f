/*
 * Tests the extrinsic pose file, an XML document whose Quend root holds one Device element per
 * serial. Each Device carries roll, pitch, yaw, x, y and z attributes, and its text is the serial.
 * FormatExtrinsicXml and ParseExtrinsicXml work on bytes and a QMap keyed by serial, and the file
 * functions add path checks and open errors. The tests compare the writer's output with a typed
 * document, read that document, round-trip through a temporary file, and require that every failed
 * parse leaves the caller's map as it was.
 */
#include "devices/extrinsic_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using Poses = QMap<QString, ExtrinsicPose>;

// Typed from the file layout: declaration, root, one Device per serial in ascending order with
// the six attributes in file order, values in 6-significant-digit general form.
const char kTwoSensors[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Quend>\n"
    "    <Device roll=\"0\" pitch=\"1.5\" yaw=\"12.3457\" x=\"0.001\" y=\"1e-05\" "
    "z=\"-2\">A0001</Device>\n"
    "    <Device roll=\"-90\" pitch=\"0\" yaw=\"180\" x=\"1.2\" y=\"0\" "
    "z=\"3.25\">B0002</Device>\n"
    "</Quend>\n";

Poses TwoSensors()
{
    Poses poses;
    // Inserted B first: the file orders by serial whatever the insertion order.
    poses.insert(QStringLiteral("B0002"), {-90.0f, 0.0f, 180.0f, 1.2f, 0.0f, 3.25f});
    poses.insert(QStringLiteral("A0001"), {0.0f, 1.5f, 12.3456789f, 0.001f, 0.00001f, -2.0f});
    return poses;
}

TEST(ExtrinsicFile, WriterLaysOutTheDocumentAsTyped)
{
    EXPECT_EQ(FormatExtrinsicXml(TwoSensors()).toStdString(), std::string(kTwoSensors));
}

TEST(ExtrinsicFile, ReaderTakesTheTypedDocument)
{
    Poses poses;
    ASSERT_EQ(ParseExtrinsicXml(QByteArray(kTwoSensors), poses), ExtrinsicFileStatus::Ok);
    ASSERT_EQ(poses.keys(), QStringList({"A0001", "B0002"}));
    // Writing keeps six significant digits, so a yaw written as 12.3456789f is read back as
    // 12.3457f.
    const ExtrinsicPose want{0.0f, 1.5f, 12.3457f, 0.001f, 0.00001f, -2.0f};
    EXPECT_EQ(poses.value("A0001"), want);
    EXPECT_EQ(poses.value("B0002"), (ExtrinsicPose{-90.0f, 0.0f, 180.0f, 1.2f, 0.0f, 3.25f}));
}

TEST(ExtrinsicFile, RoundTripThroughAFileKeepsRowsAndOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("poses.xml"));
    Poses many;
    // Inserting S9 down to S0 shows that key order comes from the map, not from insertion. Each
    // value, such as 0.25 * 9 = 2.25, fits in six digits, so the exact map comparison below can
    // hold.
    for (int i = 9; i >= 0; --i) {
        many.insert(QStringLiteral("S%1").arg(i), {float(i), -float(i), 0.5f, 0.25f * i, 1, 2});
    }
    ASSERT_EQ(WriteExtrinsicXmlFile(path, many), ExtrinsicFileStatus::Ok);
    Poses read;
    ASSERT_EQ(ReadExtrinsicXmlFile(path, read), ExtrinsicFileStatus::Ok);
    EXPECT_EQ(read.keys(), many.keys());
    EXPECT_EQ(read, many);
}

TEST(ExtrinsicFile, BrokenDocumentsFailAndLeaveThePosesUntouched)
{
    const char* const device =
        "<Device roll=\"1\" pitch=\"2\" yaw=\"3\" x=\"4\" y=\"5\" z=\"6\">S1</Device>";
    struct Case {
        const char* why;
        QByteArray bytes;
        ExtrinsicFileStatus want;
    };
    // Malformed XML, including an element inside a Device's text, gives NotWellFormed. Well-formed
    // XML with a wrong root or a foreign or nested element gives WrongElement.
    const Case cases[] = {
        {"empty file", QByteArray(), ExtrinsicFileStatus::NotWellFormed},
        {"declaration only", "<?xml version=\"1.0\"?>", ExtrinsicFileStatus::NotWellFormed},
        {"cut short inside the root", QByteArray("<Quend>") + device,
         ExtrinsicFileStatus::NotWellFormed},
        {"mismatched end tag", QByteArray("<Quend>") + device + "</Qend>",
         ExtrinsicFileStatus::NotWellFormed},
        {"wrong root", QByteArray("<Other>") + device + "</Other>",
         ExtrinsicFileStatus::WrongElement},
        {"foreign element in the root", QByteArray("<Quend>") + device + "<Note/></Quend>",
         ExtrinsicFileStatus::WrongElement},
        {"nested root", "<Quend><Quend/></Quend>", ExtrinsicFileStatus::WrongElement},
        {"third device without z",
         QByteArray("<Quend>") + device + device +
             "<Device roll=\"1\" pitch=\"2\" yaw=\"3\" x=\"4\" y=\"5\">S3</Device></Quend>",
         ExtrinsicFileStatus::MissingAttribute},
        {"element inside a device",
         "<Quend><Device roll=\"1\" pitch=\"2\" yaw=\"3\" x=\"4\" y=\"5\" z=\"6\">S<b/></Device>"
         "</Quend>",
         ExtrinsicFileStatus::NotWellFormed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Poses poses;
        // A marker entry: a failed parse must neither clear the map nor add to it, even after two
        // good Device elements.
        poses.insert(QStringLiteral("kept"), {});
        EXPECT_EQ(ParseExtrinsicXml(c.bytes, poses), c.want);
        EXPECT_EQ(poses.keys(), QStringList({"kept"}));
    }
}

TEST(ExtrinsicFile, ReaderDetails)
{
    Poses poses;
    // Not a number counts as 0, further attributes are ignored, the serial text is taken
    // untrimmed, and the second element of a serial wins.
    ASSERT_EQ(ParseExtrinsicXml("<Quend>"
                                "<Device roll=\"a\" pitch=\"2\" yaw=\"3\" x=\"4\" y=\"5\" z=\"6\" "
                                "extra=\"9\"> S1 </Device>"
                                "<Device roll=\"1\" pitch=\"1\" yaw=\"1\" x=\"1\" y=\"1\" "
                                "z=\"1\"> S1 </Device>"
                                "<Device roll=\"x\" pitch=\"2\" yaw=\"3\" x=\"4\" y=\"5\" "
                                "z=\"6\">S2</Device>"
                                "</Quend>",
                                poses),
              ExtrinsicFileStatus::Ok);
    EXPECT_EQ(poses.keys(), QStringList({" S1 ", "S2"}));
    EXPECT_EQ(poses.value(" S1 "), (ExtrinsicPose{1, 1, 1, 1, 1, 1}));
    // roll="x" became 0 while the other five attributes parsed, so a bad number affects only its
    // own field.
    EXPECT_EQ(poses.value("S2"), (ExtrinsicPose{0, 2, 3, 4, 5, 6}));

    Poses none;
    // An empty root is a valid document with no poses.
    EXPECT_EQ(ParseExtrinsicXml("<Quend/>", none), ExtrinsicFileStatus::Ok);
    EXPECT_TRUE(none.isEmpty());
}

TEST(ExtrinsicFile, PathsAndFileErrors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray doc("<Quend/>");
    struct Case {
        const char* why;
        const char* name;
        ExtrinsicFileStatus want;
    };
    // The name check is case-sensitive. A .bak copy of a .xml name passes, while .XML or no
    // extension gives BadPath even for an existing, valid file.
    const Case cases[] = {
        {"backup copy with .xml inside the name", "poses.xml.bak", ExtrinsicFileStatus::Ok},
        {"upper-case extension", "poses.XML", ExtrinsicFileStatus::BadPath},
        {"no extension", "poses", ExtrinsicFileStatus::BadPath},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QFile file(dir.filePath(QLatin1String(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(doc);
        file.close();
        Poses poses;
        EXPECT_EQ(ReadExtrinsicXmlFile(file.fileName(), poses), c.want);
    }
    Poses poses;
    // A missing file and a path through folders that do not exist both give CannotOpen, so the
    // writer does not create folders.
    EXPECT_EQ(ReadExtrinsicXmlFile(dir.filePath("missing.xml"), poses),
              ExtrinsicFileStatus::CannotOpen);
    EXPECT_EQ(WriteExtrinsicXmlFile(dir.filePath("no/such/folder/poses.xml"), TwoSensors()),
              ExtrinsicFileStatus::CannotOpen);
}

}  // namespace
