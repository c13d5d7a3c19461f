/*
 * Handles one start request: reads the source's public header to recognise its version, builds the
 * operator for the requested type and that version, runs it in this thread and then emits its
 * result. Each path through MsgStartConvertHandle emits exactly one MsgConvertError, and the
 * operator's percent signal is forwarded unchanged.
 */
#include "files/ConverterTask.h"

#include <QFile>

#include "files/VrkToCsvTaskVrk10.h"
#include "files/VrkToCsvTaskVrk11.h"
#include "files/VrkToLasTaskVrk10.h"
#include "files/VrkToLasTaskVrk11.h"

ConverterTask::ConverterTask(const std::atomic<bool>* stop) : QObject(nullptr), m_stop(stop) {}

ConverterTask::~ConverterTask() = default;

void ConverterTask::MsgStartConvertHandle(const ConvertRequest& request)
{
    // Kept so that CreateOperator can read the type, and SetRequest can copy the paths.
    m_request = request;
    if (DetectVersion() < 0) {
        return;
    }
    CreateOperator();
    if (!m_operator) {
        // A type outside ConvertType has no operator; it still gets its one result.
        emit MsgConvertError(static_cast<int>(ConvertResult::NotConvertible));
        return;
    }
    m_operator->Run();
    emit MsgConvertError(m_operator->GetResult());
}

int ConverterTask::DetectVersion()
{
    QFile file(m_request.sourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        emit MsgConvertError(static_cast<int>(ConvertResult::SourceNotOpened));
        return -1;
    }
    uint8_t head[kVrkPublicHeaderSize] = {};
    const qint64 n = file.read(reinterpret_cast<char*>(head), sizeof head);
    file.close();
    // A failed read (-1) is passed as length 0, and a short read passes only the bytes actually
    // read.
    m_version = RecogniseVrkVersion(head, n > 0 ? static_cast<size_t>(n) : 0);
    if (m_version == VrkFileVersion::Unknown) {
        emit MsgConvertError(static_cast<int>(ConvertResult::NotConvertible));
        return -1;
    }
    return 1;
}

void ConverterTask::CreateOperator()
{
    // Deletes the previous conversion's operator here, not when that conversion ends.
    m_operator.reset();
    // Any recognised version other than V10 gets a Vrk11 subclass, because Unknown already
    // returned in DetectVersion.
    const bool v10 = m_version == VrkFileVersion::V10;
    switch (static_cast<ConvertType>(m_request.type)) {
        case ConvertType::Las:
            // The cast gives both arms of the conditional the common base type.
            m_operator.reset(v10 ? static_cast<ConvertOperator*>(new VrkToLasTaskVrk10())
                                 : new VrkToLasTaskVrk11());
            break;
        case ConvertType::Csv:
            m_operator.reset(v10 ? static_cast<ConvertOperator*>(new VrkToCsvTaskVrk10())
                                 : new VrkToCsvTaskVrk11());
            break;
        default:
            return;
    }
    m_operator->SetRequest(m_request);
    m_operator->SetStopFlag(m_stop);
    connect(m_operator.get(), &ConvertOperator::MsgConvertPercent, this,
            &ConverterTask::MsgConvertPercent);
}
