// Preloaded into the test programs of the ThreadSanitizer build (scripts/tsan): tells the
// sanitizer about the ordering that Qt 5's own synchronisation gives, which it cannot see
// because the Qt libraries are not instrumented.
//
// Each entry point below is defined here under Qt's own name, so that the dynamic linker binds
// the programs' calls to it; it calls Qt's function (found with dlvsym(RTLD_NEXT)) and adds a
// happens-before edge on an address:
// - QMutex, QBasicMutex's slow paths, QReadWriteLock, QSemaphore: acquire after locking,
//   release before unlocking, on the lock's address;
// - QWaitCondition: the wait releases and re-acquires its lock, and acquires the condition;
//   a wake releases the condition;
// - signals, posted events, deferred deletions and queued invocations: every emission, post,
//   deleteLater and queued invocation releases one shared address, and every delivered event
//   acquires it (through Qt's event notification callback), so that a queued slot sees what was
//   written before the signal; a blocking queued invocation also orders what its call did before
//   the caller goes on, and the copy of a queued signal's argument (by the registered
//   constructor of its type) releases before Qt posts it;
// - QThread: a thread releases its QThread when it emits finished(), and the shared address
//   too (for the deferred deletions it triggers); QThread::wait() and isFinished() acquire it.
//   Qt wakes the waiters of a thread after that signal, inside its own code; so a wait that
//   succeeds also waits until the thread's start function has returned (pthread_create is
//   wrapped for that), which orders everything the thread did before the QThread is deleted.
// pthread_mutex_clocklock, which the sanitizer's runtime does not intercept, is made a timed
// lock it does. Calls inside the Qt libraries themselves do not come here; what they race on is
// left to the suppression file beside this one. Without the sanitizer in the process it only
// forwards.
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>

#include <array>
#include <atomic>
#include <chrono>
#include <utility>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QMetaObject>
#include <QMetaType>
#include <QMutex>
#include <QReadWriteLock>
#include <QSemaphore>
#include <QThread>
#include <QVariant>
#include <QWaitCondition>

extern "C" {
void __tsan_acquire(void* addr) __attribute__((weak));
void __tsan_release(void* addr) __attribute__((weak));
}

namespace {

char g_messages;  // the shared address of signals, posted events and thread ends

// QThreads started, and those whose start function has returned since; under g_threadsMutex,
// whose locking the sanitizer sees.
std::mutex g_threadsMutex;
std::set<const void*> g_startedThreads;
std::set<const void*> g_endedThreads;

void Acquire(const void* addr)
{
    if (__tsan_acquire != nullptr) {
        __tsan_acquire(const_cast<void*>(addr));
    }
}

void Release(const void* addr)
{
    if (__tsan_release != nullptr) {
        __tsan_release(const_cast<void*>(addr));
    }
}

template <typename Fn>
Fn Real(const char* name)
{
    void* fn = dlvsym(RTLD_NEXT, name, "Qt_5");
    if (fn == nullptr) {
        fn = dlsym(RTLD_NEXT, name);
    }
    if (fn == nullptr) {
        std::fprintf(stderr, "qt_tsan_annotations: %s not found\n", name);
        std::abort();
    }
    return reinterpret_cast<Fn>(fn);
}

// A blocking queued invocation by name returns when the receiver's thread has run the call,
// woken by a semaphore inside Qt. To order what the call wrote before the caller goes on, a
// second blocking invocation follows it whose call only releases: it runs after the first in
// the receiver's thread, and the caller acquires once it returns.
char g_blockingCalls;

class ReleaseCall : public QtPrivate::QSlotObjectBase {
public:
    ReleaseCall() : QSlotObjectBase(&Impl) {}

private:
    static void Impl(int which, QSlotObjectBase* self, QObject*, void**, bool*)
    {
        if (which == Destroy) {
            delete static_cast<ReleaseCall*>(self);
        } else if (which == Call) {
            Release(&g_blockingCalls);
        }
    }
};

// The functor of a queued invocation is shared by the caller and the event that carries it, and
// freed by whichever lets go last, through a reference count inside Qt. Wrapped in this, the
// call releases when it has run and the freeing acquires, so the functor (and what the call
// wrote, a blocking call's result among it) is ordered before it is freed or read.
class OrderedCall : public QtPrivate::QSlotObjectBase {
public:
    explicit OrderedCall(QtPrivate::QSlotObjectBase* inner) : QSlotObjectBase(&Impl), m_inner(inner)
    {
    }

private:
    static void Impl(int which, QSlotObjectBase* self, QObject* receiver, void** args, bool* ret)
    {
        auto* call = static_cast<OrderedCall*>(self);
        if (which == Destroy) {
            Acquire(call);
            call->m_inner->destroyIfLastRef();
            delete call;
        } else if (which == Call) {
            call->m_inner->call(receiver, args);
            Release(call);
        } else if (which == Compare) {
            *ret = false;
        }
    }

