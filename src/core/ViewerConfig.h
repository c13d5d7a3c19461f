#pragma once

#include <vector>

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/lidar_id_colors.h"

// The program's settings: an in-memory copy of Config.ini, read once when the store is built and
// written back whole by Save. Values are kept as the file holds them (INI text) or as they were
// set; each reader applies its own default, which is why the getters report presence (1) or
// absence (-1) rather than returning a value. Nothing removes a key.
// GUI thread only, no lock. The first store built is the instance; later ones have no file.
class ViewerConfig {
public:
    // Config.ini in data/config one level above the program's folder, or, when that folder cannot
    // be written (an installed copy), in the user's configuration folder.
    ViewerConfig();
    // The same with the program's folder and the user's configuration folder given.
    ViewerConfig(const QString& programDir, const QString& userConfigDir);
    ~ViewerConfig();
    ViewerConfig(const ViewerConfig&) = delete;
    ViewerConfig& operator=(const ViewerConfig&) = delete;

    static ViewerConfig* GetInstance();

    // 1 with value set when the group holds key; -1 with value untouched otherwise.
    int GetProperty(const QString& key, QVariant& value) const;
    int GetPath(const QString& key, QVariant& value) const;
    int GetGrid(const QString& key, QVariant& value) const;
    // The keys of the disabled_notice group in key order.
    QStringList GetDisabledNotices() const;
    // May hold fewer than nine colours, or none.
    std::vector<RgbColor> GetLidarIdColors() const;

    void SetProperty(const QString& key, const QVariant& value);
    void SetPath(const QString& key, const QVariant& value);
    void SetGrid(const QString& key, const QVariant& value);
    void AddDisabledNotice(const QString& key, const QVariant& value);
    void SetLidarIdColors(const std::vector<RgbColor>& colors);

    // Reads the file into the groups; the constructor runs it when the file exists.
    void Load();
    // Writes every group and the colours into the file, which keeps the keys this store does not
    // set. 1 when written; -1 when the store has no file or the file could not be written.
    int Save();

    // Empty when the program's folder has no parent.
    QString GetFilePath() const { return m_filePath; }
    // Whether the file existed when the store was built.
    bool IsFileFound() const { return m_fileFound; }

private:
    void Init(const QString& programDir, const QString& userConfigDir);

    bool m_fileFound = false;
    QString m_filePath;
    QMap<QString, QVariant> m_property;
    QMap<QString, QVariant> m_path;
    QMap<QString, QVariant> m_grid;
    QMap<QString, QVariant> m_disabledNotice;
    std::vector<RgbColor> m_lidarIdColors;
};
