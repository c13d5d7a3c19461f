#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QFile>
#include <QObject>
#include <QString>

#include "core/ExtrinsicTransform.h"
#include "files/convert_request.h"
#include "files/vrk_format.h"
#include "points/point_records.h"

// Converts every point of one recorded file into one CSV or LAS file: the parse step indexes
// the frames from their headers, the conversion step reads and converts rounds of small frames
// on several threads, which a writer thread of the run writes in order while the next rounds
// convert (at most three rounds held), and converts a large frame alone into a buffer
// allocated once, written in pieces of about 1 MiB. Only the frame index grows with the file.
// One subclass per target format and source version; each names its row of (layout, format)
// and runs the shared steps.
//
// Lives in the converter thread; created, run and deleted there by ConverterTask. Its callers
// take no lock; the threads of a run are started and ended inside Run.
class ConvertOperator : public QObject {
    Q_OBJECT

public:
    ~ConvertOperator() override;

    // Paths, point limit and threads of the next Run; the operator keeps its own copies.
    void SetRequest(const ConvertRequest& request);
    // Read once per frame: when it turns true the run ends with ConvertResult::Stopped.
    void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }

    // Parse, convert, set the result, close both files. A run that fails after it opened the
    // target, or is stopped, removes the target, so no partial file is left; a run that ends at
    // the point limit or had to leave out damaged parts leaves a complete file.
    virtual void Run() = 0;

    int GetResult() const { return m_result; }
    uint64_t GetPointCount() const;

signals:
    // 1 to 99 as frames complete (only when the whole percentage grows), 100 at success, -1
    // after a failure of the conversion step.
    void MsgConvertPercent(int percent);

protected:
    ConvertOperator(VrkLayout layout, ConvertType format);
    void RunSteps();

private:
    struct Output;
    struct FrameJob;

    // 1 parsed; -1 not a convertible file; -2 the source cannot be opened.
    int ParseSource();
    // 1 done; 0 stopped; -1 a frame of the index cannot be read; -2 the target cannot be opened
    // or written; -3 point limit reached.
    int ConvertFrames();
    int ParseHeader10();
    int ParseHeader11();
    size_t ReadSource(int64_t offset, uint8_t* out, size_t size);
    // Frames [first, end) that convert on several threads at once: small frames whose index
    // entries are usable, read whole, and whose points cannot reach the point limit. Converts
    // and writes them in order and returns the end of what it converted (first when nothing).
    size_t ConvertRound(size_t first, unsigned threads, int& lastPercent);
    // Converts the records of one whole frame into out; false when the point limit was reached.
    // These four run on several threads at once for different frames: they read only what the
    // parse step set up and write only into out (and, for the run's buffer, the target).
    bool ConvertFrame(const uint8_t* frame, size_t size, const VrkFrameIndexEntry& entry,
                      Output& out);
    bool ConvertRecord11(const uint8_t* record, size_t size, Output& out);
    bool ConvertRecord10(const uint8_t* record, Output& out);
    // Formats one return into out; false once the point limit is reached.
    bool WritePoint(const PclPointDetail& point, Output& out);
    // Waits until every queued round's frames are written; every other write to the target
    // comes after it.
    void FinishWrites();
    // Writes the queued rounds and ends the writer thread.
    void StopWriter();
    // The writer thread: writes each queued round's frames in order.
    void WriteRounds();
    // Writes the run's own buffer out.
    bool WriteBuffer();
    bool WriteBytes(const uint8_t* data, size_t size);

    const VrkLayout m_layout;
    const ConvertType m_format;
    const std::atomic<bool>* m_stop = nullptr;

    QString m_sourcePath;
    QString m_targetPath;
    uint64_t m_pointLimit = kConvertMaxPointCount;
    unsigned m_threads = 0;
    QFile m_sourceFile;
    QFile m_targetFile;
    int m_result = static_cast<int>(ConvertResult::Succeeded);

    uint8_t m_deviceCount = 0;
    std::vector<VrkDeviceInfo> m_devices;
    // One per device record, in file order: a record's device index byte selects by position.
    std::vector<ExtrinsicTransform> m_transforms;
    std::vector<VrkFrameIndexEntry> m_frames;
    int64_t m_firstFrameOffset = 0;
    // The parse's frame walk ended before the end of the file (a cut or damaged tail).
    bool m_tailDamaged = false;
    int64_t m_sourceSize = 0;
    // The run's own buffer, flushed to the target in pieces of about 1 MiB; it also counts the
    // points and records of the frames converted one at a time.
    std::unique_ptr<Output> m_out;
    std::vector<uint8_t> m_frame;
    // Frames converted side by side: each one's bytes and output, reused from round to round.
    // Three sets, taken in turn: up to two rounds wait for or are written by m_writer while the
    // next converts into the third.
    static constexpr size_t kSides = 3;
    std::vector<FrameJob> m_jobs[kSides];
    size_t m_jobsSide = 0;
    struct QueuedRound {
        size_t side;
        size_t frames;
    };
    // Guards m_writeQueue, m_sideQueued and m_writerStop.
    std::mutex m_writeMutex;
    std::condition_variable m_roundQueued;
    std::condition_variable m_writeDone;
    std::deque<QueuedRound> m_writeQueue;
    bool m_sideQueued[kSides] = {};
    bool m_writerStop = false;
    std::thread m_writer;
    // The source opened once more for each thread that reads frames side by side.
    std::vector<std::unique_ptr<QFile>> m_readers;
    // Set by whichever thread writes the target; read after the writer finished or joined.
    std::atomic<bool> m_writeFailed{false};
    // The target was opened by this run, so a failed run may remove it.
    bool m_targetCreated = false;
};
