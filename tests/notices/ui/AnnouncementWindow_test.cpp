/*
 * Drives the whole notice chain, from the loopback server through CloudControlServiceManager and
 * NoticeManager into an AnnouncementWindow, and checks what the window shows and does. The cases
 * cover which notices count as current, that server text appears literally, that only a notice's
 * https address is opened, and how Ignore, Close and Clear All differ. Each case serves its reply
 * under its own test name and waits for the notice manager's update before looking up the window's
 * child widgets by object name. Links and prompts are routed through DesktopOpener and PromptSeam
 * to a recorder and a scripted answerer, so no browser or real dialog is involved.
 */
#include "notices/ui/AnnouncementWindow.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include "core/ViewerConfig.h"
#include "notices/CloudControlServiceManager.h"
#include "notices/NoticeManager.h"
#include "notices/ui/AnnouncementSubWindow.h"
#include "notices_fixture.h"
#include "widgets/DesktopOpener.h"
#include "widgets/PromptSeam.h"
#include "RecordingDesktop.h"

namespace {

// Dates are made relative to the day the test runs, in yyyy-MM-dd, so each case keeps the same
// meaning on any day.
QString Day(int fromToday)
{
    return QDate::currentDate().addDays(fromToday).toString(QStringLiteral("yyyy-MM-dd"));
}

// A notice record as the service writes it: the JSON text of the record inside a string.
QJsonValue Notice(const QJsonObject& record)
{
    // Compact JSON text of the record, wrapped as a string value, the form in which the parser
    // reads each notice.
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

// A successful reply as the parser accepts it: result code 0 with a message, and the notices under
// data.Announcement.
QByteArray Reply(const QJsonObject& announcements)
{
    const QJsonObject reply{
        {"result", QJsonObject{{"code", 0}, {"message", "ok"}}},
        {"data", QJsonObject{{"Announcement", announcements}}},
    };
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// Answers the ignore question: presses the named button, ticking "Don't ask me next time" first
// when asked to.
class IgnoreAnswerer : public PromptAnswerer {
public:
    QMessageBox::StandardButton AnswerMessage(const PromptMessage&) override
    {
        return QMessageBox::NoButton;
    }
    QString AnswerFile(const PromptFileRequest&) override { return {}; }
    // Counts every dialog, keeps the message box's text, sets the "Don't ask" box to tickDontAsk,
    // clicks the button whose text equals press, and returns the result that click left on the
    // box.
    int AnswerDialog(QDialog* dialog) override
    {
        ++asked;
        auto* box = qobject_cast<QMessageBox*>(dialog);
        // A dialog other than a message box is still counted in asked but is answered with 0 and
        // left untouched.
        if (box == nullptr) {
            return 0;
        }
        text = box->text();
        if (box->checkBox() != nullptr) {
            box->checkBox()->setChecked(tickDontAsk);
        }
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == press) {
                button->click();
            }
        }
        return box->result();
    }
    QString press = QStringLiteral("Continue");
    bool tickDontAsk = false;
    int asked = 0;
    QString text;
};

void Click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton);
}

class AnnouncementWindowTest : public quend::test::LoopbackServerSuite {
protected:
    void SetUp() override
    {
        LoopbackServerSuite::SetUp();
        QDir(m_root.path()).mkpath(QStringLiteral("data/config"));
        QDir(m_root.path()).mkpath(QStringLiteral("bin"));
        m_config = std::make_unique<ViewerConfig>(m_root.filePath(QStringLiteral("bin")),
                                                  m_root.filePath(QStringLiteral("user")));
        m_service = std::make_unique<CloudControlServiceManager>();
        m_notices = std::make_unique<NoticeManager>();
        m_window = std::make_unique<AnnouncementWindow>();
        DesktopOpener::SetHandler(&m_opener);
        PromptSeam::SetAnswerer(&m_answerer);
        // The ask-before-ignoring switch is static, so it is set here and in TearDown; otherwise a
        // case that ticks "Don't ask me next time" would silence the prompt for every later case.
        AnnouncementSubWindow::SetAskBeforeIgnoring(true);
    }

    void TearDown() override
    {
        // The seams hold pointers to this fixture's members, which are destroyed after TearDown,
        // so both pointers are cleared first.
        DesktopOpener::SetHandler(nullptr);
        PromptSeam::SetAnswerer(nullptr);
        AnnouncementSubWindow::SetAskBeforeIgnoring(true);
    }

