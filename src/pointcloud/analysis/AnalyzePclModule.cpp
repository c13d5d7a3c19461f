/*
 * Runs area picks and statistics as jobs on a private two-thread pool and brings their results
 * back to the GUI thread: each job's Finished is queued to the Internal context through a lambda
 * that names the job, and the handler takes the result, forgets and deletes the job, then
 * publishes the result. A busy flag lets one pick collect at a time, and the last pick's data set
 * is kept for readers; statistics have no such limit and all report to the last callback given.
 */
#include "pointcloud/analysis/AnalyzePclModule.h"

#include <set>
#include <utility>

#include <QThreadPool>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>

#include "core/ViewerCore.h"
#include "pointcloud/analysis/AreaPickedDataComputer.h"
#include "pointcloud/analysis/AreaPickedDataProducer.h"

namespace {

AnalyzePclModule* s_instance = nullptr;

}  // namespace

// The module's state, and the context in which the jobs' results arrive. Each job's Finished
// is bound to the job that emits it, so a result can only reach the handler of its own job.
class AnalyzePclModule::Internal : public QObject {
public:
    explicit Internal(AnalyzePclModule* module) : module(module) { pool.setMaxThreadCount(2); }

    ~Internal() override
    {
        // The jobs are not auto-deleted, so each must finish running before it is deleted below;
        // results still queued for this context are dropped with it.
        pool.waitForDone();
        for (AreaPickedDataProducer* producer : producers) {
            delete producer;
        }
        for (AreaPickedDataComputer* computer : computers) {
            delete computer;
        }
    }

    void OnPickFinished(AreaPickedDataProducer* producer)
    {
        auto dataSet = std::make_shared<AnalyzeDataSet>();
        dataSet->points = producer->GetPoints();
        dataSet->cloud = producer->GetCloud();
        lastDataSet = std::move(dataSet);
        // Cleared before PickFinished so that a handler of that signal can start the next pick.
        busy = false;
        producers.erase(producer);
        delete producer;
        emit module->PickFinished();
    }

    void OnComputerFinished(AreaPickedDataComputer* computer)
    {
        const analyze_pcl::StatisticResultMap result = computer->GetResult();
        computers.erase(computer);
        delete computer;
        // A copy, so that a callback which starts the next statistics keeps running.
        const StatisticsCallback current = callback;
        if (current) {
            current(result);
        }
    }

    AnalyzePclModule* module;
    QThreadPool pool;
    StatisticsCallback callback;
    std::function<bool()> samplingQuery;
    std::shared_ptr<const AnalyzeDataSet> lastDataSet;
    bool busy = false;
    // Jobs started and not yet handled; deleted here if the module goes first.
    std::set<AreaPickedDataProducer*> producers;
    std::set<AreaPickedDataComputer*> computers;
};

AnalyzePclModule::AnalyzePclModule() : QObject(nullptr), m_d(std::make_unique<Internal>(this)) {}

AnalyzePclModule::~AnalyzePclModule()
{
    m_d.reset();
    if (s_instance == this) {
        s_instance = nullptr;
    }
}

void AnalyzePclModule::CreateInstance()
{
    if (s_instance == nullptr) {
        s_instance = new AnalyzePclModule();
    }
}

AnalyzePclModule* AnalyzePclModule::GetInstance()
{
    return s_instance;
}

void AnalyzePclModule::DestroyInstance()
{
    // The destructor clears s_instance, so CreateInstance can make a new module afterwards.
    delete s_instance;
}

int AnalyzePclModule::Pick(const analyze_pcl::AreaPick& pick)
{
    if (m_d->busy) {
        return -1;
    }
    ViewerCore* core = ViewerCore::GetInstance();
    auto* producer = new AreaPickedDataProducer(
        pick, core != nullptr ? core->GetPlayMode() : PclPlayMode::kNothing, IsDeviceSampling());
    connect(
        producer, &AreaPickedDataProducer::Finished, m_d.get(),
        [this, producer](QObject*) { m_d->OnPickFinished(producer); }, Qt::QueuedConnection);
    m_d->producers.insert(producer);
    m_d->pool.start(producer);
    // Finished is queued to this thread, so this reset always comes before OnPickFinished stores
    // the new set, even if the job ends first.
    m_d->lastDataSet.reset();
    m_d->busy = true;
    return 1;
}

void AnalyzePclModule::Analyze(std::shared_ptr<const QVector<PclPointDetail>> points,
                               StatisticsCallback callback)
{
    auto* computer = new AreaPickedDataComputer(std::move(points));
    connect(
        computer, &AreaPickedDataComputer::Finished, m_d.get(),
        [this, computer](QObject*) { m_d->OnComputerFinished(computer); }, Qt::QueuedConnection);
    // Replaced before the job runs, so the result of an earlier job still running also goes to
    // this callback.
    m_d->callback = std::move(callback);
    m_d->computers.insert(computer);
    m_d->pool.start(computer);
}

std::shared_ptr<const AnalyzeDataSet> AnalyzePclModule::GetDataSet() const
{
    return m_d->lastDataSet;
}

void AnalyzePclModule::SetSamplingQuery(std::function<bool()> query)
{
    m_d->samplingQuery = std::move(query);
}

bool AnalyzePclModule::IsDeviceSampling() const
{
    // An empty query is never called; it counts as not sampling.
    return m_d->samplingQuery && m_d->samplingQuery();
}
