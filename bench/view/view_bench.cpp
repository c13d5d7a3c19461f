#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QSurfaceFormat>
#include <QTimer>
#include <QVTKOpenGLNativeWidget.h>
#include <QWindow>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkIdTypeArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

#include "pointcloud/view/Kyt_pcl_visualizer.h"
#include "pointcloud/view/view_render_window.h"
#include "pointcloud/view/view_renderer.h"
#include "pointcloud/view/view_widget.h"
#include "pointcloud/view/feed/UpdatePointCloudHandler.h"
#include "points/FrameCloudRing.h"
#include "points/FrameCloudSource.h"

// The live view's path as the program runs it: a writer thread publishes a frame into a frame
// ring every 50 ms and signals the GUI thread; the frame handler takes it into the visualizer,
// drawn by the main window's kind of render window (a generic OpenGL window in the main
// window's view widget), repainted the way the main window repaints it. Beside it, in the same run
// and on the same display, the floor: a bare VTK window of the same size with one poly data whose
// arrays are replaced by the same points (the handler's window of two frames), one render per
// frame, same point size. Per size and path: median and 95th-percentile GUI-thread time per
// shown frame, frames shown and dropped (never taken) per second, GUI-thread CPU seconds per
// second, and how long an event posted to the GUI thread waits (p95 and worst).
// QUEND_BENCH_VIEW_SECONDS, when set, replaces the 10 s measured per size.

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kPointSize = 3;
constexpr int kFramePeriodMs = 50;
constexpr int kProbeEveryFrames = 2;  // an input probe every 100 ms
constexpr int kWindowFrames = 2;      // the frame handler's window
constexpr int kFrameVariants = 4;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double RunSeconds()
{
    const char* text = std::getenv("QUEND_BENCH_VIEW_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 10.0;
}

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// Scan-like points around the origin: 16 rings of a spinning sensor, 3 to 60 m out, coloured
// by range.
std::vector<pcl::PointXYZRGBA> MakeFrame(int points, int variant)
{
    std::mt19937 random(static_cast<uint32_t>(variant * 7919 + points));
    std::uniform_real_distribution<float> range(3.0f, 60.0f);
    std::vector<pcl::PointXYZRGBA> frame(static_cast<size_t>(points));
    for (int i = 0; i < points; ++i) {
        const float azimuth = 6.2831853f * static_cast<float>(i) / static_cast<float>(points);
        const float elevation = -0.26f + 0.035f * static_cast<float>(i % 16);
        const float r = range(random);
        pcl::PointXYZRGBA& p = frame[static_cast<size_t>(i)];
        p.x = r * std::cos(elevation) * std::cos(azimuth);
        p.y = r * std::cos(elevation) * std::sin(azimuth);
        p.z = r * std::sin(elevation) + 2.0f;
        const auto level = static_cast<uint8_t>(255.0f * (r - 3.0f) / 57.0f);
        p.r = level;
        p.g = static_cast<uint8_t>(255 - level);
        p.b = 128;
        p.a = 255;
    }
    return frame;
}

// Wall time the GUI thread spends delivering events (every slot call, paint and timer runs in
// one), counted at the outermost delivery.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth == 0) {
            m_start = Now();
        }
        ++m_depth;
        const bool handled = QApplication::notify(receiver, event);
        --m_depth;
        if (m_depth == 0) {
            m_busy += Now() - m_start;
        }
        return handled;
    }

    // Busy time so far, including the delivery under way.
    double Busy() const { return m_busy + (m_depth > 0 ? Now() - m_start : 0.0); }

private:
    int m_depth = 0;
    double m_start = 0.0;
    double m_busy = 0.0;
};

TimedApplication* App()
{
    return static_cast<TimedApplication*>(QCoreApplication::instance());
}

// An event posted from the writer thread; the GUI thread notes how long it waited.
class ProbeEvent : public QEvent {
public:
    static QEvent::Type Kind() { return static_cast<QEvent::Type>(QEvent::User + 17); }
    ProbeEvent() : QEvent(Kind()), postedAt(Now()) {}
    double postedAt;
};

class Probe : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() == ProbeEvent::Kind()) {
            waits.push_back(Now() - static_cast<ProbeEvent*>(event)->postedAt);
            return true;
        }
        return QObject::event(event);
    }
    std::vector<double> waits;
};

