// SPDX-License-Identifier: GPL-3.0-or-later
// Two tabs of the settings window from nothing to their first painted frame. The local library
// tab: its rows (titles, subtitles, labels, the folders table, thirteen text buttons, three check
// boxes, the sort order pop-up and the metadata help button) built with the interface's own
// controls, beside the same rows built with the stock QPushButton, QCheckBox and QComboBox the tab
// used before. The audio tab under the tab row: the row of five page tabs, the output device box
// (the device button, the certified-device button, the rate lines, the lock and the analyser
// button) and the seven signal-path rows, with the drawn tab row, device button and lock beside
// the stock QTabBar and QPushButtons they replace. Offscreen, with the interface font pinned; one
// run prints both ratios (target <= 1.2).

#include "bench/support/OffscreenRun.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/controls/HelpButton.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/PopupButtons.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/SelfDrawnButtons.h"
#include "ui/controls/TextButtons.h"

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace Corvelane;

// Times two pages of rows, each built from scratch and painted once per iteration in two variants.
// The table kRows drives the library page: buildAndPaint walks it, makes labels and tables itself,
// and asks the Maker it is given, ours or stock, for the other controls. The audio page is written
// out in buildAudioTab, where one flag picks the variant. The thin benchmark functions bind each
// variant to its builder, and main registers them, then divides the own time by the stock time for
// each page. Nothing is kept between iterations, so the cost of construction is part of the
// result.
enum class Kind { title, subtitle, button, check, popup, help, table };
// One entry of kRows. A null or empty label puts no text beside the control, and control holds the
// button's own text, null where the kind has none.
struct Row {
    Kind kind;
    const char* label;
    const char* control;
};

// The tab's rows, top to bottom, as the page lays them out.
const Row kRows[] = {
    {Kind::title, "Local Library", nullptr},
    {Kind::subtitle, "The music on this computer and on the disks and shares it reaches", nullptr},
    {Kind::title, "Synchronised folders", nullptr},
    {Kind::button, "The library follows these folders", "Add a folder"},
    {Kind::table, nullptr, nullptr},
    {Kind::check, "Synchronise the folders at start-up", nullptr},
    {Kind::help, "Metadata", nullptr},
    {Kind::subtitle, "Completing what the tags of new tracks leave out", nullptr},
    {Kind::check, "Store the identifiers found by fingerprinting", nullptr},
    {Kind::check, "Complete missing metadata when synchronising", nullptr},
    {Kind::title, "iTunes and Music library", nullptr},
    {Kind::button, "Never synchronised", "Synchronise now"},
    {Kind::button, "", "Remove"},
    {Kind::button, "Tracks whose files went missing wait in the trash", "Show the trash"},
    {Kind::title, "Loudness analysis", nullptr},
    {Kind::button, "Analyse the library's albums", "Start"},
    {Kind::title, "Maintenance", nullptr},
    {Kind::button, "Check the library's integrity", "Check"},
    {Kind::button, "Rebuild the indexes", "Rebuild"},
    {Kind::button, "Compact the library", "Compact"},
    {Kind::button, "Compute the sort keys again", "Compute"},
    {Kind::title, "Sort order", nullptr},
    {Kind::popup, "Sort the names as in", nullptr},
    {Kind::title, "Library location", nullptr},
    {Kind::button, "/home/listener/.local/share/Corvelane", "Change"},
    {Kind::title, "Backup", nullptr},
    {Kind::button, "", "Back up"},
    {Kind::button, "", "Restore"},
};

using Maker = std::function<QWidget*(Kind kind, const QString& title, QWidget* parent)>;

// Returns a new widget owned by parent, with the same signature as ours so that either can serve
// as the Maker. Title, subtitle and table end in the default branch, but buildAndPaint handles
// those kinds before it calls the maker. A new Kind needs a case in both makers or a branch there,
// or a null widget reaches addWidget.
QWidget* stock(Kind kind, const QString& title, QWidget* parent)
{
    switch (kind) {
    case Kind::button: return new QPushButton(title, parent);
    // The title is not used: the text of a check row stands in the separate label to its left.
    case Kind::check: return new QCheckBox(parent);
    case Kind::popup: {
        auto* popup = new QComboBox(parent);
        // The same three entries as in ours, so that both pop-ups are filled with equal work.
        popup->addItems({QStringLiteral("English"), QStringLiteral("Français"), QStringLiteral("Deutsch")});
        return popup;
    }
    case Kind::help: return new QPushButton(QStringLiteral("?"), parent);
    default: return nullptr;
    }
}

