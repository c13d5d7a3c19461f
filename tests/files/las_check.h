#pragma once

#include <vector>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

// The independent LAS reader (installed by scripts/install-deps --tests under .venv/node): every
// LAS file the tests write is read back by it.

// What the independent LAS reader found in a file.
inline QJsonObject ReadLasIndependently(const QString& path)
{
    const QString tools = QStringLiteral(QUEND_NODE_TOOLS_DIR);
    if (!QFileInfo::exists(tools + "/node_modules/@loaders.gl/las")) {
        ADD_FAILURE() << "the independent LAS reader is missing in " << tools.toStdString()
                      << ": run scripts/install-deps --tests";
        return {};
    }
    QProcess node;
    node.start(QStringLiteral("node"),
               {QStringLiteral(QUEND_LAS_READER_DIR "/las_check.mjs"), tools, path});
    if (!node.waitForFinished(60000) || node.exitCode() != 0) {
        ADD_FAILURE() << "LAS reader failed on " << path.toStdString() << ": "
                      << node.readAllStandardError().toStdString();
        return {};
    }
    return QJsonDocument::fromJson(node.readAllStandardOutput()).object();
}

inline std::vector<double> Numbers(const QJsonValue& v)
{
    std::vector<double> out;
    for (const QJsonValue& e : v.toArray()) {
        out.push_back(e.toDouble());
    }
    return out;
}