    QtPrivate::QSlotObjectBase* m_inner;
};

using InvokeImpl = bool (*)(QObject*, QtPrivate::QSlotObjectBase*, Qt::ConnectionType, void*);

InvokeImpl RealInvokeImpl()
{
    static const auto real = Real<InvokeImpl>(
        "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14"
        "ConnectionTypeEPv");
    return real;
}

void AfterBlockingCall(QObject* object, Qt::ConnectionType type)
{
    if (type != Qt::BlockingQueuedConnection || object == nullptr ||
        object->thread() == QThread::currentThread()) {
        return;
    }
    RealInvokeImpl()(object, new ReleaseCall, Qt::BlockingQueuedConnection, nullptr);
    Acquire(&g_blockingCalls);
}

// Qt calls this for every event it delivers, in the receiver's thread, before the receiver
// sees it; returning false lets the delivery go on.
bool OnEventDelivery(void** /*data*/)
{
    Acquire(&g_messages);
    return false;
}

struct ThreadStart {
    void* (*routine)(void*);
    void* arg;
};

void* RunThread(void* p)
{
    const ThreadStart start = *static_cast<ThreadStart*>(p);
    delete static_cast<ThreadStart*>(p);
    void* result = start.routine(start.arg);
    std::lock_guard<std::mutex> lock(g_threadsMutex);
    if (g_startedThreads.count(start.arg) != 0) {
        g_endedThreads.insert(start.arg);
    }
    return result;
}

// After a wait that saw the thread finished: until its start function has returned, for a
// few seconds at most (a thread that ended by pthread_exit never gets there).
void JoinEnded(const void* thread)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(g_threadsMutex);
            if (g_endedThreads.erase(thread) != 0 || g_startedThreads.count(thread) == 0) {
                g_startedThreads.erase(thread);
                return;
            }
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

__attribute__((constructor)) void RegisterEventCallback()
{
    QInternal::registerCallback(QInternal::EventNotifyCallback, &OnEventDelivery);
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr,
                              void* (*routine)(void*), void* arg)
{
    using Fn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const auto real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pthread_create"));
    auto* start = new ThreadStart{routine, arg};
    const int status = real(thread, attr, &RunThread, start);
    if (status != 0) {
        delete start;
    }
    return status;
}

// std::timed_mutex waits with pthread_mutex_clocklock, which the sanitizer's runtime here does
// not intercept: it would see the unlock of a lock it never saw taken, and none of the order
// the lock gives. The same wait, made with pthread_mutex_timedlock on the realtime clock.
extern "C" int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock,
                                       const struct timespec* deadline)
{
    using Timed = int (*)(pthread_mutex_t*, const struct timespec*);
    static const auto timed = reinterpret_cast<Timed>(dlsym(RTLD_NEXT, "pthread_mutex_timedlock"));
    struct timespec realtime = *deadline;
    if (clock != CLOCK_REALTIME) {
        struct timespec now {};
        struct timespec wall {};
        clock_gettime(clock, &now);
        clock_gettime(CLOCK_REALTIME, &wall);
        const long long left =
            (deadline->tv_sec - now.tv_sec) * 1000000000LL + (deadline->tv_nsec - now.tv_nsec);
        const long long at = wall.tv_sec * 1000000000LL + wall.tv_nsec + (left > 0 ? left : 0);
        realtime.tv_sec = static_cast<time_t>(at / 1000000000LL);
        realtime.tv_nsec = static_cast<long>(at % 1000000000LL);
    }
    return timed(mutex, &realtime);
}

