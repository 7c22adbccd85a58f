// SPDX-License-Identifier: GPL-3.0-or-later
// The interactive controls' drawing cost, offscreen with a pinned font, in one run with the
// ratios printed: the waveform slider 1,000 points wide at ratio 1 and 2 beside one drawLines
// call of the same precomputed lines (target <= 1.3), and the waveform update for its 20,000
// values; a viewport of 50 rows of 3 links fields painted cold and scrolled by one row beside
// QLabels showing the same texts elided (target <= 1.5), with the measurements per frame; the
// scrolling title gliding a 300-point text for 10 s at 60 pictures a second beside blitting its
// picture alone (target <= 1.2), and its main-queue wakeups when the title fits or the window
// is hidden (target 0).

#include "platform/dispatch/Dispatch.h"
#include "ui/controls/MultipleLinksTextField.h"
#include "ui/controls/PositionSlider.h"
#include "ui/controls/ScrollingTextField.h"
#include "ui/kit/Look.h"
#include "ui/kit/ThemeAdapters.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

// Seconds per call of `body`, the best of five runs of `n` calls.
double secondsPer(int n, const std::function<void()>& body)
{
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < n; ++i) body();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / n);
    }
    return best;
}

QImage canvas(QSize size, double ratio)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}

// The reference: a plain widget whose paint is one call, through the same render path.
class PaintOnly final : public QWidget {
public:
    std::function<void(QPainter&)> paint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paint(p);
    }
};

// A text measurer that counts: how many strings a frame measures.
class CountingMeasurer final : public Util::TextMeasurer {
public:
    explicit CountingMeasurer(const QFont& font) : m_inner(font) {}
    double width(std::u16string_view text) const override
    {
        ++count;
        return m_inner.width(text);
    }
    mutable long count = 0;

private:
    FontMeasurer m_inner;
};

void waveformSlider()
{
    auto table = std::make_shared<WaveformPairs>();
    for (int i = 0; i < 10000; ++i) table->emplace_back(-std::fabs(std::sin(i / 50.0)) * 0.8, std::fabs(std::cos(i / 70.0)));
    for (const double ratio : {1.0, 2.0}) {
        PositionSlider slider;
        slider.resize(1000, 24);
        slider.setMaximum(1000);
        slider.setDoubleValue(400);
        slider.setWaveform(table);
        slider.setDisplayWaveform(true);
        QImage image = canvas(slider.size(), ratio);
        slider.render(&image);
        const double ours = secondsPer(200, [&] { slider.render(&image); });
        // The same columns as lines made once, drawn in one call per colour.
        const auto& columns = slider.preparedColumns();
        std::vector<QLineF> lines;
        for (std::size_t k = 0; k < columns.size() / 2; ++k) {
            const double x = double(k) / ratio;
            lines.emplace_back(x, 24 - columns[2 * k], x, 24 - columns[2 * k + 1]);
        }
        PaintOnly reference;
        reference.resize(slider.size());
        reference.paint = [&](QPainter& p) {
            p.setPen(QPen(Qt::white, 1 / ratio));
            p.drawLines(lines.data(), int(lines.size()));
        };
        const double plain = secondsPer(200, [&] { reference.render(&image); });
        std::printf("Waveform slider 1000 pt at ratio %.0f: %8.1f us a paint, drawLines alone %8.1f us, ratio %.2f "
                    "(target <= 1.3)\n",
                    ratio, ours * 1e6, plain * 1e6, ours / plain);
    }
    PositionSlider slider;
    slider.resize(1000, 24);
    slider.setMaximum(1000);
    slider.setDisplayWaveform(true);
    const double update = secondsPer(200, [&] { slider.setWaveform(table); });
    std::printf("Waveform update for 20000 values: %.1f us\n", update * 1e6);
}

