/*
 * Builds the settings store: construction chooses the folder for Config.ini, registers the first
 * store as the shared instance and loads the file when it exists. Getters and setters touch only
 * the in-memory maps and colour list, and Load and Save move them to and from the file through
 * QSettings in INI format. The helpers above the class translate between the maps and QSettings
 * groups, escaping '/' and '%' in notice keys and storing colours as "#rrggbb" text.
 */
#include "core/ViewerConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Set by the first store's Init and cleared only by that same store's destructor.
ViewerConfig* s_instance = nullptr;

const QString kGroupProperty = QStringLiteral("Property");
const QString kGroupPath = QStringLiteral("path");
const QString kGroupGrid = QStringLiteral("grid");
const QString kGroupDisabledNotice = QStringLiteral("disabled_notice");
const QString kGroupLidarIdColor = QStringLiteral("lidar_id_color");
const QString kKeyBeforeUseNotice = QStringLiteral("before_use_notice_enable");
const QString kColorKeyPrefix = QStringLiteral("priority_");

// QSettings reads "/" in a key as a group separator and drops leading, trailing and doubled
// ones, so a notice key (chosen by the announcement service) is stored with "/" and "%" escaped.
// Keys without either character are stored as they are; QSettings escapes everything else.
QString EncodeNoticeKey(const QString& key)
{
    // Example: "a/b%c" becomes "a%2Fb%25c". Escaping '%' as well keeps a key that already holds
    // "%2F" from coming back as a slash.
    QString encoded;
    encoded.reserve(key.size());
    for (const QChar c : key) {
        if (c == QLatin1Char('%')) {
            encoded += QLatin1String("%25");
        } else if (c == QLatin1Char('/')) {
            encoded += QLatin1String("%2F");
        } else {
            encoded += c;
        }
    }
    return encoded;
}

QString DecodeNoticeKey(const QString& stored)
{
    QString key;
    key.reserve(stored.size());
    // Undoes EncodeNoticeKey with a three-character look-ahead that matches hex digits in either
    // case. For example, "x%252F" yields '%' from "%25" and then copies "2F", giving back "x%2F".
    // Other sequences such as "%41" pass through unchanged, and near the end midRef is shorter
    // than three characters, so it never matches.
    for (int i = 0; i < stored.size(); ++i) {
        const QStringRef rest = stored.midRef(i, 3);
        if (rest.compare(QLatin1String("%25"), Qt::CaseInsensitive) == 0) {
            key += QLatin1Char('%');
            i += 2;
        } else if (rest.compare(QLatin1String("%2F"), Qt::CaseInsensitive) == 0) {
            key += QLatin1Char('/');
            i += 2;
        } else {
            key += stored.at(i);
        }
    }
    return key;
}

void ReadGroup(QSettings& settings, const QString& group, QMap<QString, QVariant>& values,
               bool noticeKeys)
{
    settings.beginGroup(group);
    for (const QString& key : settings.allKeys()) {
        // Each value is inserted over whatever the map already holds under that key, so Load
        // merges into the maps rather than replacing them.
        values.insert(noticeKeys ? DecodeNoticeKey(key) : key, settings.value(key));
    }
    settings.endGroup();
}

void WriteGroup(QSettings& settings, const QString& group, const QMap<QString, QVariant>& values,
                bool noticeKeys)
{
    settings.beginGroup(group);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Writes every map entry, while keys in the file's group that the map lacks stay as they
        // are.
        settings.setValue(noticeKeys ? EncodeNoticeKey(it.key()) : it.key(), it.value());
    }
    settings.endGroup();
}

