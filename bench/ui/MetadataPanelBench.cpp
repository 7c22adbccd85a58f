// SPDX-License-Identifier: GPL-3.0-or-later
// The metadata panel beside what it draws over, in one run with the ratios printed:
// - the track panel's refill when the selection turns to 1, 100 and 5,000 tracks of a library,
//   beside the track editor's reload of the same selection without a panel (target <= 1.2);
// - a key typed into a suggestion field on a library of 100,000 tracks to the suggestions
//   window's paint, p50 and p95 over 100 keys, beside the library's suggestions for the same
//   texts alone (target <= 1.3);
// - with a display (run it under xvfb-run, font pinned), the main thread's wakeups over a
//   minute with the track panel open and nothing happening (target: at most 2 a second); the
//   seconds can be given as --wakeup-seconds=N.

#include "bench/library/LibraryBench.h"
#include "bench/support/RunTimes.h"
#include "bench/support/PinnedDisplay.h"
#include "bench/support/Wakeups.h"
#include "library/tracks/Track.h"
#include "presenters/metadata/MetadataSuggestions.h"
#include "presenters/metadata/TrackMetadataPresenter.h"
#include "ui/kit/Look.h"
#include "ui/metadata/SuggestionField.h"
#include "ui/metadata/TrackPanel.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using namespace Corvelane;
using Controller::TrackMetadataPresenter;

// 100,000 tracks of 10,000 albums by 20,000 artists; the first album holds 5,000 tracks.
struct PanelLibrary {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("cvl-metadata-panel-bench-" + std::to_string(::getpid()) + ".sqlite"))
                           .string();
    std::unique_ptr<Data::LibraryDatabase> db = Bench::newBenchLibrary(path);

    PanelLibrary()
    {
        db->runSync([&] {
            auto& c = db->connection();
            c.exec("BEGIN");
            c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
                   "INSERT INTO albums (title, title_collated, sort_title, sort_binary_title, parent_dev_or_strmid, "
                   "parent_folder, sample_rate, bitdepth, source) SELECT 'Album ' || i, 'a', 'Album ' || i, "
                   "collated_string('Album ' || i), 'dev', 'Music', 44100, 16, 0 FROM n");
            c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
                   "INSERT INTO tracks (title, title_collated, sort_title, sort_binary_title, last_frame, length_frames, "
                   "total_time_seconds, modified_date, bitrate, sample_rate, bitdepth, location_dev_or_strmid, "
                   "location_rel_path, parent_folder, source, file_type, genre, album_id, year, rating) "
                   "SELECT 'Track ' || i, 't', 'Track ' || i, collated_string('Track ' || i), 1, 1, 100, 0, 1411, "
                   "44100, 16, 'dev', 'Music/' || i || '.flac', 'Music', 0, 'flac', 'Genre ' || (i % 400), "
                   "CASE WHEN i < 5000 THEN 1 ELSE 2 + (i % 9999) END, 1990 + (i % 30), 20 * (i % 6) FROM n");
            c.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 19999) "
                   "INSERT INTO artists (name, name_collated, sort_name, sort_binary_name, source, is_performer, "
                   "is_composer, is_ensemble) SELECT 'Artist ' || i, 'a', 'Artist ' || i, collated_string('Artist ' || "
                   "i), 0, i % 3 = 0, i % 3 = 1, i % 3 = 2 FROM n");
            c.exec("INSERT INTO tracks_artists (track_id, artist_id) SELECT track_id, 1 + (track_id % 20000) FROM tracks");
            c.exec("INSERT INTO albums_artists (album_id, artist_id) SELECT album_id, album_id FROM albums");
            c.exec("COMMIT");
            c.exec("ANALYZE");
        });
    }
    ~PanelLibrary()
    {
        db.reset();
        std::filesystem::remove(path);
    }
    std::vector<Data::Track> firstTracks(std::size_t count)
    {
        std::vector<Data::Track> tracks;
        for (std::int64_t id = 1; id <= std::int64_t(count); ++id) tracks.push_back(Data::Track::loadById(db.get(), id, true));
        return tracks;
    }
};

PanelLibrary& library()
{
    static PanelLibrary made;
    return made;
}

