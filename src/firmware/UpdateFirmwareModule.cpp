/*
 * Keeps one upgrade handler per connected upgradable device, keyed by code, and one progress
 * record per code asked about. RefreshHandlers follows the connected devices, and SetFirmware
 * gathers image paths. Start hands the paths and the code list to every handler, marks codes that
 * no handler serves as failed, and starts a timer. On each tick, PollProgress copies the handlers'
 * percents into the records until none is still upgrading.
 */
#include "firmware/UpdateFirmwareModule.h"

#include <QSet>
#include <QTimer>

#include "devices/device_types.h"
#include "firmware/FirmwareUpdateHandler.h"
#include "firmware/FirmwareUpdateHandlerHub.h"
#include "firmware/FirmwareUpdateHandlerLidar.h"
#include "firmware/FirmwareUpdateHandlerSdkLidar.h"
#include "firmware/UpdateTasker.h"
#include "firmware/UpdateTaskerFactory.h"

// A QObject so that the poll timer can be its child and call PollProgress.
class UpdateFirmwareModule::Internal : public QObject {
    Q_OBJECT

public:
    Internal(UpdateFirmwareModule* module, int progressPollMs,
             std::shared_ptr<UpdateTaskerFactory> taskers);
    ~Internal() override;

    FirmwareUpdateHandler* CreateHandler(const QString& code, int type);

public slots:
    void PollProgress();

public:
    UpdateFirmwareModule* m_module = nullptr;
    // Only codes present here take the percents the handlers report.
    QMap<QString, UpdateFirmwareProgress> m_records;
    QMap<QString, FirmwareUpdateHandler*> m_handlers;  // owned
    // Image path by DeviceType; it is kept across starts and given whole to every handler at each
    // Start.
    QMap<int, QString> m_paths;
    QTimer* m_timer = nullptr;
    std::shared_ptr<UpdateTaskerFactory> m_taskers;
};

// A null factory is replaced by a default UpdateTaskerFactory.
UpdateFirmwareModule::Internal::Internal(UpdateFirmwareModule* module, int progressPollMs,
                                         std::shared_ptr<UpdateTaskerFactory> taskers)
    : QObject(nullptr),
      m_module(module),
      m_timer(new QTimer(this)),
      m_taskers(taskers != nullptr ? std::move(taskers) : std::make_shared<UpdateTaskerFactory>())
{
    m_timer->setInterval(progressPollMs);
    connect(m_timer, &QTimer::timeout, this, &Internal::PollProgress);
}

UpdateFirmwareModule::Internal::~Internal()
{
    // Each handler's destruction aborts its machines and may block for up to kStopWaitMs.
    qDeleteAll(m_handlers);
}

FirmwareUpdateHandler* UpdateFirmwareModule::Internal::CreateHandler(const QString& code, int type)
{
    switch (type) {
        case DeviceType::kHub:
            return new FirmwareUpdateHandlerHub(code, *m_taskers);
        case DeviceType::kArkel:
        case DeviceType::kFasta:
        case DeviceType::kElmet:
            return new FirmwareUpdateHandlerLidar(code, *m_taskers);
        case DeviceType::kBrenno:
        case DeviceType::kGorva:
            return new FirmwareUpdateHandlerSdkLidar(code, *m_taskers);
        // Other types get no handler, so Start later marks their codes as failed.
        default:
            return nullptr;
    }
}

void UpdateFirmwareModule::Internal::PollProgress()
{
    for (FirmwareUpdateHandler* handler : m_handlers) {
        QMap<QString, int> progress;
        handler->GetProgress(progress);
        for (auto it = progress.constBegin(); it != progress.constEnd(); ++it) {
            auto record = m_records.find(it.key());
            // A code reported without a record is ignored.
            if (record != m_records.end()) {
                record->progress = it.value();
                record->state = StateForPercent(it.value());
            }
        }
    }
    // The timer stops as soon as no record is upgrading, and at once when there are no records.
    for (const UpdateFirmwareProgress& record : m_records) {
        if (record.state == UpdateFirmwareState::Upgrading) {
            return;
        }
    }
    m_timer->stop();
}