// ---- QMutex and the slow paths of QBasicMutex (its fast paths are inline atomics the
// sanitizer sees in the instrumented code).

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = Real<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    real(this);
    Acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = Real<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = real(this, timeout);
    if (locked) {
        Acquire(this);
    }
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto real = Real<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    Release(this);
    real(this);
}

void QBasicMutex::lockInternal() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = Real<void (*)(QBasicMutex*)>("_ZN11QBasicMutex12lockInternalEv");
    real(this);
    Acquire(this);
}

bool QBasicMutex::lockInternal(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = Real<bool (*)(QBasicMutex*, int)>("_ZN11QBasicMutex12lockInternalEi");
    const bool locked = real(this, timeout);
    if (locked) {
        Acquire(this);
    }
    return locked;
}

void QBasicMutex::unlockInternal() noexcept
{
    static const auto real = Real<void (*)(QBasicMutex*)>("_ZN11QBasicMutex14unlockInternalEv");
    Release(this);
    real(this);
}

// ---- QReadWriteLock

void QReadWriteLock::lockForRead()
{
    static const auto real = Real<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock11lockForReadEv");
    real(this);
    Acquire(this);
}

void QReadWriteLock::lockForWrite()
{
    static const auto real = Real<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock12lockForWriteEv");
    real(this);
    Acquire(this);
}

bool QReadWriteLock::tryLockForRead()
{
    static const auto real =
        Real<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock14tryLockForReadEv");
    const bool locked = real(this);
    if (locked) {
        Acquire(this);
    }
    return locked;
}

bool QReadWriteLock::tryLockForRead(int timeout)
{
    static const auto real =
        Real<bool (*)(QReadWriteLock*, int)>("_ZN14QReadWriteLock14tryLockForReadEi");
    const bool locked = real(this, timeout);
    if (locked) {
        Acquire(this);
    }
    return locked;
}

bool QReadWriteLock::tryLockForWrite()
{
    static const auto real =
        Real<bool (*)(QReadWriteLock*)>("_ZN14QReadWriteLock15tryLockForWriteEv");
    const bool locked = real(this);
    if (locked) {
        Acquire(this);
    }
    return locked;
}

bool QReadWriteLock::tryLockForWrite(int timeout)
{
    static const auto real =
        Real<bool (*)(QReadWriteLock*, int)>("_ZN14QReadWriteLock15tryLockForWriteEi");
    const bool locked = real(this, timeout);
    if (locked) {
        Acquire(this);
    }
    return locked;
}

void QReadWriteLock::unlock()
{
    static const auto real = Real<void (*)(QReadWriteLock*)>("_ZN14QReadWriteLock6unlockEv");
    Release(this);
    real(this);
}

// ---- QSemaphore

void QSemaphore::acquire(int n)
{
    static const auto real = Real<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7acquireEi");
    real(this, n);
    Acquire(this);
}

bool QSemaphore::tryAcquire(int n)
{
    static const auto real = Real<bool (*)(QSemaphore*, int)>("_ZN10QSemaphore10tryAcquireEi");
    const bool got = real(this, n);
    if (got) {
        Acquire(this);
    }
    return got;
}

bool QSemaphore::tryAcquire(int n, int timeout)
{
    static const auto real =
        Real<bool (*)(QSemaphore*, int, int)>("_ZN10QSemaphore10tryAcquireEii");
    const bool got = real(this, n, timeout);
    if (got) {
        Acquire(this);
    }
    return got;
}

void QSemaphore::release(int n)
{
    static const auto real = Real<void (*)(QSemaphore*, int)>("_ZN10QSemaphore7releaseEi");
    Release(this);
    real(this, n);
}

// ---- QWaitCondition: the wait unlocks its lock inside Qt and locks it again before it returns.

bool QWaitCondition::wait(QMutex* lock, QDeadlineTimer deadline)
{
    static const auto real = Real<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    Release(lock);
    const bool woken = real(this, lock, deadline);
    Acquire(lock);
    Acquire(this);
    return woken;
}

