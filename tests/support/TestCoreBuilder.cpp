/*
 * Builds settings under a test root, and tears down what the builder owns: owned managers are
 * deleted newest first, then every step forgets its manager.
 */
#include "TestCoreBuilder.h"

#include "core/ViewerConfig.h"

namespace quend::test {

TestCoreBuilder::~TestCoreBuilder()
{
    Release();
}

TestCoreBuilder& TestCoreBuilder::Settings(const QString& root)
{
    // For root /tmp/t this passes /tmp/t/bin and /tmp/t/user.
    return Add<ViewerConfig>(root + QStringLiteral("/bin"), root + QStringLiteral("/user"));
}

void TestCoreBuilder::Release()
{
    while (!m_owned.empty()) {
        // The deleter is moved out and its entry popped before it runs, so m_owned never lists an
        // object already deleted.
        const std::function<void()> destroy = std::move(m_owned.back().second);
        m_owned.pop_back();
        destroy();
    }
    // Steps filled by Use are cleared too, so every accessor gives null afterwards.
    m_config.built = nullptr;
    m_printer.built = nullptr;
    m_saver.built = nullptr;
    m_adapters.built = nullptr;
    m_player.built = nullptr;
    m_devices.built = nullptr;
    m_proxies.built = nullptr;
    m_live.built = nullptr;
    m_analysis.built = nullptr;
    m_firmware.built = nullptr;
    m_loader.built = nullptr;
    m_models.built = nullptr;
    m_converter.built = nullptr;
    m_notices.built = nullptr;
    m_initer.built = nullptr;
}

}  // namespace quend::test