// Per shown frame: the GUI-thread time since the previous render that showed a frame.
class FrameStats {
public:
    void FrameTaken()
    {
        m_newFrame = true;
        ++taken;
    }
    void RenderEnded()
    {
        ++renders;
        if (!m_newFrame) {
            return;
        }
        m_newFrame = false;
        const double busy = App()->Busy();
        if (m_started) {
            frameTimes.push_back(busy - m_busyAtLastFrame);
        }
        m_started = true;
        m_busyAtLastFrame = busy;
        ++shown;
    }
    static void OnRenderEnd(vtkObject*, unsigned long, void* self, void*)
    {
        static_cast<FrameStats*>(self)->RenderEnded();
    }

    std::vector<double> frameTimes;
    int shown = 0;
    int taken = 0;
    int renders = 0;

private:
    bool m_newFrame = false;
    bool m_started = false;
    double m_busyAtLastFrame = 0.0;
};

void ObserveRenders(vtkRenderWindow* window, FrameStats& stats, vtkCallbackCommand* command)
{
    command->SetCallback(&FrameStats::OnRenderEnd);
    command->SetClientData(&stats);
    window->AddObserver(vtkCommand::EndEvent, command);
}

class RingSource : public FrameCloudSource {
public:
    RingSource(FrameCloudRing& ring, FrameStats& stats) : m_ring(ring), m_stats(stats) {}
    int TakeFrameCloud(FrameCloud& cloud, int& slot) override
    {
        const int taken = m_ring.TakeFrameCloud(cloud, slot);
        if (taken == 1) {
            m_stats.FrameTaken();
        }
        return taken;
    }
    void ReleaseFrameCloud(int slot) override { m_ring.ReleaseFrameCloud(slot); }

private:
    FrameCloudRing& m_ring;
    FrameStats& m_stats;
};

// Publishes a frame every period and calls notify in the GUI thread (queued, as the live
// module's signal arrives; like the live module's frame timer it announces no frame while an
// earlier announcement is pending), posting an input probe every kProbeEveryFrames frames.
class Writer {
public:
    Writer(FrameCloudRing& ring, int points, QObject* context, std::function<void()> notify,
           Probe* probe)
    {
        for (int v = 0; v < kFrameVariants; ++v) {
            m_frames.push_back(MakeFrame(points, v));
        }
        m_thread = std::thread([this, &ring, context, notify = std::move(notify), probe] {
            auto next = std::chrono::steady_clock::now();
            for (int n = 0; !m_stop.load(); ++n) {
                next += std::chrono::milliseconds(kFramePeriodMs);
                std::this_thread::sleep_until(next);
                const auto& frame = m_frames[static_cast<size_t>(n % kFrameVariants)];
                ring.Publish([&frame](FrameCloudPoints& cloud) {
                    cloud.points.insert(cloud.points.end(), frame.begin(), frame.end());
                });
                ++published;
                if (!m_pending.exchange(true)) {
                    QMetaObject::invokeMethod(
                        context,
                        [this, notify] {
                            m_pending.store(false);
                            notify();
                        },
                        Qt::QueuedConnection);
                }
                if (n % kProbeEveryFrames == 0) {
                    QCoreApplication::postEvent(probe, new ProbeEvent());
                }
            }
        });
    }
    ~Writer() { Stop(); }
    void Stop()
    {
        m_stop.store(true);
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    std::atomic<int> published{0};

private:
    std::vector<std::vector<pcl::PointXYZRGBA>> m_frames;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_pending{false};
    std::thread m_thread;
};

void WaitExposed(QWidget& widget)
{
    const double limit = Now() + 30.0;
    while (Now() < limit &&
           (widget.windowHandle() == nullptr || !widget.windowHandle()->isExposed())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

void RunEventLoopFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000.0), &loop, &QEventLoop::quit);
    loop.exec();
}

// What the run has counted so far.
struct Counts {
    double at = 0.0;
    double busy = 0.0;
    double cpu = 0.0;
    size_t frames = 0;  // frame times
    int shown = 0;
    int taken = 0;
    int renders = 0;
    int published = 0;
    uint64_t dropped = 0;
    size_t probes = 0;
};

Counts Count(const FrameStats& stats, const Probe& probe, const FrameCloudRing& ring,
             const std::atomic<int>& published)
{
    return {Now(),
            App()->Busy(),
            ThreadCpuSeconds(),
            stats.frameTimes.size(),
            stats.shown,
            stats.taken,
            stats.renders,
            published.load(),
            ring.SkippedCount() + ring.UnpublishedCount(),
            probe.waits.size()};
}

