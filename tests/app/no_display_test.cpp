// The program started where it cannot open a display says so on one line and exits; Qt would
// otherwise abort and the crash handler would leave a dump in the current folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

TEST(NoDisplayStartTest, SaysSoOnOneLineAndExitsWithoutDump)
{
    struct Case {
        const char* why;
        const char* display;  // null: unset
    };
    const Case cases[] = {
        {"no DISPLAY at all", nullptr},
        {"a display no server serves", ":97"},
        {"a display name that is no display", "no-such-host-name-x:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir cwd;
        ASSERT_TRUE(cwd.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (c.display == nullptr) {
            env.remove(QStringLiteral("DISPLAY"));
        } else {
            env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(c.display));
        }
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(cwd.path());
        program.start(QStringLiteral(QUEND_VIEWER_PROGRAM), QStringList());
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(program.exitCode(), 0);
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith(QStringLiteral("quend-viewer: "))) << err.toStdString();
        EXPECT_FALSE(QDir(cwd.filePath(QStringLiteral("Crash"))).exists());
    }
}

}  // namespace
