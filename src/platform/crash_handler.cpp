#include "platform/crash_handler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "core/viewer_title.h"

// Everything the handler needs is prepared when it is installed; at crash time it only formats
// numbers into fixed buffers and calls functions that are safe in a signal handler (backtrace
// has loaded its unwinder by then).

namespace {

struct CrashSignal {
    int number;
    const char* name;
};

constexpr CrashSignal kCrashSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"},   {SIGFPE, "SIGFPE"},
    {SIGILL, "SIGILL"},   {SIGABRT, "SIGABRT"},
};

constexpr size_t kAltStackSize = 64 * 1024;
constexpr size_t kPathSize = 1024;
constexpr size_t kNoteSize = 512;
constexpr int kMaxFrames = 64;

alignas(16) char g_altStack[kAltStackSize];
// "Crash_<title>_"
char g_namePrefix[128];
// "<user data folder>/Crash", or empty.
char g_fallbackFolder[kPathSize];
long g_utcOffsetSeconds = 0;
// Set by the terminate handler just before it aborts, in the thread that then takes SIGABRT.
char g_terminateNote[kNoteSize];
std::atomic<bool> g_installed{false};
// Thread id of the thread writing the dump, 0 before any crash.
std::atomic<long> g_crashingThread{0};

// Bounded text in a fixed buffer; excess is cut.
template <size_t N>
struct FixedText {
    char data[N] = {};
    size_t size = 0;

    void Add(const char* text)
    {
        while (*text != '\0' && size + 1 < N) {
            data[size++] = *text++;
        }
        data[size] = '\0';
    }

    void AddDecimal(long long value)
    {
        char digits[24];
        size_t count = 0;
        unsigned long long magnitude =
            value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) {
            digits[count++] = '-';
        }
        char text[24];
        for (size_t i = 0; i < count; ++i) {
            text[i] = digits[count - 1 - i];
        }
        text[count] = '\0';
        Add(text);
    }

    void AddHex(uintptr_t value)
    {
        char text[2 + 2 * sizeof(uintptr_t) + 1];
        size_t count = 0;
        text[count++] = '0';
        text[count++] = 'x';
        bool started = false;
        for (int shift = static_cast<int>(sizeof(uintptr_t) * 8) - 4; shift >= 0; shift -= 4) {
            const unsigned nibble = (value >> shift) & 0xFu;
            if (nibble != 0 || started || shift == 0) {
                started = true;
                text[count++] = "0123456789abcdef"[nibble];
            }
        }
        text[count] = '\0';
        Add(text);
    }
};

void CopyText(char* destination, size_t capacity, const char* source)
{
    size_t i = 0;
    for (; source[i] != '\0' && i + 1 < capacity; ++i) {
        destination[i] = source[i];
    }
    destination[i] = '\0';
}

// False when a write fails; the file then holds a cut dump.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Moves what the non-blocking pipe holds into fd; false when a read or write fails.
bool CopyPipe(int from, int to)
{
    char buffer[1024];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        if (got == 0 || !WriteAll(to, buffer, static_cast<size_t>(got))) {
            return false;
        }
    }
}

// One line per frame, as backtrace_symbols_fd writes it. That function does not report a
// failed write, so it writes into a pipe made now, one frame at a time (a line never fills
// the pipe), and the text is copied into fd with checked writes. Without a pipe, the frames'
// addresses alone. False when a write fails.
bool WriteBacktrace(int fd, void* const* frames, int count)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0) {
        for (int i = 0; i < count; ++i) {
            FixedText<32> line;
            line.Add("[");
            line.AddHex(reinterpret_cast<uintptr_t>(frames[i]));
            line.Add("]\n");
            if (!WriteAll(fd, line.data, line.size)) {
                return false;
            }
        }
        return true;
    }
    bool whole = true;
    for (int i = 0; i < count && whole; ++i) {
        backtrace_symbols_fd(&frames[i], 1, pipeEnds[1]);
        whole = CopyPipe(pipeEnds[0], fd);
    }
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return whole;
}

// mkdir -p for an absolute path.
void MakeFolders(const char* path)
{
    char partial[kPathSize];
    CopyText(partial, sizeof partial, path);
    for (char* p = partial + 1; *p != '\0'; ++p) {
        if (*p == '/') {
            *p = '\0';
            mkdir(partial, 0755);
            *p = '/';
        }
    }
    mkdir(partial, 0755);
}