QWidget* ours(Kind kind, const QString& title, QWidget* parent)
{
    switch (kind) {
    case Kind::button: return new Ui::PushButton(title, Ui::ButtonType::momentaryPush, parent);
    case Kind::check: return new Ui::CheckButton(QString(), parent);
    case Kind::popup: {
        auto* popup = new Ui::SettingsPopupButton(parent);
        popup->addItems({QStringLiteral("English"), QStringLiteral("Français"), QStringLiteral("Deutsch")});
        return popup;
    }
    case Kind::help: {
        auto* help = new Ui::HelpButton(parent);
        // Pins the button to its size hint, so the row's layout cannot stretch it.
        help->setFixedSize(help->sizeHint());
        return help;
    }
    default: return nullptr;
    }
}

// The whole loop body is timed: construction, layout, show, paint, and the destruction of page at
// the closing brace, which deletes its child widgets and layouts.
void buildAndPaint(benchmark::State& state, const Maker& make)
{
    for (auto _ : state) {
        QWidget page;
        page.resize(1000, 1400);
        auto* column = new QVBoxLayout(&page);
        for (const Row& row : kRows) {
            if (row.kind == Kind::title || row.kind == Kind::subtitle) {
                auto* label = new QLabel(QString::fromUtf8(row.label), &page);
                // Only subtitles may wrap; a title stays on one line.
                label->setWordWrap(row.kind == Kind::subtitle);
                column->addWidget(label);
                continue;
            }
            if (row.kind == Kind::table) {
                // No rows and four columns: the table costs its frame, header and empty viewport,
                // with the minimum height keeping room for it.
                auto* table = new QTableWidget(0, 4, &page);
                table->setMinimumHeight(160);
                column->addWidget(table);
                continue;
            }
            auto* line = new QHBoxLayout;
            // Stretch 1 gives the label the spare width and moves the control to the right. With
            // an empty label, as for "Remove", no QLabel is made and the control has the line to
            // itself.
            if (row.label && *row.label) line->addWidget(new QLabel(QString::fromUtf8(row.label), &page), 1);
            // A null control becomes an empty title, as for the check, popup and help rows.
            line->addWidget(make(row.kind, QString::fromUtf8(row.control ? row.control : ""), &page));
            // The line was made without a parent; adding it here hands it to the column, and so to
            // the page.
            column->addLayout(line);
        }
        page.show();
        Bench::paintOnce(page);
    }
}

void ownControls(benchmark::State& state)
{
    buildAndPaint(state, ours);
}

void stockWidgets(benchmark::State& state)
{
    buildAndPaint(state, stock);
}

const char* const kTabs[] = {"AUDIO", "LOCAL LIBRARY", "STREAMING", "APPEARANCE", "MY ACCOUNT"};
const char* const kStages[] = {"Loading and decoding", "Processing",   "Upsampling",  "Volume levelling",
                               "Software volume",      "Device volume", "Device input"};

