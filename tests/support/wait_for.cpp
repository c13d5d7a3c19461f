/*
 * Both helpers pump the Qt event loop in slices of at most 5 ms, so timers and queued signals run
 * while a test waits.
 */
#include "wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace quend::test {

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // done() is checked first, so a condition that already holds returns true even when
        // timeoutMs is 0.
        if (clock.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void RunFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

}  // namespace quend::test
