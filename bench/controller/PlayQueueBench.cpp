// SPDX-License-Identifier: GPL-3.0-or-later
// The play queue at 100,000 tracks: saving and restoring beside RapidJSON doing the same
// array straight, deleting scattered rows with shuffle and undo beside a plain vector, and
// the memory a hundred undoable edits keep.

#include "controller/app/UndoStack.h"
#include "controller/queue/LocalPlayQueue.h"
#include "controller/queue/StreamLocationResolver.h"
#include "library/tracks/Track.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <random>

using namespace Corvelane;
using namespace Corvelane::Controller;

namespace {

constexpr std::size_t kTracks = 100000;

std::vector<Data::Track> libraryTracks(std::size_t count)
{
    std::vector<Data::Track> tracks;
    tracks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        Data::Track track = Data::Track::loadById(nullptr, static_cast<std::int64_t>(i + 1), false);
        track.type = Data::TrackType::libraryTrack;
        track.title = "Track number " + std::to_string(i);
        track.totalTime = 180.5 + double(i % 300);
        tracks.push_back(std::move(track));
    }
    return tracks;
}

std::shared_ptr<LocalPlayQueue> filledQueue(UndoStack& undo, std::size_t count)
{
    auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(9));
    queue->setTracks(libraryTracks(count), 0, false, std::nullopt);
    return queue;
}

std::vector<std::size_t> scattered(std::size_t count, std::size_t of)
{
    std::mt19937 engine(4);
    std::vector<std::size_t> indices(of);
    for (std::size_t i = 0; i < of; ++i) indices[i] = i;
    std::shuffle(indices.begin(), indices.end(), engine);
    indices.resize(count);
    std::sort(indices.begin(), indices.end());
    return indices;
}

void QueueSaveRestore(benchmark::State& state)
{
    UndoStack undo;
    auto queue = filledQueue(undo, kTracks);
    auto restored = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(9));
    for (auto _ : state) {
        std::string text = queue->savedText();
        restored->restoreFromText(text, 0);
        benchmark::DoNotOptimize(restored->count());
    }
}
BENCHMARK(QueueSaveRestore)->Unit(benchmark::kMillisecond);

// The two halves apart, to see which one a change moves.
void QueueSave(benchmark::State& state)
{
    UndoStack undo;
    auto queue = filledQueue(undo, kTracks);
    for (auto _ : state) benchmark::DoNotOptimize(queue->savedText());
}
BENCHMARK(QueueSave)->Unit(benchmark::kMillisecond);

void QueueRestore(benchmark::State& state)
{
    UndoStack undo;
    const std::string text = filledQueue(undo, kTracks)->savedText();
    auto restored = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(9));
    for (auto _ : state) {
        restored->restoreFromText(text, 0);
        benchmark::DoNotOptimize(restored->count());
    }
}
BENCHMARK(QueueRestore)->Unit(benchmark::kMillisecond);

// The same array written and parsed straight, from plain values.
struct PlainRow {
    std::int64_t id;
    double seconds;
};

std::vector<PlainRow> plainRows()
{
    std::vector<PlainRow> rows;
    for (std::size_t i = 0; i < kTracks; ++i) rows.push_back(PlainRow{std::int64_t(i + 1), 180.5 + double(i % 300)});
    return rows;
}

void writePlain(const std::vector<PlainRow>& rows, rapidjson::StringBuffer& buffer)
{
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    for (const auto& row : rows) {
        writer.StartObject();
        writer.Key("objectSourceIntId");
        writer.Int(0);
        writer.Key("type");
        writer.Int(1);
        writer.Key("track_id");
        writer.Int64(row.id);
        writer.Key("totalTime");
        writer.Double(row.seconds);
        writer.EndObject();
    }
    writer.EndArray();
}

std::vector<PlainRow> parsePlain(const char* text, std::size_t size)
{
    rapidjson::Document document;
    document.Parse(text, size);
    std::vector<PlainRow> back;
    back.reserve(document.Size());
    for (const auto& element : document.GetArray())
        back.push_back(PlainRow{element["track_id"].GetInt64(), element["totalTime"].GetDouble()});
    return back;
}

