#pragma once

#include <atomic>

#include <QObject>

#include "files/convert_request.h"

class QThread;
class ConverterTask;

// Converts recorded files to CSV or LAS in a thread of its own. The core builds one and keeps it
// as the tool "Vrk to las tool"; the converter dialog finds it there. The setters fill the next
// request, StartConvert hands a copy of it to the converter thread, so a running conversion
// never sees later changes. Start requests that arrive during a conversion wait their turn.
//
// GUI thread; owns the converter thread and its task.
class FileConverterManager : public QObject {
    Q_OBJECT

public:
    FileConverterManager();
    // Stops a running conversion (its partial target is removed), ends the thread and waits.
    ~FileConverterManager() override;

    void SetConvertType(int type) { m_request.type = type; }
    void SetSourceFile(const QString& path) { m_request.sourcePath = path; }
    void SetTargetFile(const QString& path) { m_request.targetPath = path; }
    // For tests: fewer points than a LAS header can count end a conversion early.
    void SetPointLimit(uint64_t limit) { m_request.pointLimit = limit; }
    void StartConvert();

signals:
    void MsgStartConvert(const ConvertRequest& request);
    // Percent of the running conversion (1 to 99, then 100 at success or -1 after a failure).
    void MsgConvertPercent(int percent);
    // The ConvertResult of each start, 0 included.
    void MsgConvertError(int code);

private:
    QThread* m_thread = nullptr;
    ConverterTask* m_task = nullptr;
    ConvertRequest m_request;
    // Read by the running operator; set only by the destructor.
    std::atomic<bool> m_stop{false};
};
