// Checks the ThreadSanitizer set-up of scripts/tsan from both sides: "race" writes one value from
// two threads with nothing between them, which must be reported; "ordered" hands values over
// through each kind of Qt synchronisation the preload library annotates, which must not be.
#include <cstdio>
#include <cstring>

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

namespace {

int Race()
{
    int value = 0;
    QThread* thread = QThread::create([&value] { value = 1; });
    thread->start();
    value = 2;
    thread->wait();
    delete thread;
    std::printf("value %d\n", value);
    return 0;
}

class Worker : public QObject {
    Q_OBJECT
public:
    int written = 0;
    void Write(int v)
    {
        written = v;
        emit Written();
    }
    ~Worker() override { std::printf("worker wrote %d\n", written); }
signals:
    void Written();
};

int Ordered(QCoreApplication& app)
{
    // Mutexes under contention (their slow paths) and a condition's hand-over.
    {
        int counter = 0;
        QMutex mutex;
        QWaitCondition ready;
        int handed = 0;
        auto add = [&] {
            for (int i = 0; i < 20000; ++i) {
                QMutexLocker lock(&mutex);
                ++counter;
            }
        };
        QThread* a = QThread::create(add);
        QThread* b = QThread::create([&] {
            add();
            QMutexLocker lock(&mutex);
            handed = 42;
            ready.wakeAll();
        });
        a->start();
        b->start();
        {
            QMutexLocker lock(&mutex);
            while (handed == 0) {
                ready.wait(&mutex);
            }
        }
        a->wait();
        b->wait();
        std::printf("counter %d handed %d\n", counter, handed);
        delete a;
        delete b;
    }
    // A queued signal carries what the worker wrote before it; the thread's end orders what it
    // left before the deletion in this thread.
    QThread thread;
    auto* worker = new Worker;
    worker->moveToThread(&thread);
    int seen = 0;
    QObject::connect(worker, &Worker::Written, &app, [&] {
        seen = worker->written;
        thread.quit();
    });
    QObject::connect(&thread, &QThread::started, worker, [worker] { worker->Write(7); });
    thread.start();
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(1); });
    QObject::connect(&thread, &QThread::finished, &app, [] { QCoreApplication::exit(0); });
    const int status = app.exec();
    thread.wait();
    worker->written += 1;
    delete worker;
    std::printf("seen %d\n", seen);
    return status;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "race") == 0) {
        return Race();
    }
    if (argc == 2 && std::strcmp(argv[1], "ordered") == 0) {
        return Ordered(app);
    }
    std::fprintf(stderr, "usage: %s race|ordered\n", argv[0]);
    return 2;
}

#include "tsan_probe.moc"
