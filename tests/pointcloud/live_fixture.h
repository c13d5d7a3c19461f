#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/StatusBarPrinter.h"
#include "core/ViewerCore.h"
#include "core/ViewerCoreBuilder.h"

namespace live {

constexpr int kWaitMs = 10000;

// Runs the event loop until done() holds; false when it does not within kWaitMs.
inline bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > kWaitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Runs the event loop for ms milliseconds.
inline void RunFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

class PrinterBuilder : public ViewerCoreBuilder {
public:
    StatusBarPrinter* MakeStatusBarPrinter() override { return new StatusBarPrinter(); }
};

// An application core with a status bar printer whose second label's texts are collected in
// the test thread, whichever thread prints them.
class StatusTexts {
public:
    StatusTexts() : m_core(&m_builder), m_printer(m_core.GetStatusBarPrinter())
    {
        QObject::connect(m_printer.get(), &StatusBarPrinter::MsgWriteToLabel2, &m_context,
                         [this](const QString& text) { m_label2.append(text); });
    }
    const QStringList& Label2() const { return m_label2; }

private:
    PrinterBuilder m_builder;
    ViewerCore m_core;
    std::unique_ptr<StatusBarPrinter> m_printer;  // the core leaves its managers alive
    QObject m_context;
    QStringList m_label2;
};

}  // namespace live
