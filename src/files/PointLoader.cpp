#include "files/PointLoader.h"

#include <QThread>

namespace {

PointLoader* s_instance = nullptr;

}  // namespace

PointLoader::PointLoader() : QObject(nullptr)
{
    if (s_instance != nullptr) {
        return;
    }
    s_instance = this;
    m_workerThread = new QThread();
    m_workerThread->setObjectName(QStringLiteral("PointLoader"));
    m_workerThread->start();
}

PointLoader::~PointLoader()
{
    if (m_workerThread != nullptr) {
        m_workerThread->quit();
        m_workerThread->wait();
        delete m_workerThread;
    }
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

PointLoader* PointLoader::GetInstance()
{
    return s_instance;
}