void linksViewport()
{
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const char* names[] = {"Johann Sebastian Bach", "Academy of Ancient Music", "Christopher Hogwood",
                           "The Goldberg Variations", "Glenn Gould", "Wiener Philharmoniker"};
    const int rows = 51, columns = 3, rowHeight = 20, columnWidth = 160;
    std::vector<std::unique_ptr<MultipleLinksTextField>> fields;
    std::vector<std::unique_ptr<QLabel>> labels;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            auto field = std::make_unique<MultipleLinksTextField>();
            field->setTextFont(font);
            LinkItem a, b;
            a.name = names[(r + c) % 6];
            b.name = names[(r * 3 + c + 1) % 6];
            field->setValues({a, b});
            field->setLinksEnabled(true);
            field->resize(columnWidth, rowHeight);
            auto label = std::make_unique<QLabel>();
            label->setFont(font);
            label->resize(columnWidth, rowHeight);
            label->setText(QFontMetrics(font).elidedText(field->displayedText(), Qt::ElideRight, columnWidth));
            fields.push_back(std::move(field));
            labels.push_back(std::move(label));
        }
    QImage image = canvas(QSize(columns * columnWidth, 50 * rowHeight), 1);
    // One frame shows rows `first` to `first + 49`.
    const auto frame = [&](auto& widgets, int first) {
        QPainter p(&image);
        for (int r = 0; r < 50; ++r)
            for (int c = 0; c < columns; ++c)
                widgets[std::size_t((first + r) * columns + c)]->render(&p, QPoint(c * columnWidth, r * rowHeight));
    };
    const auto coldStart = std::chrono::steady_clock::now();
    frame(fields, 0);
    const double cold = std::chrono::duration<double>(std::chrono::steady_clock::now() - coldStart).count();
    const double scrolled = secondsPer(20, [&] { frame(fields, 1); });
    const double labelFrame = secondsPer(20, [&] { frame(labels, 1); });
    // What one field's repaint measures once its cut is cached, and what a cold one measures.
    CountingMeasurer counter(font);
    TruncationCache cache;
    const auto& field = *fields.front();
    std::u16string text(reinterpret_cast<const char16_t*>(field.displayedText().utf16()),
                        std::size_t(field.displayedText().size()));
    cache.shortened(text, columnWidth, "bench", counter);
    const long coldMeasures = counter.count;
    cache.shortened(text, columnWidth, "bench", counter);
    std::printf("Links viewport 50 x 3: cold %.2f ms, scrolled by a row %.2f ms, elided QLabels %.2f ms, ratio %.2f "
                "(target <= 1.5); measurements a field: %ld cold, %ld cached (x 150 a frame)\n",
                cold * 1e3, scrolled * 1e3, labelFrame * 1e3, scrolled / labelFrame, coldMeasures,
                counter.count - coldMeasures);
}

void marquee()
{
    auto& queue = Dispatch::MainQueue::instance();
    queue.bindToCurrentThread();
    Dispatch::TimePoint now = Dispatch::Clock::now();
    queue.setClockForTesting([&] { return now; });
    QWidget window;
    window.resize(220, 24);
    auto* field = new ScrollingTextField(&window);
    field->setGeometry(0, 0, 200, 20);
    window.show();
    QString title;
    while (QFontMetricsF(field->font()).horizontalAdvance(title) < 300) title += QStringLiteral("Title ");
    field->setStringValue(title);
    now += std::chrono::seconds(3);
    queue.runPending();
    QImage image = canvas(field->size(), 1);
    const double ours = secondsPer(1, [&] {
        for (int i = 0; i < 600; ++i) {
            now += std::chrono::milliseconds(16);
            queue.runPending();
            field->render(&image);
        }
    });
    QPixmap picture(QSize(300, 20));
    picture.fill(Qt::transparent);
    PaintOnly reference;
    reference.resize(field->size());
    int step = 0;
    reference.paint = [&](QPainter& p) { p.drawPixmap(QPointF(2 - step * 0.2, 0), picture); };
    const double blit = secondsPer(1, [&] {
        for (step = 0; step < 600; ++step) reference.render(&image);
    });
    std::printf("Title gliding 10 s at 60 a second: %.2f ms, the picture blitted alone %.2f ms, ratio %.2f "
                "(target <= 1.2); texts laid out: %d\n",
                ours * 1e3, blit * 1e3, ours / blit, field->renders());
    const auto wakeups = [&] {
        int count = 0;
        const auto end = now + std::chrono::seconds(10);
        Dispatch::TimePoint due;
        while (queue.nextDueTime(due) && due <= end) {
            now = std::max(now, due);
            count += int(queue.runPending());
        }
        now = end;
        return count;
    };
    // The timer cancelled at the change still comes due once and does nothing; after it, none.
    field->setStringValue("Fits");
    const int fitChange = wakeups(), fitting = wakeups();
    field->setStringValue(title);
    window.hide();
    const int hideChange = wakeups(), hidden = wakeups();
    std::printf("Title wakeups in 10 s: %d while it fits, %d while the window is hidden (target 0); the cancelled "
                "timer's one empty run at the change: %d and %d\n",
                fitting, hidden, fitChange, hideChange);
    queue.clear();
    queue.setClockForTesting(nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_FONT_DPI", "96", 1);
    QApplication app(argc, argv);
    applyLook(Appearance::Dark, false);
    waveformSlider();
    linksViewport();
    marquee();
    return 0;
}
