/*
 * Ties the announcement service manager's lifetime to this object: created in the constructor and
 * deleted in the destructor.
 */
#include "notices/WebServiceManager.h"

#include "notices/CloudControlServiceManager.h"

WebServiceManager::WebServiceManager() : QObject(nullptr)
{
    m_cloudControlServiceManager = new CloudControlServiceManager();
}

WebServiceManager::~WebServiceManager()
{
    delete m_cloudControlServiceManager;
}
