/*
 * Shared fixture for the main window tests. SetUp makes a temporary root, routes prompts to a
 * scripted answerer and desktop opens to a recorder, registers the window's managers with settings
 * under the root, and builds the core from them. Tests then construct ViewerMainwindow themselves
 * and script answers or read what was recorded.
 */
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "core/StatusBarPrinter.h"
#include "core/ViewerConfig.h"
#include "core/ViewerCore.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "files/PclSaver.h"
#include "files/PointLoader.h"
#include "files/TuvPlayer.h"
#include "widgets/DesktopOpener.h"
#include "widgets/PromptSeam.h"
#include "windows/mainwindow/ViewerMainwindow.h"
#include "RecordingDesktop.h"
#include "ScriptedAnswerer.h"
#include "TestCoreBuilder.h"

// The core, prompt answerer and desktop recorder the main window's tests share.
namespace mainwindow_test {

using quend::test::RecordingDesktop;
using quend::test::ScriptedAnswerer;
using quend::test::TestCoreBuilder;

// Settings under root and the managers every main window test reaches.
inline TestCoreBuilder& AddWindowManagers(TestCoreBuilder& builder, const QString& root)
{
    // Returns the builder so callers can chain further Add or Make calls, as the sensor-model
    // fixture does.
    return builder.Settings(root)
        .Add<StatusBarPrinter>()
        .Add<NetworkAdapterInfoManager>()
        .Add<TuvPlayer>()
        .Add<PclSaver>()
        .Add<PointLoader>();
}

class ViewerMainwindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // Installed before the core is built, so any prompt raised during construction reaches the
        // scripted answerer.
        PromptSeam::SetAnswerer(&m_answerer);
        DesktopOpener::SetHandler(&m_desktop);
        AddWindowManagers(m_builder, m_root.path());
        m_core = std::make_unique<ViewerCore>(&m_builder);
    }
    void TearDown() override
    {
        // Both seams are cleared so nothing reaches this fixture's members once they are
        // destroyed.
        DesktopOpener::SetHandler(nullptr);
        PromptSeam::SetAnswerer(nullptr);
    }

    QString Label(const ViewerMainwindow& window, const char* name) const
    {
        const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
        // The placeholder text makes a missing label show up in the assertion message.
        return label != nullptr ? label->text() : QStringLiteral("<no label>");
    }

    QString ConfigPath() const { return m_root.filePath(QStringLiteral("data/config/Config.ini")); }

    QTemporaryDir m_root;
    ScriptedAnswerer m_answerer;
    RecordingDesktop m_desktop;
    TestCoreBuilder m_builder;
    // Declared last so it is destroyed first, before the builder whose managers it was made from.
    std::unique_ptr<ViewerCore> m_core;
};

}  // namespace mainwindow_test