void RapidJsonArrayWriteParse(benchmark::State& state)
{
    const auto rows = plainRows();
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        writePlain(rows, buffer);
        auto back = parsePlain(buffer.GetString(), buffer.GetSize());
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(RapidJsonArrayWriteParse)->Unit(benchmark::kMillisecond);

void RapidJsonArrayWrite(benchmark::State& state)
{
    const auto rows = plainRows();
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        writePlain(rows, buffer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
}
BENCHMARK(RapidJsonArrayWrite)->Unit(benchmark::kMillisecond);

void RapidJsonArrayParse(benchmark::State& state)
{
    rapidjson::StringBuffer buffer;
    writePlain(plainRows(), buffer);
    for (auto _ : state) {
        auto back = parsePlain(buffer.GetString(), buffer.GetSize());
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(RapidJsonArrayParse)->Unit(benchmark::kMillisecond);

void QueueDeleteScatteredWithUndo(benchmark::State& state)
{
    UndoStack undo;
    auto queue = filledQueue(undo, kTracks);
    queue->setShuffleMode(true);
    queue->playingIndex = kTracks / 2;
    const auto rows = scattered(1000, kTracks);
    for (auto _ : state) {
        queue->removeTracks(rows, "Delete Tracks");
        undo.undo();
        undo.clear();
    }
}
BENCHMARK(QueueDeleteScatteredWithUndo)->Unit(benchmark::kMillisecond);

// The same rows erased from a plain vector of records in one pass, and put back.
void VectorEraseScattered(benchmark::State& state)
{
    auto tracks = libraryTracks(kTracks);
    const auto rows = scattered(1000, kTracks);
    for (auto _ : state) {
        std::vector<Data::Track> kept;
        kept.reserve(tracks.size());
        std::size_t next = 0;
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            if (next < rows.size() && rows[next] == i) {
                ++next;
                continue;
            }
            kept.push_back(tracks[i]);
        }
        benchmark::DoNotOptimize(kept.data());
        std::vector<Data::Track> previous = tracks;  // what an undo would bring back
        benchmark::DoNotOptimize(previous.data());
    }
}
BENCHMARK(VectorEraseScattered)->Unit(benchmark::kMillisecond);

// Heap in use after a hundred undoable edits, against the queue's own: reported as counters.
void QueueUndoMemory(benchmark::State& state)
{
    for (auto _ : state) {
        const std::size_t start = mallinfo2().uordblks;
        UndoStack undo;
        auto queue = filledQueue(undo, kTracks);
        const std::size_t own = mallinfo2().uordblks - start;
        const auto rows = scattered(10, kTracks - 1000);
        for (int edit = 0; edit < 100; ++edit) queue->removeTracks(rows, "Delete Tracks");
        const std::size_t withUndo = mallinfo2().uordblks - start;
        state.counters["queue_MiB"] = double(own) / (1 << 20);
        state.counters["undo_MiB"] = double(withUndo - own) / (1 << 20);
        state.counters["undo_per_queue"] = double(withUndo - own) / double(own);
    }
}
BENCHMARK(QueueUndoMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same for a queue read back from its saved text, whose library tracks are id-only.
void RestoredQueueUndoMemory(benchmark::State& state)
{
    std::string saved;
    {
        UndoStack undo;
        saved = filledQueue(undo, kTracks)->savedText();
    }
    for (auto _ : state) {
        const std::size_t start = mallinfo2().uordblks;
        UndoStack undo;
        auto queue = LocalPlayQueue::create(nullptr, &undo, nullptr, ShuffleSource::seeded(9));
        queue->restoreFromText(saved, 0);
        const std::size_t own = mallinfo2().uordblks - start;
        const auto rows = scattered(10, kTracks - 1000);
        for (int edit = 0; edit < 100; ++edit) queue->removeTracks(rows, "Delete Tracks");
        const std::size_t withUndo = mallinfo2().uordblks - start;
        state.counters["queue_MiB"] = double(own) / (1 << 20);
        state.counters["undo_MiB"] = double(withUndo - own) / (1 << 20);
        state.counters["undo_per_queue"] = double(withUndo - own) / double(own);
    }
}
BENCHMARK(RestoredQueueUndoMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
