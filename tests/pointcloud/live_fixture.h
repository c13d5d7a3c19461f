#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/StatusBarPrinter.h"
#include "core/ViewerCore.h"
#include "TestCoreBuilder.h"
#include "wait_for.h"

namespace live {

constexpr int kWaitMs = 10000;

using quend::test::RunFor;
using quend::test::WaitFor;

// An application core with a status bar printer whose second label's texts are collected in
// the test thread, whichever thread prints them.
class StatusTexts {
public:
    StatusTexts()
        : m_core(&m_builder.Add<StatusBarPrinter>()), m_printer(m_core.GetStatusBarPrinter())
    {
        QObject::connect(m_printer, &StatusBarPrinter::MsgWriteToLabel2, &m_context,
                         [this](const QString& text) { m_label2.append(text); });
    }
    const QStringList& Label2() const { return m_label2; }

private:
    quend::test::TestCoreBuilder m_builder;
    ViewerCore m_core;
    StatusBarPrinter* m_printer;
    QObject m_context;
    QStringList m_label2;
};

}  // namespace live
