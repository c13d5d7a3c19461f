#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QMessageBox>

#include "ScriptedLidarProxy.h"
#include "devices/LidarProxyManager.h"
#include "widgets/PromptSeam.h"
#include "ScriptedAnswerer.h"

namespace quend::test {

// A proxy manager of its own (the instance the pages look proxies up in) and the answerer.
class SettingsPageTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        proxies = std::make_unique<LidarProxyManager>(nullptr);
        ASSERT_EQ(LidarProxyManager::GetInstance(), proxies.get());
        PromptSeam::SetAnswerer(&answerer);
    }

    void TearDown() override
    {
        PromptSeam::SetAnswerer(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        proxies.reset();
    }

    ScriptedLidarProxy* AddProxy(const QString& code, int deviceType, bool behindHub = false)
    {
        auto proxy = std::make_unique<ScriptedLidarProxy>(code, deviceType, behindHub);
        ScriptedLidarProxy* raw = proxy.get();
        proxies->InsertProxy(std::move(proxy));
        return raw;
    }

    std::unique_ptr<LidarProxyManager> proxies;
    // Answers every box with defaultButton and runs onMessage inside it.
    ScriptedAnswerer answerer;
};

}  // namespace quend::test