    // Serves the reply under a case of the test's name and runs the request of the run through
    // the service, the notice manager and the centre.
    void Load(const QByteArray& reply)
    {
        // The test's name serves as the case name, so cases sharing the suite's one server never
        // read each other's bodies.
        const QString caseName =
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Server().SetBody(caseName, reply);
        AnnouncementServiceConfig config;
        config.serviceAddress = Server().Address(caseName);
        config.caCertificates = Server().CaCertificates();
        m_service->SetServiceConfig(config);
        // The spy exists before the request starts, so no update can slip past before the wait.
        QSignalSpy updates(m_notices.get(), &NoticeManager::MsgUpdateNotice);
        emit m_service->MsgInitAnnouncement();
        m_notices->LoadDisabledNotices();
        ASSERT_TRUE(updates.wait(kSignalWaitMs));
    }

    template <typename T>
    T* Find(const char* name) const
    {
        return m_window->findChild<T*>(QLatin1String(name));
    }
    QString CountText() const { return Find<QLabel>("label_notice_count")->text(); }
    int Page() const { return Find<QStackedWidget>("stackedWidget")->currentIndex(); }
    QString StateText() const { return Find<QLabel>("label_notice_state")->text(); }
    QList<AnnouncementSubWindow*> Entries() const
    {
        QList<AnnouncementSubWindow*> entries;
        // Only entries visible within the window count, so a removed entry that is hidden but
        // still a child is left out.
        for (AnnouncementSubWindow* entry : m_window->findChildren<AnnouncementSubWindow*>()) {
            if (entry->isVisibleTo(m_window.get())) {
                entries.append(entry);
            }
        }
        return entries;
    }
    QStringList Titles() const
    {
        QStringList titles;
        for (AnnouncementSubWindow* entry : Entries()) {
            QTextDocument rendered;
            // The title label holds rich text; rendering it through a QTextDocument yields what a
            // reader sees, so server markup that the label escaped comes back as its literal
            // characters.
            rendered.setHtml(
                entry->findChild<QLabel*>(QStringLiteral("label_announcement_title"))->text());
            titles.append(rendered.toPlainText());
        }
        return titles;
    }
    void SaveScreenshot(const char* name)
    {
        // A fixed size and a pass of the event loop before grab() give each screenshot the same
        // layout; the folder comes from QUEND_NOTICES_UI_TEST_OUTPUT_DIR at build time.
        m_window->resize(401, 500);
        m_window->show();
        QCoreApplication::processEvents();
        m_window->grab().save(QStringLiteral(QUEND_NOTICES_UI_TEST_OUTPUT_DIR "/") +
                              QLatin1String(name) + QStringLiteral(".png"));
    }

    QTemporaryDir m_root;
    std::unique_ptr<ViewerConfig> m_config;
    std::unique_ptr<CloudControlServiceManager> m_service;
    std::unique_ptr<NoticeManager> m_notices;
    std::unique_ptr<AnnouncementWindow> m_window;
    quend::test::RecordingDesktop m_opener;
    IgnoreAnswerer m_answerer;
};

TEST_F(AnnouncementWindowTest, ShowsOnlyTheNoticesCurrentToday)
{
    EXPECT_EQ(CountText(), QStringLiteral("All Notices: 0"));
    EXPECT_EQ(Page(), 0);
    EXPECT_EQ(StateText(), QStringLiteral("No notification"));
    QSignalSpy count(m_window.get(), &AnnouncementWindow::MsgNoticeCountChanged);

    // Only a and d count: a runs from yesterday to tomorrow, and d has no publish date but expires
    // later. b and c are dropped because a bound equal to today excludes the notice, e lacks an
    // expiration, f's expiration is not in yyyy-MM-dd, and g is no notice text.
    Load(Reply({
        {"a current", Notice({{"title", "Current"},
                              {"message", "Body"},
                              {"publish time", Day(-1)},
                              {"expiration time", Day(1)}})},
        {"b published today", Notice({{"title", "Published today"},
                                      {"publish time", Day(0)},
                                      {"expiration time", Day(5)}})},
        {"c expires today",
         Notice(
             {{"title", "Expires today"}, {"publish time", Day(-5)}, {"expiration time", Day(0)}})},
        {"d no publish date", Notice({{"title", "No publish date"}, {"expiration time", Day(3)}})},
        {"e no expiration", Notice({{"title", "No expiration"}, {"publish time", Day(-3)}})},
        {"f other date format", Notice({{"title", "Other format"},
                                        {"publish time", Day(-3)},
                                        {"expiration time", "01/01/2999"}})},
        {"g number", 42},
    }));

    EXPECT_EQ(Titles(), (QStringList{"Current", "No publish date"}));
    EXPECT_EQ(CountText(), QStringLiteral("All Notices: 2"));
    // Page 1 holds the list; page 0 is the empty state with its state text.
    EXPECT_EQ(Page(), 1);
    ASSERT_EQ(count.count(), 1);
    // One count signal after loading, carrying the number of entries shown.
    EXPECT_EQ(count.first().at(0).toInt(), 2);
    SaveScreenshot("notification_centre");

    // Detail unfolds the message and folds it again; an entry without a message has no Detail.
    AnnouncementSubWindow* current = Entries().at(0);
    auto* message = current->findChild<QLabel*>(QStringLiteral("label_message"));
    auto* detail = current->findChild<QLabel*>(QStringLiteral("label_detail"));
    EXPECT_TRUE(message->isHidden());
    Click(detail);
    EXPECT_FALSE(message->isHidden());
    EXPECT_EQ(message->text(), QStringLiteral("Body"));
    Click(detail);
    EXPECT_TRUE(message->isHidden());
    // The second entry, No publish date, has no message, so its Detail label stays hidden.
    EXPECT_TRUE(Entries().at(1)->findChild<QLabel*>(QStringLiteral("label_detail"))->isHidden());
    // The time label shows the notice's publish time.
    EXPECT_EQ(current->findChild<QLabel*>(QStringLiteral("label_announcement_time"))->text(),
              Day(-1));
}

