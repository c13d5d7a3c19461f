#include "platform/crash_handler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

TEST(CrashHandler, TimestampNamesTheLocalDateAndTime)
{
    struct Case {
        const char* why;
        int64_t localSeconds;
        const char* want;
    };
    const Case cases[] = {
        {"a crash at 08:05:09 on 19 October 2020", 1603094709, "2020_10_19@08_05_09"},
        {"the epoch", 0, "1970_01_01@00_00_00"},
        {"the last second of a leap day", 1709251199, "2024_02_29@23_59_59"},
        {"the day after the 400-year leap day", 951868800, "2000_03_01@00_00_00"},
        {"a second before the epoch", -1, "1969_12_31@23_59_59"},
        {"a century that is no leap year", 4133939696, "2100_12_31@12_34_56"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        char text[kCrashTimestampSize];
        FormatCrashTimestamp(c.localSeconds, text);
        EXPECT_STREQ(text, c.want);
    }
}

// Runs crash in a child process whose current directory is folder, with the handler installed.
void CrashInFolder(const QString& folder, void (*crash)())
{
    if (chdir(QFile::encodeName(folder).constData()) != 0) {
        _exit(3);
    }
    InstallTopLevelExceptionFilter();
    crash();
    _exit(4);
}

// The one dump in folder/Crash; fails the test unless there is exactly one, named as the
// program names its dumps.
QString OnlyDump(const QString& folder)
{
    const QStringList files = QDir(folder + QStringLiteral("/Crash")).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 1) << files.join(QLatin1Char(' ')).toStdString();
    if (files.size() != 1) {
        return QString();
    }
    static const QRegularExpression name(QStringLiteral(
        R"(^Crash_Quend Viewer 0\.10\.0_\d{4}_\d{2}_\d{2}@\d{2}_\d{2}_\d{2}\.dmp$)"));
    EXPECT_TRUE(name.match(files.first()).hasMatch()) << files.first().toStdString();
    QFile dump(folder + QStringLiteral("/Crash/") + files.first());
    EXPECT_TRUE(dump.open(QIODevice::ReadOnly));
    return QString::fromUtf8(dump.readAll());
}

void RaiseSegv()
{
    raise(SIGSEGV);
}
void RaiseBus()
{
    raise(SIGBUS);
}
void RaiseFpe()
{
    raise(SIGFPE);
}
void RaiseIll()
{
    raise(SIGILL);
}
void RaiseAbrt()
{
    raise(SIGABRT);
}

TEST(CrashHandlerDeathTest, EachCrashSignalLeavesOneDumpAndKillsTheProcess)
{
    struct Case {
        int signalNumber;
        void (*crash)();
        const char* line;
    };
    const Case cases[] = {
        {SIGSEGV, RaiseSegv, "signal: 11 (SIGSEGV)"}, {SIGBUS, RaiseBus, "signal: 7 (SIGBUS)"},
        {SIGFPE, RaiseFpe, "signal: 8 (SIGFPE)"},     {SIGILL, RaiseIll, "signal: 4 (SIGILL)"},
        {SIGABRT, RaiseAbrt, "signal: 6 (SIGABRT)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        EXPECT_EXIT(CrashInFolder(folder.path(), c.crash),
                    ::testing::KilledBySignal(c.signalNumber), "");
        const QString dump = OnlyDump(folder.path());
        EXPECT_TRUE(dump.startsWith(QStringLiteral("Quend Viewer 0.10.0 crash dump\n")));
        EXPECT_TRUE(dump.contains(QLatin1String(c.line))) << dump.toStdString();
        // At least one frame follows the heading.
        const int frames = dump.indexOf(QStringLiteral("backtrace:\n"));
        ASSERT_GE(frames, 0);
        EXPECT_GT(dump.size(), frames + 11) << dump.toStdString();
    }
}

TEST(CrashHandlerDeathTest, DumpGoesToTheUserDataFolderWhenTheCurrentOneFails)
{
    QTemporaryDir work;
    QTemporaryDir dataHome;
    ASSERT_TRUE(work.isValid() && dataHome.isValid());
    // A file named Crash leaves no room for the folder.
    QFile blocker(work.filePath(QStringLiteral("Crash")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray dataHomePath = QFile::encodeName(dataHome.path());
    EXPECT_EXIT(
        {
            setenv("XDG_DATA_HOME", dataHomePath.constData(), 1);
            CrashInFolder(work.path(), RaiseSegv);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const QString dump = OnlyDump(dataHome.filePath(QStringLiteral("quend-viewer")));
    EXPECT_TRUE(dump.contains(QStringLiteral("signal: 11 (SIGSEGV)"))) << dump.toStdString();
}

[[noreturn]] void TerminateWithException()
{
    try {
        throw std::runtime_error("settings could not be parsed");
    } catch (...) {
        std::terminate();
    }
}

TEST(CrashHandlerDeathTest, TerminateNotesTheExceptionInTheAbortDump)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    EXPECT_EXIT(CrashInFolder(folder.path(), TerminateWithException),
                ::testing::KilledBySignal(SIGABRT), "");
    const QString dump = OnlyDump(folder.path());
    EXPECT_TRUE(dump.contains(QStringLiteral("signal: 6 (SIGABRT)"))) << dump.toStdString();
    EXPECT_TRUE(dump.contains(
        QStringLiteral("terminate: uncaught exception: settings could not be parsed")))
        << dump.toStdString();
}

}  // namespace
