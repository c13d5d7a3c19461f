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
    // Both run in the printing thread; Offer posts to the relay's thread itself.
    connect(
        this, &StatusBarPrinter::MsgWriteToLabel1, this,
        [this](const QString& text) { Offer(1, text); }, Qt::DirectConnection);
    connect(
        this, &StatusBarPrinter::MsgWriteToLabel2, this,
        [this](const QString& text) { Offer(2, text); }, Qt::DirectConnection);
    // Without a window the relay's text goes nowhere, which counts as delivered at once.
    connect(
        m_impl, &StatusBarPrinterImpl::MsgStatusBarLabelDisplay, m_impl,
        [this](int label, const QString&) {
            bool attached = false;
            {
                QMutexLocker lock(&m_textMutex);
                attached = m_windowAttached;
            }
            if (!attached) {
                Delivered(label);
            }
        },
        Qt::DirectConnection);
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
    const QMetaObject::Connection shown =
        connect(m_impl, QMetaMethod::fromSignal(&StatusBarPrinterImpl::MsgStatusBarLabelDisplay),
                mainWindow, meta->method(slotIndex),
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
    if (!shown) {
        return;
    }
    // Queued behind the window's own slot into the same thread, so it runs once the label is
    // set.
    connect(
        m_impl, &StatusBarPrinterImpl::MsgStatusBarLabelDisplay, mainWindow,
        [this](int label, const QString&) { Delivered(label); }, Qt::QueuedConnection);
    // Texts on their way to a window that is gone will not be reported delivered.
    connect(mainWindow, &QObject::destroyed, this, [this] {
        QMutexLocker lock(&m_textMutex);
        m_windowAttached = false;
        for (int i = 0; i < kLabelCount; ++i) {
            m_onItsWay[i] = false;
            m_hasWaiting[i] = false;
        }
    });
    QMutexLocker lock(&m_textMutex);
    m_windowAttached = true;
}

void StatusBarPrinter::Offer(int label, const QString& text)
{
    if (label < 1 || label > kLabelCount) {
        return;
    }
    {
        QMutexLocker lock(&m_textMutex);
        const int i = label - 1;
        if (m_onItsWay[i]) {
            m_waiting[i] = text;
            m_hasWaiting[i] = true;
            return;
        }
        m_onItsWay[i] = true;
    }
    SendToRelay(label, text);
}

void StatusBarPrinter::Delivered(int label)
{
    if (label < 1 || label > kLabelCount) {
        return;
    }
    QString next;
    {
        QMutexLocker lock(&m_textMutex);
        const int i = label - 1;
        if (!m_hasWaiting[i]) {
            m_onItsWay[i] = false;
            return;
        }
        next = m_waiting[i];
        m_waiting[i].clear();
        m_hasWaiting[i] = false;
    }
    SendToRelay(label, next);
}

void StatusBarPrinter::SendToRelay(int label, const QString& text)
{
    StatusBarPrinterImpl* relay = m_impl;
    QMetaObject::invokeMethod(
        relay,
        [relay, label, text] {
            if (label == 1) {
                relay->MsgPrintToLabel1Handle(text);
            } else {
                relay->MsgPrintToLabel2Handle(text);
            }
        },
        Qt::QueuedConnection);
}