// Lets the frames flow for a second to settle (first frames, shader builds), then for the
// measured time, and reports what happened in the measured time only.
void MeasureAndReport(benchmark::State& state, const FrameStats& stats, const Probe& probe,
                      const FrameCloudRing& ring, const std::atomic<int>& published)
{
    RunEventLoopFor(1.0);
    const Counts a = Count(stats, probe, ring, published);
    RunEventLoopFor(RunSeconds());
    const Counts b = Count(stats, probe, ring, published);
    const double seconds = b.at - a.at;
    const std::vector<double> times(stats.frameTimes.begin() + static_cast<long>(a.frames),
                                    stats.frameTimes.begin() + static_cast<long>(b.frames));
    const std::vector<double> waits(probe.waits.begin() + static_cast<long>(a.probes),
                                    probe.waits.begin() + static_cast<long>(b.probes));
    state.counters["median_ms"] = 1000.0 * Percentile(times, 0.5);
    state.counters["p95_ms"] = 1000.0 * Percentile(times, 0.95);
    state.counters["published_per_s"] = (b.published - a.published) / seconds;
    state.counters["taken_per_s"] = (b.taken - a.taken) / seconds;
    state.counters["renders_per_s"] = (b.renders - a.renders) / seconds;
    state.counters["shown_per_s"] = (b.shown - a.shown) / seconds;
    state.counters["dropped_per_s"] = static_cast<double>(b.dropped - a.dropped) / seconds;
    state.counters["gui_cpu_s_per_s"] = (b.cpu - a.cpu) / seconds;
    state.counters["gui_busy_s_per_s"] = (b.busy - a.busy) / seconds;
    state.counters["input_p95_ms"] = 1000.0 * Percentile(waits, 0.95);
    state.counters["input_max_ms"] =
        waits.empty() ? 0.0 : 1000.0 * *std::max_element(waits.begin(), waits.end());
}

// The view path.
void BM_View(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ViewWidget widget;
        auto window = vtkSmartPointer<ViewRenderWindow>::New();
        auto renderer = vtkSmartPointer<ViewRenderer>::New();
        window->SetMultiSamples(0);
        renderer->SetBackgroundAlpha(1.0);
        window->AddRenderer(renderer);
        widget.setRenderWindow(window);
        widget.resize(kWidth, kHeight);

        // Set up as the main window sets up its view.
        Kyt_pcl_visualizer view("Viewer", renderer, window);
        view.setupInteractor(widget.interactor(), widget.renderWindow());
        view.addOrientationMarker(true, widget.interactor());
        view.setDesiredUpdateRate(0);
        view.setGradientBackground(0, 0, 0, 0, 0, 0.2, 0);
        view.addGrid();
        view.setDefaultCamera();
        view.addColorBar(ColorBarType::Reflectivity);
        widget.show();
        WaitExposed(widget);

        FrameStats stats;
        vtkNew<vtkCallbackCommand> onRender;
        ObserveRenders(window, stats, onRender);
        FrameCloudRing ring;
        ring.PrepareRoom(static_cast<size_t>(points));
        RingSource source(ring, stats);
        UpdatePointCloudHandler::Sources sources;
        sources.live = &source;
        UpdatePointCloudHandler handler(&view, sources);
        handler.SetPointSize(kPointSize);
        // The main window's repaint on the handler's signal: one render at the next pass of the
        // event loop, however many requests came before it.
        bool renderScheduled = false;
        QObject::connect(&handler, &UpdatePointCloudHandler::MsgUpdateVtkWidget, &widget,
                         [&widget, &renderScheduled] {
                             if (renderScheduled) {
                                 return;
                             }
                             renderScheduled = true;
                             QTimer::singleShot(0, &widget, [&widget, &renderScheduled] {
                                 renderScheduled = false;
                                 widget.renderWindow()->Render();
                             });
                         });

        Probe probe;
        Writer writer(
            ring, points, &handler,
            [&handler] { handler.MsgUpdateRealtimePointsBaseFrameHandle(); }, &probe);
        MeasureAndReport(state, stats, probe, ring, writer.published);
        writer.Stop();
        RunEventLoopFor(0.2);
        window->RemoveObserver(onRender);
    }
}