// "#rrggbb"; a pair that is no hexadecimal number counts as 0.
bool ParseColor(const QString& text, RgbColor& color)
{
    // Example: "#1a2b3c" gives r 26, g 43 and b 60. "#zz2b3c" still returns true, with r 0.
    // "#1a2b3" returns false and leaves color untouched.
    if (text.size() != 7 || !text.startsWith(QLatin1Char('#'))) {
        return false;
    }
    color.r = static_cast<uint8_t>(text.midRef(1, 2).toUInt(nullptr, 16));
    color.g = static_cast<uint8_t>(text.midRef(3, 2).toUInt(nullptr, 16));
    color.b = static_cast<uint8_t>(text.midRef(5, 2).toUInt(nullptr, 16));
    return true;
}

QString FormatColor(const RgbColor& color)
{
    // Each component is padded to two lowercase hex digits, so r 5 becomes "05" and the text
    // always has the seven characters ParseColor requires.
    return QStringLiteral("#%1%2%3")
        .arg(color.r, 2, 16, QLatin1Char('0'))
        .arg(color.g, 2, 16, QLatin1Char('0'))
        .arg(color.b, 2, 16, QLatin1Char('0'));
}

bool IsWritableFolder(const QString& folder)
{
    // mkpath creates a missing folder and also succeeds when the folder exists. The folder counts
    // only if it then reports itself writable.
    return QDir().mkpath(folder) && QFileInfo(folder).isWritable();
}

int GetValue(const QMap<QString, QVariant>& values, const QString& key, QVariant& value)
{
    const auto it = values.constFind(key);
    if (it == values.cend()) {
        return -1;
    }
    // value is assigned only on a hit.
    value = it.value();
    return 1;
}

}  // namespace