UpdateFirmwareModule::UpdateFirmwareModule(int progressPollMs,
                                           std::shared_ptr<UpdateTaskerFactory> taskers)
    : QObject(nullptr), m_internal(new Internal(this, progressPollMs, std::move(taskers)))
{
}

UpdateFirmwareModule::~UpdateFirmwareModule()
{
    delete m_internal;
}

void UpdateFirmwareModule::RefreshHandlers()
{
    QMap<QString, int> connected;
    m_internal->m_taskers->GetConnectedDevices(connected);
    for (auto it = connected.constBegin(); it != connected.constEnd(); ++it) {
        if (!m_internal->m_handlers.contains(it.key())) {
            if (FirmwareUpdateHandler* handler = m_internal->CreateHandler(it.key(), it.value())) {
                m_internal->m_handlers.insert(it.key(), handler);
            }
        }
    }
    // Handlers whose device is gone are deleted, which aborts their machines; erase returns the
    // next entry so the walk goes on.
    for (auto it = m_internal->m_handlers.begin(); it != m_internal->m_handlers.end();) {
        if (connected.contains(it.key())) {
            ++it;
        } else {
            delete it.value();
            it = m_internal->m_handlers.erase(it);
        }
    }
}

void UpdateFirmwareModule::SetFirmware(int deviceType, const QString& path)
{
    m_internal->m_paths.insert(deviceType, path);
}

void UpdateFirmwareModule::Start(const QStringList& codes)
{
    QMap<QString, UpdateFirmwareProgress>& records = m_internal->m_records;
    // Only a record that is listed again and still upgrading survives; e.g. with A upgrading and B
    // failed, Start({A, B}) keeps A's record and resets B's.
    for (auto it = records.begin(); it != records.end();) {
        if (!codes.contains(it.key()) || it->state != UpdateFirmwareState::Upgrading) {
            it = records.erase(it);
        } else {
            ++it;
        }
    }
    for (const QString& code : codes) {
        if (!records.contains(code)) {
            records.insert(code, UpdateFirmwareProgress{});
        }
    }
    QSet<QString> served;
    for (FirmwareUpdateHandler* handler : m_internal->m_handlers) {
        // Every handler gets the full list and acts only on the codes it serves.
        handler->SetFirmware(m_internal->m_paths);
        handler->Start(codes);
        // What a handler reports on right after its start is what it serves: its own device,
        // or a hub's children that are behind it.
        QMap<QString, int> progress;
        handler->GetProgress(progress);
        for (auto it = progress.constBegin(); it != progress.constEnd(); ++it) {
            served.insert(it.key());
        }
    }
    for (const QString& code : codes) {
        // A listed code that no handler served, e.g. an unsupported type or a device not
        // connected, is failed at once with a retry state.
        if (!served.contains(code)) {
            records[code] = UpdateFirmwareProgress{UpdateFinalCode::kFailedReconnected,
                                                   UpdateFirmwareState::FailedRetry};
        }
    }
    // Starting only when the timer is idle keeps a running poll from being restarted.
    if (!m_internal->m_timer->isActive()) {
        m_internal->m_timer->start();
    }
}

UpdateFirmwareProgress UpdateFirmwareModule::GetState(const QString& code)
{
    auto record = m_internal->m_records.find(code);
    if (record == m_internal->m_records.end()) {
        // An unknown code gets a default record, which later polls fill in once a handler reports
        // that code.
        record = m_internal->m_records.insert(code, UpdateFirmwareProgress{});
    }
    return *record;
}

QStringList UpdateFirmwareModule::GetHandlerCodes() const
{
    // QMap returns its keys in ascending order.
    return m_internal->m_handlers.keys();
}

bool UpdateFirmwareModule::IsPolling() const
{
    return m_internal->m_timer->isActive();
}

#include "UpdateFirmwareModule.moc"