TEST_F(AnnouncementWindowTest, NoCurrentNoticeLeavesTheStateText)
{
    QSignalSpy count(m_window.get(), &AnnouncementWindow::MsgNoticeCountChanged);
    Load(Reply(
        {{"old",
          Notice({{"title", "Old"}, {"publish time", Day(-10)}, {"expiration time", Day(-1)}})}}));
    EXPECT_EQ(CountText(), QStringLiteral("All Notices: 0"));
    EXPECT_EQ(Page(), 0);
    // An expired notice leaves the default text, while an empty Announcement object switches to
    // "No notifications available", as the next case shows.
    EXPECT_EQ(StateText(), QStringLiteral("No notification"));
    ASSERT_EQ(count.count(), 1);
    EXPECT_EQ(count.first().at(0).toInt(), 0);
}

TEST_F(AnnouncementWindowTest, AnEmptyReplySaysNoNotificationsAvailable)
{
    Load(Reply({}));
    EXPECT_EQ(StateText(), QStringLiteral("No notifications available"));
    EXPECT_EQ(Page(), 0);
    EXPECT_EQ(CountText(), QStringLiteral("All Notices: 0"));
}

TEST_F(AnnouncementWindowTest, ServerTextShowsLiterallyAndOnlyWebLinksOpen)
{
    // The title carries a link and the message an image tag, both pointing at local files; the
    // test expects both to be shown as plain characters.
    const QString fileLink = QStringLiteral("<a href=\"file:///etc/passwd\">open</a>");
    const QString image = QStringLiteral("<img src=\"file:///etc/hosts\">");
    Load(Reply({
        {"a file link in the title", Notice({{"title", fileLink},
                                             {"message", image},
                                             {"url", "https://example.test/notice?id=1&x=\"2\""},
                                             {"expiration time", Day(2)}})},
        {"b file url",
         Notice(
             {{"title", "File page"}, {"url", "file:///etc/passwd"}, {"expiration time", Day(2)}})},
        {"c script url", Notice({{"title", "Script page"},
                                 {"url", "javascript:alert(1)"},
                                 {"expiration time", Day(2)}})},
    }));
    ASSERT_EQ(Entries().size(), 3);
    EXPECT_EQ(Titles(), (QStringList{fileLink, "File page", "Script page"}));
    auto* message = Entries().at(0)->findChild<QLabel*>(QStringLiteral("label_message"));
    // Plain text format makes the label show the tag's characters instead of interpreting them.
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), image);
    Click(Entries().at(0)->findChild<QLabel*>(QStringLiteral("label_detail")));
    SaveScreenshot("notification_centre_literal_markup");

    // Each title's link, as the label would hand it on when clicked.
    for (AnnouncementSubWindow* entry : Entries()) {
        auto* title = entry->findChild<QLabel*>(QStringLiteral("label_announcement_title"));
        EXPECT_FALSE(title->openExternalLinks()) << "links go through the desktop seam only";
        // Each title emits a file link, yet the only URL opened is entry a's https page. So the
        // click opens the notice's own url field, and only when its scheme is https; the file and
        // javascript addresses of b and c open nothing.
        emit title->linkActivated(QStringLiteral("file:///etc/passwd"));
    }
    ASSERT_EQ(m_opener.urls.size(), 1u) << "only the https page opens";
    EXPECT_TRUE(m_opener.programs.empty());
    EXPECT_EQ(m_opener.urls.front().scheme(), QStringLiteral("https"));
    EXPECT_EQ(m_opener.urls.front().host(), QStringLiteral("example.test"));
}

