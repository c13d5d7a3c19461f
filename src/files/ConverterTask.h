#pragma once

#include <atomic>
#include <memory>

#include <QObject>

#include "files/convert_request.h"
#include "files/vrk_format.h"

class ConvertOperator;

// Runs one conversion per start request: recognises the source's version, creates the operator
// for the target format and the version, runs it and reports its result. Every start ends with
// exactly one MsgConvertError carrying the ConvertResult, 0 included.
//
// Lives in the converter thread; use through queued signals only. Parentless, deleted when its
// thread finishes. The operator of the last conversion stays until the next start replaces it.
class ConverterTask : public QObject {
    Q_OBJECT

public:
    // stop is read by the running operator once per frame; it outlives the task.
    explicit ConverterTask(const std::atomic<bool>* stop = nullptr);
    ~ConverterTask() override;

public slots:
    void MsgStartConvertHandle(const ConvertRequest& request);

signals:
    void MsgConvertPercent(int percent);
    void MsgConvertError(int code);

private:
    // 1 when a version was read; -1 when the start ends here (its result already sent).
    int DetectVersion();
    void CreateOperator();

    const std::atomic<bool>* m_stop;
    ConvertRequest m_request;
    VrkFileVersion m_version = VrkFileVersion::Unknown;
    std::unique_ptr<ConvertOperator> m_operator;
};
