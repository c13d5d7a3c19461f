#include "files/FileConverterManager.h"

#include <QThread>

FileConverterManager::FileConverterManager() : QObject(nullptr)
{
    m_workerThread = new QThread();
    m_workerThread->setObjectName(QStringLiteral("FileConverterManager"));
    m_workerThread->start();
}

FileConverterManager::~FileConverterManager()
{
    m_workerThread->quit();
    m_workerThread->wait();
    delete m_workerThread;
}
