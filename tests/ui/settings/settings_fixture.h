#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QMessageBox>

#include "ScriptedLidarProxy.h"
#include "devices/LidarProxyManager.h"
#include "ui/PromptSeam.h"

namespace quend::test {

// Answers every box with answer (Yes unless set), keeps what was asked and runs onMessage
// inside the box, where the operator's box would run its nested loop.
class SettingsAnswerer : public PromptAnswerer {
public:
    QMessageBox::StandardButton AnswerMessage(const PromptMessage& message) override
    {
        messages.push_back(message);
        if (onMessage) {
            std::function<void()> hook = onMessage;
            hook();
        }
        return answer;
    }
    QString AnswerFile(const PromptFileRequest&) override { return QString(); }
    int AnswerDialog(QDialog*) override { return 0; }

    std::vector<PromptMessage> messages;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    std::function<void()> onMessage;
};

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
    SettingsAnswerer answerer;
};

}  // namespace quend::test
