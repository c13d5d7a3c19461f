#include "lidar_visualizer/LidarObjIniter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void Touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(LidarObjIniterTest, SixEmptyRegistriesOnePerModelType)
{
    LidarObjIniter initer(QStringLiteral("/nonexistent/bin"));
    for (int type = 0; type < 6; ++type) {
        const LidarModelRegistry* registry = initer.GetModelRegistry(type);
        ASSERT_NE(registry, nullptr) << type;
        EXPECT_EQ(registry->modelType, type);
        EXPECT_TRUE(registry->modelFiles.isEmpty()) << type;
    }
    EXPECT_EQ(initer.GetModelRegistry(-1), nullptr);
    EXPECT_EQ(initer.GetModelRegistry(6), nullptr);
}

TEST(LidarObjIniterTest, LoadModelsFindsTheObjAndMtlFilesAboveTheProgramFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath(QStringLiteral("bin/data/model")));
    ASSERT_TRUE(dir.mkpath(QStringLiteral("data/model/nested.obj")));
    const QString models = root.filePath(QStringLiteral("data/model"));
    Touch(models + QStringLiteral("/b.obj"));
    Touch(models + QStringLiteral("/b.mtl"));
    Touch(models + QStringLiteral("/a.OBJ"));
    Touch(models + QStringLiteral("/readme.txt"));
    // Beside the program, not above it.
    Touch(root.filePath(QStringLiteral("bin/data/model/wrong.obj")));

    LidarObjIniter initer(root.filePath(QStringLiteral("bin")));
    initer.LoadModels();

    EXPECT_EQ(initer.GetModelFiles(),
              (QStringList{models + QStringLiteral("/a.OBJ"), models + QStringLiteral("/b.mtl"),
                           models + QStringLiteral("/b.obj")}));
    for (int type = 0; type < 6; ++type) {
        EXPECT_TRUE(initer.GetModelRegistry(type)->modelFiles.isEmpty()) << type;
    }

    // A program folder without a parent has no model folder.
    LidarObjIniter atRoot(QStringLiteral("/"));
    atRoot.LoadModels();
    EXPECT_TRUE(atRoot.GetModelFiles().isEmpty());
}

}  // namespace
