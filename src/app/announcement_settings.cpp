#include "app/announcement_settings.h"

#include <QSettings>

#include "core/ViewerConfig.h"

AnnouncementServiceConfig ReadAnnouncementSettings(const ViewerConfig& config)
{
    AnnouncementServiceConfig service;
    if (config.GetFilePath().isEmpty()) {
        return service;
    }
    // Read straight from the file: the store keeps only the program's own keys, and writes the
    // file back without touching the ones it does not hold.
    const QSettings settings(config.GetFilePath(), QSettings::IniFormat);
    const auto value = [&settings](const char* key) {
        return settings.value(QStringLiteral("announcement/") + QLatin1String(key))
            .toString()
            .trimmed();
    };
    service.serviceAddress = value("service_address");
    service.appName = value("app_name");
    service.secretId = value("secret_id");
    service.signingKey = value("signing_key");
    return service;
}