TEST_F(AnnouncementWindowTest, IgnoreAsksThenSwitchesTheNoticeOffForGood)
{
    Load(Reply({
        {"k1", Notice({{"title", "One"}, {"expiration time", Day(2)}})},
        {"k2", Notice({{"title", "Two"}, {"expiration time", Day(2)}})},
        {"k3", Notice({{"title", "Three"}, {"expiration time", Day(2)}})},
    }));
    QSignalSpy count(m_window.get(), &AnnouncementWindow::MsgNoticeCountChanged);
    const auto ignore = [this](int index) {
        Click(Entries().at(index)->findChild<QLabel*>(QStringLiteral("label_ignore")));
        // Flushes deferred deletions so each ignore acts on the list as it stands after the
        // previous one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    m_answerer.press = QStringLiteral("Cancel");
    ignore(0);
    EXPECT_EQ(m_answerer.asked, 1);
    EXPECT_EQ(m_answerer.text,
              QStringLiteral("This notice will not be displayed afterwards, do you want to "
                             "continue?"));
    EXPECT_EQ(Entries().size(), 3) << "Cancel changes nothing";
    EXPECT_TRUE(count.isEmpty());
    EXPECT_TRUE(m_config->GetDisabledNotices().isEmpty());

    m_answerer.press = QStringLiteral("Continue");
    // Continue with the box ticked removes k1 and records it as disabled; the tick stops the
    // prompt for the rest of the run, so k2 goes without asking.
    m_answerer.tickDontAsk = true;
    ignore(0);
    EXPECT_EQ(m_answerer.asked, 2);
    EXPECT_EQ(Titles(), (QStringList{"Two", "Three"}));
    EXPECT_EQ(CountText(), QStringLiteral("All Notices: 2"));
    EXPECT_EQ(m_config->GetDisabledNotices(), QStringList{"k1"});

    ignore(0);
    EXPECT_EQ(m_answerer.asked, 2) << "not asked again in this run";
    EXPECT_EQ(m_config->GetDisabledNotices(), (QStringList{"k1", "k2"}));
    ASSERT_FALSE(count.isEmpty());
    // After k1 and k2 only k3 remains, so the last count signal carries 1.
    EXPECT_EQ(count.last().at(0).toInt(), 1);

    // The keys reach the settings file with the value 1 when it is written.
    ASSERT_EQ(m_config->Save(), 1);
    // Reading the written file back as INI shows each key under the disabled_notice group.
    QSettings file(m_config->GetFilePath(), QSettings::IniFormat);
    EXPECT_EQ(file.value(QStringLiteral("disabled_notice/k1")).toInt(), 1);
    EXPECT_EQ(file.value(QStringLiteral("disabled_notice/k2")).toInt(), 1);
}

TEST_F(AnnouncementWindowTest, CloseAndClearRemoveEntriesWithoutSwitchingThemOff)
{
    Load(Reply({
        {"k1", Notice({{"title", "One"}, {"expiration time", Day(2)}})},
        {"k2", Notice({{"title", "Two"}, {"expiration time", Day(2)}})},
        {"k3", Notice({{"title", "Three"}, {"expiration time", Day(2)}})},
    }));
    QSignalSpy count(m_window.get(), &AnnouncementWindow::MsgNoticeCountChanged);

    // Close removes only that entry and, unlike Ignore, asks nothing and adds no disabled key.
    Click(Entries().at(1)->findChild<QPushButton*>(QStringLiteral("pushButton_close")));
    EXPECT_EQ(Titles(), (QStringList{"One", "Three"}));
    EXPECT_EQ(CountText(), QStringLiteral("All Notices: 2"));

    Click(Find<QPushButton>("pushButton_clearall"));
    EXPECT_TRUE(Entries().isEmpty());
    EXPECT_EQ(CountText(), QStringLiteral("All Notices: 0"));
    EXPECT_EQ(Page(), 0);
    // Two count signals, one for Close and one for Clear All, the last carrying 0.
    ASSERT_EQ(count.count(), 2);
    EXPECT_EQ(count.last().at(0).toInt(), 0);
    EXPECT_TRUE(m_config->GetDisabledNotices().isEmpty());
    EXPECT_EQ(m_answerer.asked, 0);
}

}  // namespace
