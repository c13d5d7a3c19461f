/*
 * Gives each main-window test a core built over a temporary directory, with a fresh config, status
 * printer, adapter list, player, recorder and point loader. It also provides recorders that stand
 * in for prompts and the desktop. SetUp installs the answerer and desktop handler, and TearDown
 * uninstalls both. Tests script replies through the recorders' public fields and inspect what the
 * recorders collected afterwards.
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
#include "core/ViewerCoreBuilder.h"
#include "devices/NetworkAdapterInfoManager.h"
#include "files/PclSaver.h"
#include "files/PointLoader.h"
#include "files/TuvPlayer.h"
#include "ui/DesktopOpener.h"
#include "ui/PromptSeam.h"
#include "ui/mainwindow/ViewerMainwindow.h"

// The core, prompt answerer and desktop recorder the main window's tests share.
namespace mainwindow_test {

class TestBuilder : public ViewerCoreBuilder {
public:
    explicit TestBuilder(const QString& root) : m_root(root) {}

    ViewerConfig* MakeViewerConfig() override
    {
        // Both config directories lie under the test's temporary root, which QTemporaryDir removes
        // with the fixture.
        config = std::make_unique<ViewerConfig>(m_root + QStringLiteral("/bin"),
                                                m_root + QStringLiteral("/user"));
        return config.get();
    }
    StatusBarPrinter* MakeStatusBarPrinter() override
    {
        printer = std::make_unique<StatusBarPrinter>();
        return printer.get();
    }
    NetworkAdapterInfoManager* MakeNetworkAdapterInfoManager() override
    {
        adapters = std::make_unique<NetworkAdapterInfoManager>();
        return adapters.get();
    }
    TuvPlayer* MakeTuvPlayer() override
    {
        player = std::make_unique<TuvPlayer>();
        return player.get();
    }
    PclSaver* MakePclSaver() override
    {
        saver = std::make_unique<PclSaver>();
        return saver.get();
    }
    PointLoader* MakePointLoader() override
    {
        loader = std::make_unique<PointLoader>();
        return loader.get();
    }

    std::unique_ptr<ViewerConfig> config;
    std::unique_ptr<StatusBarPrinter> printer;
    std::unique_ptr<NetworkAdapterInfoManager> adapters;
    std::unique_ptr<TuvPlayer> player;
    std::unique_ptr<PclSaver> saver;
    std::unique_ptr<PointLoader> loader;

private:
    QString m_root;
};

// Answers every prompt: records message boxes, runs dialogs through a test's function.
class RecordingAnswerer : public PromptAnswerer {
public:
    QMessageBox::StandardButton AnswerMessage(const PromptMessage& message) override
    {
        messages.push_back(message);
        return QMessageBox::Yes;
    }
    // The next of fileAnswers, empty (cancelled) when none is left.
    QString AnswerFile(const PromptFileRequest& request) override
    {
        fileRequests.push_back(request);
        if (fileAnswers.empty()) {
            return QString();
        }
        const QString answer = fileAnswers.front();
        fileAnswers.erase(fileAnswers.begin());
        return answer;
    }
    QColor AnswerColor(const QColor& initial) override
    {
        colorInitials.push_back(initial);
        return colorAnswer;
    }
    int AnswerDialog(QDialog* dialog) override
    {
        ++dialogs;
        dialogNames.push_back(dialog->objectName());
        // Without a test's function every dialog is rejected; the count and object name are kept
        // either way.
        return answerDialog ? answerDialog(dialog) : QDialog::Rejected;
    }

    std::vector<PromptMessage> messages;
    std::vector<PromptFileRequest> fileRequests;
    std::vector<QString> fileAnswers;
    std::vector<QColor> colorInitials;
    QColor colorAnswer;  // invalid: the chooser is cancelled
    int dialogs = 0;
    std::vector<QString> dialogNames;
    std::function<int(QDialog*)> answerDialog;
};

// Records what would have gone to the desktop; nothing starts.
class RecordingDesktop : public DesktopHandler {
public:
    bool OpenUrl(const QUrl& url) override
    {
        urls.push_back(url);
        // Both calls report answer, which is true unless a test sets it so that the desktop
        // reports failure.
        return answer;
    }
    bool StartProgram(const QString& program, const QStringList& arguments) override
    {
        programs.push_back(program);
        return answer;
    }

    bool answer = true;
    std::vector<QUrl> urls;
    std::vector<QString> programs;
};

class ViewerMainwindowTest : public ::testing::Test {
protected:
    // The answerer and handler go in before the core exists, so prompts raised while it is built
    // are answered too.
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        PromptSeam::SetAnswerer(&m_answerer);
        DesktopOpener::SetHandler(&m_desktop);
        m_core = std::make_unique<ViewerCore>(&m_builder);
    }
    void TearDown() override
    {
        DesktopOpener::SetHandler(nullptr);
        PromptSeam::SetAnswerer(nullptr);
    }

    // A missing label yields a marker text instead of a null dereference, so a test's comparison
    // fails readably.
    QString Label(const ViewerMainwindow& window, const char* name) const
    {
        const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
        return label != nullptr ? label->text() : QStringLiteral("<no label>");
    }

    // This is the config file path a test expects under the temporary root.
    QString ConfigPath() const { return m_root.filePath(QStringLiteral("data/config/Config.ini")); }

    // Declaration order matters. m_root comes before m_builder, whose initializer reads its path.
    // m_core comes last, so it is destroyed first, before the builder's objects and the recorders.
    QTemporaryDir m_root;
    RecordingAnswerer m_answerer;
    RecordingDesktop m_desktop;
    TestBuilder m_builder{m_root.path()};
    std::unique_ptr<ViewerCore> m_core;
};

}  // namespace mainwindow_test
