// The local library tab of the settings window from nothing to its first painted frame: its rows
// (titles, subtitles, labels, the folders table, thirteen text buttons, three check boxes, the
// sort order pop-up and the metadata help button) built with the interface's own controls, beside
// the same rows built with the stock QPushButton, QCheckBox and QComboBox the tab used before.
// Offscreen, with the interface font pinned; one run prints the ratio (target <= 1.2).

#include "bench/support/OffscreenRun.h"
#include "ui/controls/HelpButton.h"
#include "ui/controls/PopupButtons.h"
#include "ui/controls/SelfDrawnButtons.h"
#include "ui/controls/TextButtons.h"

#include <benchmark/benchmark.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

namespace {

using namespace Corvelane;

enum class Kind { title, subtitle, button, check, popup, help, table };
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

QWidget* stock(Kind kind, const QString& title, QWidget* parent)
{
    switch (kind) {
    case Kind::button: return new QPushButton(title, parent);
    case Kind::check: return new QCheckBox(parent);
    case Kind::popup: {
        auto* popup = new QComboBox(parent);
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
        help->setFixedSize(help->sizeHint());
        return help;
    }
    default: return nullptr;
    }
}

void buildAndPaint(benchmark::State& state, const Maker& make)
{
    for (auto _ : state) {
        QWidget page;
        page.resize(1000, 1400);
        auto* column = new QVBoxLayout(&page);
        for (const Row& row : kRows) {
            if (row.kind == Kind::title || row.kind == Kind::subtitle) {
                auto* label = new QLabel(QString::fromUtf8(row.label), &page);
                label->setWordWrap(row.kind == Kind::subtitle);
                column->addWidget(label);
                continue;
            }
            if (row.kind == Kind::table) {
                auto* table = new QTableWidget(0, 4, &page);
                table->setMinimumHeight(160);
                column->addWidget(table);
                continue;
            }
            auto* line = new QHBoxLayout;
            if (row.label && *row.label) line->addWidget(new QLabel(QString::fromUtf8(row.label), &page), 1);
            line->addWidget(make(row.kind, QString::fromUtf8(row.control ? row.control : ""), &page));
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

}  // namespace

int main(int argc, char** argv)
{
    auto times = Bench::runOffscreen(argc, argv, [] {
        benchmark::RegisterBenchmark("SettingsTab/ownControls", ownControls)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("SettingsTab/stockWidgets", stockWidgets)->Unit(benchmark::kMillisecond);
    });
    const double own = times["SettingsTab/ownControls"];
    const double plain = times["SettingsTab/stockWidgets"];
    if (own > 0 && plain > 0)
        std::printf("the local library tab's first paint: %.2f ms with our controls, %.2f ms with stock widgets, "
                    "ratio %.2f (target <= 1.2)\n",
                    own, plain, own / plain);
    return 0;
}