// The selection turns from one track to `count` and back, with or without the panel bound.
void refill(benchmark::State& state)
{
    const auto count = std::size_t(state.range(0));
    const std::vector<Data::Track> selection = library().firstTracks(count);
    const std::vector<Data::Track> other = library().firstTracks(1);
    auto withPanel = TrackMetadataPresenter::create(*library().db, other);
    Ui::TrackPanel panel(withPanel, {});
    panel.resize(360, 720);
    panel.show();
    auto alone = TrackMetadataPresenter::create(*library().db, other);
    Bench::Interleaved runs;
    for (auto _ : state) {
        runs = {};
        runs.run(
            9,
            [&] {
                const auto start = Bench::Clock::now();
                withPanel->refillTracks(selection);
                QApplication::processEvents();
                const double seconds = Bench::secondsSince(start);
                withPanel->refillTracks(other);
                return seconds;
            },
            [&] {
                const auto start = Bench::Clock::now();
                alone->refillTracks(selection);
                const double seconds = Bench::secondsSince(start);
                alone->refillTracks(other);
                return seconds;
            });
    }
    runs.report(state, "panel_ms", "reload_ms", "ratio");
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::size_t(share * double(values.size() - 1))];
}

struct KeyTimes {
    double p50 = 0, p95 = 0, aloneP50 = 0, aloneP95 = 0;
};

// 100 keys: ten ten-letter words typed into an artists field, each key timed from its press to
// the suggestions window's paint; the same prefixes asked of the library alone.
KeyTimes keystrokes()
{
    Controller::Editor::MetadataEditorPresenter presenter(*library().db);
    Ui::SuggestionField field;
    field.setSuggestionSource([&](const std::string& typed) {
        std::vector<Controller::Editor::SuggestionItem> items;
        presenter.suggestionsFor(8, typed, items);
        return items;
    });
    field.resize(300, 24);
    field.show();
    QApplication::setActiveWindow(&field);
    field.setFocus();
    std::vector<double> typedTimes, aloneTimes;
    const std::string word = "Artist 123";
    for (int round = 0; round < 10; ++round) {
        field.clear();
        for (std::size_t i = 0; i < word.size(); ++i) {
            const QString key = QString(QChar(word[i]));
            const auto start = Bench::Clock::now();
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
            QApplication::sendEvent(&field, &press);
            if (QWidget* popup = field.suggestionList() ? field.suggestionList()->window() : nullptr) {
                const QPixmap painted = popup->grab();
                benchmark::DoNotOptimize(painted.cacheKey());
            }
            typedTimes.push_back(Bench::secondsSince(start));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, key);
            QApplication::sendEvent(&field, &release);
            // The field completes the word in place; the next key goes after what was typed.
            field.setText(QString::fromStdString(word.substr(0, i + 1)));

            std::vector<Controller::Editor::SuggestionItem> items;
            const auto alone = Bench::Clock::now();
            presenter.suggestionsFor(8, word.substr(0, i + 1), items);
            aloneTimes.push_back(Bench::secondsSince(alone));
        }
    }
    field.cancelSuggestions();
    return {percentile(typedTimes, 0.5), percentile(typedTimes, 0.95), percentile(aloneTimes, 0.5),
            percentile(aloneTimes, 0.95)};
}

}  // namespace

int main(int argc, char** argv)
{
    const bool display = Corvelane::Bench::pinDisplay();
    const int seconds = Corvelane::Bench::wakeupSeconds(argc, argv);
    QApplication app(argc, argv);
    Ui::applyLook(Ui::Appearance::Dark, false);
    Dispatch::MainQueue::instance().bindToCurrentThread();
    library();

    benchmark::RegisterBenchmark("TrackPanel/refill", refill)->Arg(1)->Arg(100)->Arg(5000)->Iterations(1)->Unit(
        benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    Bench::RunTimes collector;
    benchmark::RunSpecifiedBenchmarks(&collector);

    const KeyTimes keys = keystrokes();
    std::printf("A key in a suggestion field to the suggestions' paint, 100 keys over 100,000 tracks: p50 %.2f ms, "
                "p95 %.2f ms; the library's suggestions alone p50 %.2f ms, p95 %.2f ms; ratios %.2f and %.2f "
                "(target <= 1.3)\n",
                keys.p50 * 1000, keys.p95 * 1000, keys.aloneP50 * 1000, keys.aloneP95 * 1000,
                keys.p50 / std::max(keys.aloneP50, 1e-9), keys.p95 / std::max(keys.aloneP95, 1e-9));
    std::printf("The refill ratios are the 'ratio' counters above: the panel's refill over the editor's reload "
                "(target <= 1.2)\n");

    if (!display || seconds <= 0) {
        std::printf("Wakeups at rest: not measured (no display; run under xvfb-run)\n");
        benchmark::Shutdown();
        return 0;
    }
    // The panel open over one track, nothing moving: count the main thread's sleeps and wakeups.
    auto editor = TrackMetadataPresenter::create(*library().db, library().firstTracks(1));
    Ui::TrackPanel panel(editor, {});
    panel.resize(360, 720);
    panel.show();
    Corvelane::Bench::printWakeupsAtRest(app, seconds, "the track panel open and idle");
    benchmark::Shutdown();
    return 0;
}
