#pragma once

#include <QObject>

class CloudControlServiceManager;

// Owns the program's web services: the announcement service manager with its worker thread.
// GUI thread.
class WebServiceManager : public QObject {
    Q_OBJECT

public:
    WebServiceManager();
    // Deletes the announcement service manager, which stops its thread.
    ~WebServiceManager() override;

private:
    CloudControlServiceManager* m_cloudControlServiceManager = nullptr;
};