ViewerConfig::ViewerConfig()
{
    // A later store skips Init, so its file path stays empty: Load does nothing and Save returns
    // -1.
    if (s_instance != nullptr) {
        return;
    }
    Init(QCoreApplication::applicationDirPath(),
         QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

ViewerConfig::ViewerConfig(const QString& programDir, const QString& userConfigDir)
{
    if (s_instance != nullptr) {
        return;
    }
    Init(programDir, userConfigDir);
}

ViewerConfig::~ViewerConfig()
{
    // Deleting a later store therefore never unregisters the first.
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

ViewerConfig* ViewerConfig::GetInstance()
{
    return s_instance;
}

void ViewerConfig::Init(const QString& programDir, const QString& userConfigDir)
{
    // Registered before any check, so a store whose path ends up empty is still the instance.
    s_instance = this;
    QDir base(programDir);
    // cdUp fails when there is no parent or the parent does not exist, and m_filePath then stays
    // empty.
    if (programDir.isEmpty() || !base.cdUp()) {
        return;
    }
    // Example: programDir "/opt/app/bin" gives "/opt/app/data/config". The user folder is used
    // only when this one cannot be created or written and the user folder is non-empty and can be
    // created; otherwise this folder is kept.
    QString folder = base.absolutePath() + QStringLiteral("/data/config");
    if (!IsWritableFolder(folder) && !userConfigDir.isEmpty() && QDir().mkpath(userConfigDir)) {
        folder = userConfigDir;
    }
    m_filePath = QDir(folder).absoluteFilePath(QStringLiteral("Config.ini"));
    // Recorded here, so a file that a later Save creates does not change IsFileFound.
    m_fileFound = QFileInfo::exists(m_filePath);
    if (m_fileFound) {
        Load();
    }
}

int ViewerConfig::GetProperty(const QString& key, QVariant& value) const
{
    return GetValue(m_property, key, value);
}

int ViewerConfig::GetPath(const QString& key, QVariant& value) const
{
    return GetValue(m_path, key, value);
}

int ViewerConfig::GetGrid(const QString& key, QVariant& value) const
{
    return GetValue(m_grid, key, value);
}

QStringList ViewerConfig::GetDisabledNotices() const
{
    return m_disabledNotice.keys();
}

std::vector<RgbColor> ViewerConfig::GetLidarIdColors() const
{
    return m_lidarIdColors;
}

void ViewerConfig::SetProperty(const QString& key, const QVariant& value)
{
    m_property.insert(key, value);
}

void ViewerConfig::SetPath(const QString& key, const QVariant& value)
{
    m_path.insert(key, value);
}

void ViewerConfig::SetGrid(const QString& key, const QVariant& value)
{
    m_grid.insert(key, value);
}

void ViewerConfig::AddDisabledNotice(const QString& key, const QVariant& value)
{
    m_disabledNotice.insert(key, value);
}

void ViewerConfig::SetLidarIdColors(const std::vector<RgbColor>& colors)
{
    m_lidarIdColors = colors;
}

void ViewerConfig::Load()
{
    if (m_filePath.isEmpty()) {
        return;
    }
    QSettings settings(m_filePath, QSettings::IniFormat);
    const QStringList groups = settings.childGroups();
    // Of this group, only before_use_notice_enable is read, so Save later writes back only that
    // key plus keys set since.
    if (groups.contains(kGroupProperty)) {
        // Only this key of the group belongs to the program; the others stay in the file as
        // they are.
        settings.beginGroup(kGroupProperty);
        if (settings.contains(kKeyBeforeUseNotice)) {
            m_property.insert(kKeyBeforeUseNotice, settings.value(kKeyBeforeUseNotice));
        }
        settings.endGroup();
    }
    if (groups.contains(kGroupPath)) {
        ReadGroup(settings, kGroupPath, m_path, false);
    }
    if (groups.contains(kGroupGrid)) {
        ReadGroup(settings, kGroupGrid, m_grid, false);
    }
    if (groups.contains(kGroupDisabledNotice)) {
        ReadGroup(settings, kGroupDisabledNotice, m_disabledNotice, true);
    }
    if (groups.contains(kGroupLidarIdColor)) {
        // The list ends at the first missing or malformed priority; the options dialog fills
        // the rest with defaults.
        m_lidarIdColors.clear();
        settings.beginGroup(kGroupLidarIdColor);
        // Keys are probed from priority_0 upward. If priority_0, priority_1 and priority_3 are
        // present, the list gets two colours and priority_3 is never read.
        for (int i = 0;; ++i) {
            const QString key = kColorKeyPrefix + QString::number(i);
            RgbColor color;
            if (!settings.contains(key) || !ParseColor(settings.value(key).toString(), color)) {
                break;
            }
            m_lidarIdColors.push_back(color);
        }
        settings.endGroup();
    }
}

int ViewerConfig::Save()
{
    if (m_filePath.isEmpty()) {
        return -1;
    }
    QSettings settings(m_filePath, QSettings::IniFormat);
    // A file that could not be parsed leaves the status at FormatError, after which QSettings
    // records no write error, so writability is checked up front as well.
    if (!settings.isWritable()) {
        return -1;
    }
    WriteGroup(settings, kGroupProperty, m_property, false);
    WriteGroup(settings, kGroupPath, m_path, false);
    WriteGroup(settings, kGroupGrid, m_grid, false);
    WriteGroup(settings, kGroupDisabledNotice, m_disabledNotice, true);
    settings.beginGroup(kGroupLidarIdColor);
    // Written as priority_0 up to the list's size minus one; priority keys past that stay in the
    // file as they were.
    for (size_t i = 0; i < m_lidarIdColors.size(); ++i) {
        settings.setValue(kColorKeyPrefix + QString::number(i), FormatColor(m_lidarIdColors[i]));
    }
    settings.endGroup();
    settings.sync();
    if (settings.status() == QSettings::AccessError) {
        return -1;
    }
    // QSettings writes nothing when nothing was set; the first save still creates the file.
    if (!QFileInfo::exists(m_filePath)) {
        // Opening with WriteOnly creates the file empty; QFile closes it on leaving scope.
        QFile file(m_filePath);
        if (!file.open(QIODevice::WriteOnly)) {
            return -1;
        }
    }
    return 1;
}