// The floor: one poly data of the newest two frames, its arrays replaced, one render per frame.
class Floor {
public:
    explicit Floor(int pointsPerFrame) : m_pointsPerFrame(pointsPerFrame)
    {
        const vtkIdType total = static_cast<vtkIdType>(pointsPerFrame) * kWindowFrames;
        m_positions->SetNumberOfComponents(3);
        m_positions->SetNumberOfTuples(total);
        std::fill_n(m_positions->GetPointer(0), total * 3, 0.0f);
        m_colours->SetName("RGBA");
        m_colours->SetNumberOfComponents(4);
        m_colours->SetNumberOfTuples(total);
        std::fill_n(m_colours->GetPointer(0), total * 4, static_cast<unsigned char>(0));
        vtkNew<vtkPoints> points;
        points->SetData(m_positions);
        vtkNew<vtkIdTypeArray> offsets;
        vtkNew<vtkIdTypeArray> connectivity;
        offsets->SetNumberOfTuples(total + 1);
        connectivity->SetNumberOfTuples(total);
        for (vtkIdType i = 0; i < total; ++i) {
            offsets->SetValue(i, i);
            connectivity->SetValue(i, i);
        }
        offsets->SetValue(total, total);
        vtkNew<vtkCellArray> verts;
        verts->SetData(offsets, connectivity);
        m_data->SetPoints(points);
        m_data->SetVerts(verts);
        m_data->GetPointData()->SetScalars(m_colours);
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputData(m_data);
        mapper->SetColorModeToDirectScalars();
        m_actor->SetMapper(mapper);
        m_actor->GetProperty()->SetPointSize(kPointSize);

        m_window->SetMultiSamples(0);
        m_window->SetSize(kWidth, kHeight);
        m_window->AddRenderer(m_renderer);
        m_renderer->AddActor(m_actor);
        vtkCamera* camera = m_renderer->GetActiveCamera();
        camera->SetPosition(-70.0, 0.0, 30.0);
        camera->SetFocalPoint(0.0, 0.0, 0.0);
        camera->SetViewUp(0.0, 0.0, 1.0);
        // Every point of a frame lies within this range, as within the view's.
        camera->SetClippingRange(0.5, 1000.0);
        m_window->Render();
    }

    vtkRenderWindow* Window() { return m_window; }

    // Replaces the older half of the arrays by the newest frame and renders.
    void Show(FrameCloudSource& source)
    {
        FrameCloud cloud;
        int slot = -1;
        if (source.TakeFrameCloud(cloud, slot) != 1) {
            return;
        }
        const size_t count = std::min(cloud->points.size(), static_cast<size_t>(m_pointsPerFrame));
        const vtkIdType base = static_cast<vtkIdType>(m_half) * m_pointsPerFrame;
        float* position = m_positions->GetPointer(base * 3);
        unsigned char* colour = m_colours->GetPointer(base * 4);
        for (size_t i = 0; i < count; ++i) {
            const pcl::PointXYZRGBA& p = cloud->points[i];
            position[3 * i] = p.x;
            position[3 * i + 1] = p.y;
            position[3 * i + 2] = p.z;
            colour[4 * i] = p.r;
            colour[4 * i + 1] = p.g;
            colour[4 * i + 2] = p.b;
            colour[4 * i + 3] = p.a;
        }
        source.ReleaseFrameCloud(slot);
        m_half = (m_half + 1) % kWindowFrames;
        m_positions->Modified();
        m_colours->Modified();
        m_data->Modified();
        m_window->Render();
    }

private:
    int m_pointsPerFrame;
    int m_half = 0;
    vtkNew<vtkFloatArray> m_positions;
    vtkNew<vtkUnsignedCharArray> m_colours;
    vtkNew<vtkPolyData> m_data;
    vtkNew<vtkActor> m_actor;
    vtkNew<vtkRenderer> m_renderer;
    vtkNew<vtkRenderWindow> m_window;
};

void BM_Floor(benchmark::State& state)
{
    const int points = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Floor floor(points);
        FrameStats stats;
        vtkNew<vtkCallbackCommand> onRender;
        ObserveRenders(floor.Window(), stats, onRender);
        FrameCloudRing ring;
        ring.PrepareRoom(static_cast<size_t>(points));
        RingSource source(ring, stats);
        QObject context;
        Probe probe;
        Writer writer(
            ring, points, &context, [&floor, &source] { floor.Show(source); }, &probe);
        MeasureAndReport(state, stats, probe, ring, writer.published);
        writer.Stop();
        RunEventLoopFor(0.2);
        floor.Window()->RemoveObserver(onRender);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Floor and view side by side at each size: one sensor at a fifth of its rate, the demo
    // hub, a full hub at a fifth, a full hub at the real rate.
    for (int points : {2500, 7500, 27000, 108000}) {
        for (const auto& path :
             {std::make_pair("Floor", &BM_Floor), std::make_pair("View", &BM_View)}) {
            benchmark::RegisterBenchmark(path.first, path.second)
                ->Arg(points)
                ->Iterations(1)
                ->Unit(benchmark::kSecond)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    // The widget wants the default surface format set before the application exists.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    TimedApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
