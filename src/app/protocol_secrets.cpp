#include "app/protocol_secrets.h"

#include <QByteArray>
#include <QDebug>
#include <QSettings>

#include "core/ViewerConfig.h"
#include "protocols/v1/Aes256.h"

namespace {

// The hex text of a key of the security group decoded to exactly size bytes, or empty.
QByteArray ReadHexSetting(const QSettings& settings, const char* key, int size)
{
    const QByteArray text = settings.value(QStringLiteral("security/") + QLatin1String(key))
                                .toString()
                                .trimmed()
                                .toLatin1();
    if (text.isEmpty()) {
        return {};
    }
    static const QByteArray kHexDigits("0123456789abcdefABCDEF");
    bool valid = text.size() == 2 * size;
    for (char c : text) {
        valid = valid && kHexDigits.contains(c);
    }
    if (!valid) {
        qWarning() << "setting" << key << "ignored: expected" << 2 * size << "hex digits";
        return {};
    }
    return QByteArray::fromHex(text);
}

}  // namespace

bool ApplyProtocolSecrets(const ViewerConfig& config)
{
    if (config.GetFilePath().isEmpty()) {
        return false;
    }
    // Read straight from the file: the store keeps only the program's own keys, and writes the
    // file back without touching the ones it does not hold.
    const QSettings settings(config.GetFilePath(), QSettings::IniFormat);
    const QByteArray chaining =
        ReadHexSetting(settings, "v1_cipher_chaining_value", static_cast<int>(Aes256::kBlockSize));
    if (!chaining.isEmpty()) {
        Aes256::SetChainingValue(reinterpret_cast<const uint8_t*>(chaining.constData()),
                                 static_cast<size_t>(chaining.size()));
    }
    const QByteArray key =
        ReadHexSetting(settings, "v1_cipher_key", static_cast<int>(Aes256::kKeySize));
    if (key.isEmpty()) {
        return false;
    }
    return Aes256::SetKey(reinterpret_cast<const uint8_t*>(key.constData()),
                          static_cast<size_t>(key.size()));
}
