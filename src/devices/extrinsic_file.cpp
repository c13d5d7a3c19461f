/*
 * Reads and writes the extrinsic parameter file. ParseExtrinsicXml walks the XML tokens into a
 * serial-to-pose map. ReadExtrinsicXmlFile checks the path and passes it the file's bytes.
 * FormatExtrinsicXml builds the document that WriteExtrinsicXmlFile saves. Reader and writer share
 * one table of attribute names, so the order of the attributes in the file always matches the
 * order of the pose fields.
 */
#include "devices/extrinsic_file.h"

#include <QFile>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString kRootName = QStringLiteral("Quend");
const QString kDeviceName = QStringLiteral("Device");
// Index i matches values[i] in both the reader and the writer: roll, pitch, yaw, then x, y, z.
const char* const kAttributeNames[6] = {"roll", "pitch", "yaw", "x", "y", "z"};

}  // namespace

QString ExtrinsicFileValueText(float value)
{
    // General form with six significant digits, so 0.1f becomes "0.1" and 1234567.0f becomes
    // "1.23457e+06". Reading a value back may not give the exact float that was written.
    return QString::number(static_cast<double>(value), 'g', 6);
}

ExtrinsicFileStatus ParseExtrinsicXml(const QByteArray& bytes, QMap<QString, ExtrinsicPose>& poses)
{
    QXmlStreamReader reader(bytes);
    // Kept apart from poses so that a parse that fails leaves the caller's map as it was.
    QMap<QString, ExtrinsicPose> read;
    // The name the next start tag must have: the root first, then Device for every later tag, so a
    // second root or a sibling other than Device gives WrongElement.
    QString expected = kRootName;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Invalid) {
            break;
        }
        // An empty root gives Ok with an empty map, which replaces whatever poses held.
        if (token == QXmlStreamReader::EndElement && reader.name() == kRootName) {
            poses = read;
            return ExtrinsicFileStatus::Ok;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        if (reader.name() != expected) {
            return ExtrinsicFileStatus::WrongElement;
        }
        if (expected == kRootName) {
            expected = kDeviceName;
            continue;
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        float values[6] = {};
        for (int i = 0; i < 6; ++i) {
            const QLatin1String name(kAttributeNames[i]);
            if (!attributes.hasAttribute(name)) {
                return ExtrinsicFileStatus::MissingAttribute;
            }
            bool ok = false;
            const float value = attributes.value(name).toFloat(&ok);
            // A value that is present but not a number, such as roll="abc", is stored as 0 and
            // does not fail the parse.
            values[i] = ok ? value : 0.0f;
        }
        // Reads up to the Device end tag, so the next token comes after this element. The text
        // becomes the serial unchanged, surrounding whitespace included. A child element inside
        // Device sets an error.
        const QString serial = reader.readElementText();
        if (reader.hasError()) {
            break;
        }
        // A repeated serial overwrites the earlier pose, and an empty serial is a valid key.
        read.insert(serial, {values[0], values[1], values[2], values[3], values[4], values[5]});
    }
    // Every document that is whole ends its root above; running out of tokens here means the
    // document was empty, cut short or broken.
    return ExtrinsicFileStatus::NotWellFormed;
}

ExtrinsicFileStatus ReadExtrinsicXmlFile(const QString& path, QMap<QString, ExtrinsicPose>& poses)
{
    // A case-sensitive substring test anywhere in the path, so "a.xml.bak" passes and "A.XML" is
    // refused.
    if (!path.contains(QLatin1String(".xml"))) {
        return ExtrinsicFileStatus::BadPath;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return ExtrinsicFileStatus::CannotOpen;
    }
    const QByteArray bytes = file.readAll();
    // A read error after a successful open is also reported as CannotOpen.
    if (file.error() != QFileDevice::NoError) {
        return ExtrinsicFileStatus::CannotOpen;
    }
    return ParseExtrinsicXml(bytes, poses);
}

QByteArray FormatExtrinsicXml(const QMap<QString, ExtrinsicPose>& poses)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(4);
    writer.writeStartDocument();
    writer.writeStartElement(kRootName);
    // QMap iterates in ascending key order, so equal maps always give identical bytes.
    for (auto it = poses.cbegin(); it != poses.cend(); ++it) {
        const ExtrinsicPose& p = it.value();
        const float values[6] = {p.roll, p.pitch, p.yaw, p.x, p.y, p.z};
        writer.writeStartElement(kDeviceName);
        for (int i = 0; i < 6; ++i) {
            writer.writeAttribute(QLatin1String(kAttributeNames[i]),
                                  ExtrinsicFileValueText(values[i]));
        }
        // The serial becomes the element's text, and the writer escapes the characters XML
        // reserves.
        writer.writeCharacters(it.key());
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return bytes;
}

ExtrinsicFileStatus WriteExtrinsicXmlFile(const QString& path,
                                          const QMap<QString, ExtrinsicPose>& poses)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return ExtrinsicFileStatus::CannotOpen;
    }
    const QByteArray bytes = FormatExtrinsicXml(poses);
    // A short write counts as a failure. cancelWriting discards the temporary file before anything
    // can be committed.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return ExtrinsicFileStatus::WriteFailed;
    }
    // commit also flushes and renames; if it fails, that is reported as WriteFailed as well.
    return file.commit() ? ExtrinsicFileStatus::Ok : ExtrinsicFileStatus::WriteFailed;
}
