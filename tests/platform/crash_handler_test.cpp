#include "platform/crash_handler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QObject>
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

// Takes every file descriptor but one, so that a file can still be opened but no pipe beside
// it: descriptors 0 to 63 are taken and the limit set to 65. Ends the process when it cannot.
void LeaveOneDescriptor()
{
    int fd = -1;
    do {
        fd = open("/dev/null", O_RDONLY);
    } while (fd >= 0 && fd < 63);
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = 65;
    if (fd != 63 || setrlimit(RLIMIT_NOFILE, &files) != 0) {
        _exit(5);
    }
}

// Set in a death test's child: the crash below takes the descriptors right before it raises
// the signal, not earlier, as the sanitizers' checks on the way down need a pipe of their own.
bool g_leaveOneDescriptor = false;

// Crashes far deeper than the dump's backtrace reaches, so that its frames are the same
// wherever the crash is started from. Each level goes through Qt's signal delivery, whose frames
// in the Qt library print as long lines, so the dump is larger than a page whatever the test
// program's path.
void CrashThroughSignals(int depth)
{
    QObject object;
    QObject::connect(&object, &QObject::objectNameChanged, [depth] {
        if (depth > 0) {
            CrashThroughSignals(depth - 1);
            return;
        }
        if (g_leaveOneDescriptor) {
            LeaveOneDescriptor();
        }
        raise(SIGSEGV);
    });
    object.setObjectName(QStringLiteral("level"));
}

void RaiseSegvDeep()
{
    CrashThroughSignals(30);
}

QString Backtrace(const QString& dump)
{
    return dump.mid(dump.indexOf(QStringLiteral("backtrace:\n")));
}

// In a mount namespace of the calling process's own, makes folder a tmpfs of one page: a write
// that does not fit fails with ENOSPC. False when the namespace or the mount cannot be made.
bool MountOnePageTmpfs(const char* folder)
{
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("quend-crash-test", folder, "tmpfs", 0, "size=4k") == 0;
}

// Whether a child process can make that mount here; this process's mounts stay as they are.
bool CanMountInAChild(const char* folder)
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(MountOnePageTmpfs(folder) ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST(CrashHandlerDeathTest, ADumpCutShortByAFullDiskIsWrittenWholeToTheUserDataFolder)
{
    QTemporaryDir reference;
    QTemporaryDir work;
    QTemporaryDir dataHome;
    ASSERT_TRUE(reference.isValid() && work.isValid() && dataHome.isValid());
    ASSERT_TRUE(QDir(work.path()).mkdir(QStringLiteral("Crash")));
    const QByteArray crashFolder = QFile::encodeName(work.filePath(QStringLiteral("Crash")));
    if (!CanMountInAChild(crashFolder.constData())) {
        GTEST_SKIP() << "no mount namespace with a tmpfs can be made here: run the tests inside "
                        "scripts/isolated, as root or as the mapped root of a user namespace";
    }
    // The same crash where the disk has room, for the whole dump to compare with.
    EXPECT_EXIT(CrashInFolder(reference.path(), RaiseSegvDeep), ::testing::KilledBySignal(SIGSEGV),
                "");
    const QString whole = OnlyDump(reference.path());
    ASSERT_GT(whole.toUtf8().size(), 4096) << "the dump must not fit the full folder";

    const QByteArray dataHomePath = QFile::encodeName(dataHome.path());
    EXPECT_EXIT(
        {
            if (!MountOnePageTmpfs(crashFolder.constData())) {
                _exit(5);
            }
            setenv("XDG_DATA_HOME", dataHomePath.constData(), 1);
            CrashInFolder(work.path(), RaiseSegvDeep);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const QString dump = OnlyDump(dataHome.filePath(QStringLiteral("quend-viewer")));
    EXPECT_TRUE(dump.startsWith(QStringLiteral("Quend Viewer 0.10.0 crash dump\n")));
    EXPECT_TRUE(dump.contains(QStringLiteral("signal: 11 (SIGSEGV)"))) << dump.toStdString();
    EXPECT_EQ(Backtrace(dump).toStdString(), Backtrace(whole).toStdString());
}

TEST(CrashHandlerDeathTest, ADumpThatCannotBeWrittenWholeIsLeftNowhere)
{
    QTemporaryDir work;
    QTemporaryDir dataHome;
    ASSERT_TRUE(work.isValid() && dataHome.isValid());
    const QByteArray dataHomePath = QFile::encodeName(dataHome.path());
    EXPECT_EXIT(
        {
            // Every write to a file past 1 KiB fails, here inside the backtrace; SIGXFSZ
            // would end the process before the handler sees the failure.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = 1024;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(5);
            }
            setenv("XDG_DATA_HOME", dataHomePath.constData(), 1);
            CrashInFolder(work.path(), RaiseSegvDeep);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const auto files = [](const QString& folder) {
        return QDir(folder).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(files(work.filePath(QStringLiteral("Crash"))), "");
    EXPECT_EQ(files(dataHome.filePath(QStringLiteral("quend-viewer/Crash"))), "");
}

TEST(CrashHandlerDeathTest, WithoutDescriptorsForAPipeTheBacktraceGivesTheFramesAddresses)
{
    QTemporaryDir reference;
    QTemporaryDir work;
    ASSERT_TRUE(reference.isValid() && work.isValid());
    EXPECT_EXIT(CrashInFolder(reference.path(), RaiseSegvDeep), ::testing::KilledBySignal(SIGSEGV),
                "");
    EXPECT_EXIT(
        {
            g_leaveOneDescriptor = true;
            CrashInFolder(work.path(), RaiseSegvDeep);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    // Each line of the whole backtrace ends with the frame's address in brackets.
    QString addresses = QStringLiteral("backtrace:\n");
    const QStringList lines = Backtrace(OnlyDump(reference.path())).split(QLatin1Char('\n'));
    ASSERT_GT(lines.size(), 3);
    for (const QString& line : lines.mid(1, lines.size() - 2)) {
        addresses += line.mid(line.lastIndexOf(QLatin1Char('['))) + QLatin1Char('\n');
    }
    EXPECT_EQ(Backtrace(OnlyDump(work.path())).toStdString(), addresses.toStdString());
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
