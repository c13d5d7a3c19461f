#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include <QString>

#include "points/LidarColorCoding.h"
#include "points/point_records.h"

// Reading a whole CSV point file fast. The file is cut into blocks of a fixed size, and a line
// belongs to the block its first byte lies in. A first pass counts the lines of each block on
// several threads, so the records and the display cloud are sized once and every block knows
// which rows are its own; a second pass parses the blocks on several threads straight into
// their final places, each thread reading its blocks into a buffer of its own. A block whose
// lines are no longer the ones counted (the file changed in between) fails the parse before it
// writes beyond its own rows, so no row is written by two threads or left unwritten. The count
// ends at the first line after the header that cannot be a row, too short to hold a row's
// separators or too long, so storage is sized only for lines that may be rows: no file takes
// more than the densest valid file of its size. Memory beyond the points is a buffer per
// thread, whatever the file's size, allocated in the caller's thread before the others start,
// so a failed allocation (std::bad_alloc) reaches the caller. Rows, colours and progress
// reports are the ones a line-by-line read gives.

// Bytes in each block.
constexpr int64_t kCsvBlockSize = int64_t{4} << 20;

struct CsvLineScan {
    // Lines in [0, end), a last line without a line end included.
    uint64_t lines = 0;
    // Where reading stops: the end of the file, or the start of the first line that cannot be a
    // row (badLine): after the header, a line with fewer bytes before its line feed (or before
    // the file's end) than a row's 18 separators; any line longer than the longest line allowed.
    int64_t end = 0;
    bool badLine = false;
    bool readable = true;
    // Lines that start in each block of [0, end), adding up to lines: block k is [k, k + 1)
    // times kCsvBlockSize, cut at end.
    std::vector<uint64_t> blockLines;
};

// Reads the file of this size on up to threads threads; a line counts with its line feed.
CsvLineScan ScanCsvLines(const QString& path, int64_t size, int64_t maxLineLength,
                         unsigned threads);

// A row's display point: its position and its colour.
struct CsvPoint {
    float x;
    float y;
    float z;
    uint8_t r;
    uint8_t g;
    uint8_t b;
    uint8_t a;
};

// Maps the pages of [storage, storage + bytes) in on up to threads threads by writing a byte of
// each; the storage must hold no objects yet.
void MapInPages(void* storage, size_t bytes, unsigned threads);

// Storage for a load's records and display points. Mapping in this much fresh memory is the
// costly part of making them, and a vector makes its elements on one thread, so allocate()
// maps in the pages of the first mapBytes bytes on all threads before the vector gets the
// storage. Elements are made by default-initialisation: a trivial one such as CsvPoint stays
// unwritten until the parse fills it, a record gets its members' initial values.
template <typename T>
class MappedInAllocator {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "plain new aligns T");

public:
    using value_type = T;
    // Any instance frees what any other allocated; the state only shapes allocate().
    using is_always_equal = std::true_type;

    MappedInAllocator() = default;
    MappedInAllocator(size_t mapBytes, unsigned threads) : m_mapBytes(mapBytes), m_threads(threads)
    {
    }
    template <typename U>
    MappedInAllocator(const MappedInAllocator<U>& other) noexcept
        : m_mapBytes(other.MapBytes()), m_threads(other.Threads())
    {
    }

    T* allocate(size_t n)
    {
        void* storage = ::operator new(n * sizeof(T));
        MapInPages(storage, std::min(m_mapBytes, n * sizeof(T)), m_threads);
        return static_cast<T*>(storage);
    }
    void deallocate(T* storage, size_t) noexcept { ::operator delete(storage); }

    template <typename U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    size_t MapBytes() const { return m_mapBytes; }
    unsigned Threads() const { return m_threads; }

private:
    size_t m_mapBytes = 0;
    unsigned m_threads = 1;
};

template <typename T, typename U>
bool operator==(const MappedInAllocator<T>&, const MappedInAllocator<U>&) noexcept
{
    return true;
}

template <typename T, typename U>
bool operator!=(const MappedInAllocator<T>&, const MappedInAllocator<U>&) noexcept
{
    return false;
}

// A chunk of loaded records, and the loaded display points.
using CsvRecords = std::vector<PclPointDetail, MappedInAllocator<PclPointDetail>>;
using CsvPoints = std::vector<CsvPoint, MappedInAllocator<CsvPoint>>;

// Where the parsed rows go: row r (line r + 1, the first line being the header) into
// chunks[r / chunkSize][r % chunkSize] and cloud[r], both already sized for rows rows.
struct CsvRowSink {
    CsvRecords* chunks = nullptr;
    size_t chunkSize = 1;
    CsvPoint* cloud = nullptr;
    uint64_t rows = 0;
    // Every point is coloured by these settings, highlighted, with point code 0; modes that
    // give no colour keep startColour.
    ColorCodingSettings colours;
    ColorRgb startColour;
    // Progress is the end of each row's line times 100 over this, the file's size (at least the
    // scan's end).
    int64_t fileSize = 1;
};

// Threads worth starting for a file of this many bytes (1 for small files).
unsigned CsvLoadThreads(int64_t bytes);

// Parses the lines of the scan's [0, end) into the sink on up to threads threads. report gets,
// in file order and while the parse goes on, the whole percent of each row's line end wherever
// it changes, for the rows before the first line that is no row. false at such a line, at a
// read failure, or when a block holds other lines than the scan counted (the file changed in
// between), or when the sink's file size is below the scan's end; each block writes only the rows
// of the lines the scan counted in it.
bool ParseCsvLines(const QString& path, const CsvLineScan& scan, int64_t maxLineLength,
                   unsigned threads, const CsvRowSink& sink,
                   const std::function<void(int)>& report);
