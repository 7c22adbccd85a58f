// SPDX-License-Identifier: GPL-3.0-or-later
// A popup of the main window from the request to its first painted frame: the panel built over
// the window's content, placed and painted with the content under it, beside a QMessageBox of
// the same title, text and two buttons shown and painted the same way. Offscreen, with the
// interface font pinned; one run prints the ratio (target <= 1.5).

#include "bench/support/OffscreenRun.h"
#include "controller/app/AppController.h"
#include "controller/app/ModalPopupPresenter.h"
#include "controller/app/PopupDisplay.h"
#include "ui/main/PopupView.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include <cstdio>
#include <memory>

namespace {

using namespace Corvelane;

constexpr QSize kWindow(1100, 700);
const char* const kTitle = "Compact the library";
const char* const kText = "The library is compacted at the next start. The program starts again now.";

void paintOnce(QWidget& widget)
{
    QImage frame(widget.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    widget.render(&painter);
}

void windowPopup(benchmark::State& state)
{
    const auto controller = Controller::AppController::create(nullptr, nullptr);
    QWidget content;
    content.resize(kWindow);
    content.show();
    for (auto _ : state) {
        auto popup = Controller::ModalPopupPresenter::create(*controller);
        popup->title = kTitle;
        popup->message = kText;
        popup->buttons = {"Compact", "Cancel"};
        Ui::PopupView view(&content, popup, [](int) {});
        view.place();
        view.widget()->show();
        paintOnce(content);
    }
}

void messageBox(benchmark::State& state)
{
    QWidget content;
    content.resize(kWindow);
    content.show();
    for (auto _ : state) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kTitle), QString::fromLatin1(kText), QMessageBox::NoButton,
                        &content);
        box.addButton(QStringLiteral("Compact"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.show();
        paintOnce(box);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    auto times = Corvelane::Bench::runOffscreen(argc, argv, [] {
        benchmark::RegisterBenchmark("FirstPaint/windowPopup", windowPopup)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("FirstPaint/messageBox", messageBox)->Unit(benchmark::kMillisecond);
    });
    const double ours = times["FirstPaint/windowPopup"];
    const double box = times["FirstPaint/messageBox"];
    if (ours > 0 && box > 0)
        std::printf("a popup from request to first frame: %.2f ms, QMessageBox %.2f ms, ratio %.2f (target <= 1.5)\n",
                    ours, box, ours / box);
    return 0;
}
