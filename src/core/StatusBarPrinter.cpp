#include "core/StatusBarPrinter.h"

#include <QMetaMethod>
#include <QThread>

#include "core/StatusBarPrinterImpl.h"
#include "core/ViewerCore.h"

StatusBarPrinter::StatusBarPrinter() : QObject(nullptr)
{
    m_thread = new QThread();
    m_thread->setObjectName(QStringLiteral("StatusBarPrinter"));
    m_impl = new StatusBarPrinterImpl();
    m_impl->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_impl, &QObject::deleteLater);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    connect(this, &StatusBarPrinter::MsgWriteToLabel1, m_impl,
            &StatusBarPrinterImpl::MsgPrintToLabel1Handle, Qt::QueuedConnection);
    connect(this, &StatusBarPrinter::MsgWriteToLabel2, m_impl,
            &StatusBarPrinterImpl::MsgPrintToLabel2Handle, Qt::QueuedConnection);
    m_thread->start(QThread::InheritPriority);
}

StatusBarPrinter::~StatusBarPrinter()
{
    // The relay is deleted in its thread as the thread finishes; the thread's own deferred
    // deletion would need the GUI event loop to run again, so it is deleted here instead.
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void StatusBarPrinter::PrintLabel1(const QString& str)
{
    ViewerCore* core = ViewerCore::GetInstance();
    StatusBarPrinter* printer = core != nullptr ? core->GetStatusBarPrinter() : nullptr;
    if (printer != nullptr) {
        emit printer->MsgWriteToLabel1(str);
    }
}

void StatusBarPrinter::PrintLabel2(const QString& str)
{
    ViewerCore* core = ViewerCore::GetInstance();
    StatusBarPrinter* printer = core != nullptr ? core->GetStatusBarPrinter() : nullptr;
    if (printer != nullptr) {
        emit printer->MsgWriteToLabel2(str);
    }
}

void StatusBarPrinter::AttachMainWindow(QObject* mainWindow)
{
    // The main window belongs to a library above this one, so it is recognised and reached by
    // its meta-object rather than by its type.
    if (mainWindow == nullptr || !mainWindow->inherits("ViewerMainwindow")) {
        return;
    }
    const QMetaObject* meta = mainWindow->metaObject();
    const int slotIndex = meta->indexOfSlot("MsgStatusBarDisplayHandle(int,QString)");
    if (slotIndex < 0) {
        return;
    }
    connect(m_impl, QMetaMethod::fromSignal(&StatusBarPrinterImpl::MsgStatusBarLabelDisplay),
            mainWindow, meta->method(slotIndex),
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
}