// Writes the dump to folder/fileName, replacing a file of that name. False when the file
// cannot be made, or when a write or the close fails, in which case the cut file is removed.
bool WriteDumpFile(const char* folder, const char* fileName, const char* head, size_t headSize,
                   void* const* frames, int frameCount)
{
    FixedText<kPathSize> path;
    path.Add(folder);
    path.Add("/");
    path.Add(fileName);
    const int fd = open(path.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    bool whole = WriteAll(fd, head, headSize) && WriteBacktrace(fd, frames, frameCount);
    whole = close(fd) == 0 && whole;
    if (!whole) {
        unlink(path.data);
    }
    return whole;
}

const char* SignalName(int number)
{
    for (const CrashSignal& s : kCrashSignals) {
        if (s.number == number) {
            return s.name;
        }
    }
    return "unknown";
}

void WriteCrashDump(int signalNumber, const siginfo_t* info)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char timestamp[kCrashTimestampSize];
    FormatCrashTimestamp(static_cast<int64_t>(now.tv_sec) + g_utcOffsetSeconds, timestamp);
    FixedText<256> fileName;
    fileName.Add(g_namePrefix);
    fileName.Add(timestamp);
    fileName.Add(".dmp");

    FixedText<kNoteSize + 512> head;
    head.Add(kViewerTitle);
    head.Add(" crash dump\nsignal: ");
    head.AddDecimal(signalNumber);
    head.Add(" (");
    head.Add(SignalName(signalNumber));
    head.Add(")\ncode: ");
    head.AddDecimal(info != nullptr ? info->si_code : 0);
    if (info != nullptr && info->si_code > 0) {
        // Raised by the kernel for a fault of this thread.
        head.Add("\naddress: ");
        head.AddHex(reinterpret_cast<uintptr_t>(info->si_addr));
    } else if (info != nullptr) {
        head.Add("\nsent by process: ");
        head.AddDecimal(info->si_pid);
    }
    head.Add("\nthread: ");
    head.AddDecimal(syscall(SYS_gettid));
    head.Add("\n");
    if (signalNumber == SIGABRT && g_terminateNote[0] != '\0') {
        head.Add(g_terminateNote);
        head.Add("\n");
    }
    head.Add("backtrace:\n");

    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);

    mkdir("Crash", 0755);
    if (WriteDumpFile("Crash", fileName.data, head.data, head.size, frames, count)) {
        return;
    }
    if (g_fallbackFolder[0] != '\0') {
        MakeFolders(g_fallbackFolder);
        WriteDumpFile(g_fallbackFolder, fileName.data, head.data, head.size, frames, count);
    }
}

void DieOf(int signalNumber)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
    raise(signalNumber);
}

void OnCrashSignal(int signalNumber, siginfo_t* info, void*)
{
    const long self = syscall(SYS_gettid);
    long writer = 0;
    if (!g_crashingThread.compare_exchange_strong(writer, self)) {
        if (writer != self) {
            // Another thread is writing the dump and will end the process.
            for (;;) {
                pause();
            }
        }
        // The handler itself failed: end without a second dump.
        DieOf(signalNumber);
        return;
    }
    WriteCrashDump(signalNumber, info);
    DieOf(signalNumber);
}

[[noreturn]] void OnTerminate()
{
    FixedText<kNoteSize> note;
    note.Add("terminate: ");
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            note.Add("uncaught exception: ");
            note.Add(e.what());
        } catch (...) {
            note.Add("uncaught exception of unknown type");
        }
    } else {
        note.Add("called without an active exception");
    }
    CopyText(g_terminateNote, sizeof g_terminateNote, note.data);
    std::abort();
}

// Where QStandardPaths puts the program's data on Linux, worked out from the environment
// because the handler is installed before the application object exists.
void PrepareFallbackFolder()
{
    FixedText<kPathSize> folder;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        folder.Add(dataHome);
    } else if (home != nullptr && home[0] == '/') {
        folder.Add(home);
        folder.Add("/.local/share");
    } else {
        return;
    }
    folder.Add("/quend-viewer/Crash");
    CopyText(g_fallbackFolder, sizeof g_fallbackFolder, folder.data);
}

}  // namespace

void FormatCrashTimestamp(int64_t localSeconds, char* out)
{
    // Days since 1970-01-01 to a civil date (proleptic Gregorian calendar).
    int64_t days = localSeconds / 86400;
    int64_t secondOfDay = localSeconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    const int64_t fields[] = {
        year, month, day, secondOfDay / 3600, (secondOfDay / 60) % 60, secondOfDay % 60};
    const int widths[] = {4, 2, 2, 2, 2, 2};
    const char separators[] = {'_', '_', '@', '_', '_', '\0'};
    size_t pos = 0;
    for (size_t f = 0; f < 6; ++f) {
        int64_t value = fields[f];
        for (int i = widths[f] - 1; i >= 0; --i) {
            out[pos + static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        pos += static_cast<size_t>(widths[f]);
        out[pos++] = separators[f];
    }
}

void InstallTopLevelExceptionFilter()
{
    if (g_installed.exchange(true)) {
        return;
    }
    FixedText<sizeof g_namePrefix> prefix;
    prefix.Add("Crash_");
    prefix.Add(kViewerTitle);
    prefix.Add("_");
    CopyText(g_namePrefix, sizeof g_namePrefix, prefix.data);
    PrepareFallbackFolder();

    // The local time zone's offset is taken now: the time zone code is not safe in a handler.
    tzset();
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) != nullptr) {
        g_utcOffsetSeconds = local.tm_gmtoff;
    }

    // The first backtrace loads the unwinder, which allocates; do it here, not in the handler.
    void* frame[1];
    backtrace(frame, 1);

    stack_t altStack{};
    altStack.ss_sp = g_altStack;
    altStack.ss_size = sizeof g_altStack;
    sigaltstack(&altStack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const CrashSignal& s : kCrashSignals) {
        sigaction(s.number, &action, nullptr);
    }
    std::set_terminate(OnTerminate);
}