// The audio tab with the tab row, device button and lock of one kind or the other; the rest of
// the tab is the same in both.
void buildAudioTab(benchmark::State& state, bool drawn)
{
    for (auto _ : state) {
        QWidget page;
        page.resize(1000, 900);
        auto* column = new QVBoxLayout(&page);
        if (drawn) {
            std::vector<QString> labels;
            for (const char* tab : kTabs) labels.push_back(QString::fromLatin1(tab));
            auto* tabs = new Ui::SegmentedControl(Ui::SegmentedControl::Kind::settings, std::move(labels), &page);
            tabs->setAccessibleRole(Ui::AccessibleItemRole::pageTab);
            tabs->fitSegmentsToLabels();
            // QTabBar makes its first added tab current by itself; here index 0, "AUDIO", is
            // selected explicitly, so both variants show the same tab.
            tabs->setSelectedSegment(0);
            column->addWidget(tabs);
        } else {
            auto* tabs = new QTabBar(&page);
            // Tabs keep their own widths instead of filling the bar.
            tabs->setExpanding(false);
            tabs->setDrawBase(false);
            for (const char* tab : kTabs) tabs->addTab(QString::fromLatin1(tab));
            column->addWidget(tabs);
        }
        auto* device = new QGridLayout;
        // The two button classes share only a base, so one branch is cast to QAbstractButton for
        // the conditional to have a type.
        QAbstractButton* deviceButton = drawn ? static_cast<QAbstractButton*>(new Ui::CustPopupButton({}, &page))
                                              : new QPushButton(&page);
        deviceButton->setText(QStringLiteral("USB Audio DAC (hw:1,0)"));
        device->addWidget(deviceButton, 0, 0);
        device->addWidget(new QLabel(QStringLiteral("USB"), &page), 0, 1);
        device->addWidget(new Ui::PushButton(QStringLiteral("Certified device"), Ui::ButtonType::momentaryPush, &page), 0, 2);
        // Row 1, column 0, spanning one row and three columns, so the long rate line does not
        // widen the first column alone.
        device->addWidget(new QLabel(QStringLiteral("PCM 44.1 48 88.2 96 176.4 192 352.8 384 kHz"), &page), 1, 0, 1, 3);
        device->addWidget(new QLabel(QStringLiteral("DSD 64 128 256"), &page), 2, 0, 1, 3);
        device->addWidget(new QLabel(QStringLiteral("Stereo"), &page), 3, 0);
        QAbstractButton* lock = nullptr;
        if (drawn) {
            auto* artwork = new Ui::ArtworkButton(Ui::ArtworkKind::settingsLock, &page);
            artwork->setFixedSize(22, 22);
            lock = artwork;
        } else {
            lock = new QPushButton(&page);
        }
        // Set through the base class, so both locks can be toggled.
        lock->setCheckable(true);
        device->addWidget(lock, 4, 0);
        device->addWidget(new QLabel(QStringLiteral("Playback holds the device"), &page), 4, 1);
        device->addWidget(new Ui::PushButton(QStringLiteral("Analyse the file"), Ui::ButtonType::momentaryPush, &page), 4, 2);
        column->addLayout(device);
        for (const char* stage : kStages) {
            auto* line = new QHBoxLayout;
            line->addWidget(new QLabel(QString::fromLatin1(stage), &page));
            line->addWidget(new QLabel(QStringLiteral("On"), &page), 1);
            line->addWidget(new Ui::ArtworkView(Ui::ArtworkKind::settingsTriangle, &page));
            line->addWidget(new QLabel(QStringLiteral("44.1 kHz 24 bit"), &page), 1);
            line->addWidget(new Ui::SettingsOpenButton(&page));
            column->addLayout(line);
        }
        page.show();
        Bench::paintOnce(page);
    }
}

void audioOwnControls(benchmark::State& state)
{
    buildAudioTab(state, true);
}

void audioStockWidgets(benchmark::State& state)
{
    buildAudioTab(state, false);
}

}  // namespace

int main(int argc, char** argv)
{
    // Not const, because operator[] below may insert: a name with no measured time reads as 0.
    auto times = Bench::runOffscreen(argc, argv, [] {
        benchmark::RegisterBenchmark("SettingsTab/ownControls", ownControls)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("SettingsTab/stockWidgets", stockWidgets)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("AudioTab/ownControls", audioOwnControls)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("AudioTab/stockWidgets", audioStockWidgets)->Unit(benchmark::kMillisecond);
    });
    const double own = times["SettingsTab/ownControls"];
    const double plain = times["SettingsTab/stockWidgets"];
    // Both times must be positive, which also rules out a division by zero. For example, 12 ms
    // against 10 ms prints 1.20, just on the target.
    if (own > 0 && plain > 0)
        std::printf("the local library tab's first paint: %.2f ms with our controls, %.2f ms with stock widgets, "
                    "ratio %.2f (target <= 1.2)\n",
                    own, plain, own / plain);
    const double audio = times["AudioTab/ownControls"];
    const double audioPlain = times["AudioTab/stockWidgets"];
    if (audio > 0 && audioPlain > 0)
        std::printf("the audio tab's first paint under the tab row: %.2f ms with our controls, %.2f ms with stock "
                    "widgets, ratio %.2f (target <= 1.2)\n",
                    audio, audioPlain, audio / audioPlain);
    // The ratios are only printed; missing a target does not change the exit status.
    return 0;
}