bool QWaitCondition::wait(QMutex* lock, unsigned long time)
{
    static const auto real = Real<bool (*)(QWaitCondition*, QMutex*, unsigned long)>(
        "_ZN14QWaitCondition4waitEP6QMutexm");
    Release(lock);
    const bool woken = real(this, lock, time);
    Acquire(lock);
    Acquire(this);
    return woken;
}

bool QWaitCondition::wait(QReadWriteLock* lock, QDeadlineTimer deadline)
{
    static const auto real = Real<bool (*)(QWaitCondition*, QReadWriteLock*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP14QReadWriteLock14QDeadlineTimer");
    Release(lock);
    const bool woken = real(this, lock, deadline);
    Acquire(lock);
    Acquire(this);
    return woken;
}

bool QWaitCondition::wait(QReadWriteLock* lock, unsigned long time)
{
    static const auto real = Real<bool (*)(QWaitCondition*, QReadWriteLock*, unsigned long)>(
        "_ZN14QWaitCondition4waitEP14QReadWriteLockm");
    Release(lock);
    const bool woken = real(this, lock, time);
    Acquire(lock);
    Acquire(this);
    return woken;
}

void QWaitCondition::wakeOne()
{
    static const auto real = Real<void (*)(QWaitCondition*)>("_ZN14QWaitCondition7wakeOneEv");
    Release(this);
    real(this);
}

void QWaitCondition::wakeAll()
{
    static const auto real = Real<void (*)(QWaitCondition*)>("_ZN14QWaitCondition7wakeAllEv");
    Release(this);
    real(this);
}

// ---- Signals, posted events and queued invocations.

void QMetaObject::activate(QObject* sender, const QMetaObject* meta, int index, void** argv)
{
    static const auto real = Real<void (*)(QObject*, const QMetaObject*, int, void**)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    Release(&g_messages);
    real(sender, meta, index, argv);
    Release(&g_messages);
}

void QMetaObject::activate(QObject* sender, int index, void** argv)
{
    static const auto real =
        Real<void (*)(QObject*, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiPPv");
    Release(&g_messages);
    real(sender, index, argv);
    Release(&g_messages);
}

void QMetaObject::activate(QObject* sender, int offset, int index, void** argv)
{
    static const auto real =
        Real<void (*)(QObject*, int, int, void**)>("_ZN11QMetaObject8activateEP7QObjectiiPPv");
    Release(&g_messages);
    real(sender, offset, index, argv);
    Release(&g_messages);
}

void QObject::deleteLater()
{
    static const auto real = Real<void (*)(QObject*)>("_ZN7QObject11deleteLaterEv");
    Release(&g_messages);
    real(this);
}

void QCoreApplication::postEvent(QObject* receiver, QEvent* event, int priority)
{
    static const auto real = Real<void (*)(QObject*, QEvent*, int)>(
        "_ZN16QCoreApplication9postEventEP7QObjectP6QEventi");
    Release(&g_messages);
    real(receiver, event, priority);
    Release(&g_messages);
}

bool QMetaObject::invokeMethodImpl(QObject* object, QtPrivate::QSlotObjectBase* slot,
                                   Qt::ConnectionType type, void* ret)
{
    Release(&g_messages);
    return RealInvokeImpl()(object, slot != nullptr ? new OrderedCall(slot) : nullptr, type, ret);
}

bool QMetaObject::invokeMethod(QObject* object, const char* member, Qt::ConnectionType type,
                               QGenericReturnArgument ret, QGenericArgument a0, QGenericArgument a1,
                               QGenericArgument a2, QGenericArgument a3, QGenericArgument a4,
                               QGenericArgument a5, QGenericArgument a6, QGenericArgument a7,
                               QGenericArgument a8, QGenericArgument a9)
{
    using Fn = bool (*)(QObject*, const char*, Qt::ConnectionType, QGenericReturnArgument,
                        QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                        QGenericArgument, QGenericArgument, QGenericArgument, QGenericArgument,
                        QGenericArgument, QGenericArgument);
    static const auto real = Real<Fn>(
        "_ZN11QMetaObject12invokeMethodEP7QObjectPKcN2Qt14ConnectionTypeE22QGenericReturnArgument"
        "16QGenericArgumentS7_S7_S7_S7_S7_S7_S7_S7_S7_");
    Release(&g_messages);
    const bool invoked = real(object, member, type, ret, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
    AfterBlockingCall(object, type);
    return invoked;
}

// ---- Queued signal arguments: Qt copies them with the type's registered constructor in the
// emitting thread, inside the emission, after the release above. The constructors of the types
// the program registers are wrapped so that each copy releases before Qt posts it.

namespace {

constexpr size_t kWrappedTypes = 512;
std::array<std::atomic<QMetaType::Constructor>, kWrappedTypes> g_constructors{};
std::atomic<size_t> g_wrappedTypes{0};

template <size_t N>
void* CopyAndRelease(void* where, const void* copy)
{
    void* made = g_constructors[N].load(std::memory_order_acquire)(where, copy);
    Release(&g_messages);
    return made;
}

template <size_t... N>
constexpr std::array<QMetaType::Constructor, sizeof...(N)> MakeWrappers(std::index_sequence<N...>)
{
    return {{&CopyAndRelease<N>...}};
}

const std::array<QMetaType::Constructor, kWrappedTypes> kWrappers =
    MakeWrappers(std::make_index_sequence<kWrappedTypes>());

QMetaType::Constructor Wrapped(QMetaType::Constructor constructor)
{
    if (constructor == nullptr) {
        return constructor;
    }
    const size_t n = g_wrappedTypes.fetch_add(1);
    if (n >= kWrappedTypes) {
        return constructor;  // more types than wrappers: left as they are
    }
    g_constructors[n].store(constructor, std::memory_order_release);
    return kWrappers[n];
}

}  // namespace

int QMetaType::registerNormalizedType(const ::QByteArray& name, Destructor destructor,
                                      Constructor constructor, int size, TypeFlags flags,
                                      const QMetaObject* metaObject)
{
    using Fn =
        int (*)(const ::QByteArray&, Destructor, Constructor, int, TypeFlags, const QMetaObject*);
    static const auto real = Real<Fn>(
        "_ZN9QMetaType22registerNormalizedTypeERK10QByteArrayPFvPvEPFS3_S3_PKvEi6QFlagsINS_"
        "8TypeFlagEEPK11QMetaObject");
    // A name registered before keeps its first constructor; the wrapper is spent then.
    return real(name, destructor, Wrapped(constructor), size, flags, metaObject);
}

// ---- QThread: the end of a thread before whoever waits for it or deletes what it leaves.

void QThread::start(Priority priority)
{
    static const auto real = Real<void (*)(QThread*, Priority)>("_ZN7QThread5startENS_8PriorityE");
    static const char* const kHooked = "_quend_tsan_finish_hook";
    if (!property(kHooked).toBool()) {
        setProperty(kHooked, true);
        // Runs in the finishing thread, before Qt marks it finished and wakes its waiters.
        connect(
            this, &QThread::finished, this,
            [this] {
                Release(this);
                Release(&g_messages);
            },
            Qt::DirectConnection);
    }
    {
        std::lock_guard<std::mutex> lock(g_threadsMutex);
        g_startedThreads.insert(this);
        g_endedThreads.erase(this);
    }
    real(this, priority);
}

// Asking a thread's loop to end: what was written before it is seen by what the thread does on
// its way out (its deferred deletions among it).
void QThread::exit(int code)
{
    static const auto real = Real<void (*)(QThread*, int)>("_ZN7QThread4exitEi");
    Release(&g_messages);
    real(this, code);
}

void QThread::quit()
{
    static const auto real = Real<void (*)(QThread*)>("_ZN7QThread4quitEv");
    Release(&g_messages);
    real(this);
}

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto real =
        Real<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = real(this, deadline);
    if (ended) {
        JoinEnded(this);
        Acquire(this);
    }
    return ended;
}

bool QThread::wait(unsigned long time)
{
    static const auto real = Real<bool (*)(QThread*, unsigned long)>("_ZN7QThread4waitEm");
    const bool ended = real(this, time);
    if (ended) {
        JoinEnded(this);
        Acquire(this);
    }
    return ended;
}

bool QThread::isFinished() const
{
    static const auto real = Real<bool (*)(const QThread*)>("_ZNK7QThread10isFinishedEv");
    const bool finished = real(this);
    if (finished) {
        Acquire(this);
    }
    return finished;
}
