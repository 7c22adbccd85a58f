// SPDX-License-Identifier: GPL-3.0-or-later
// Drops built as QDropEvents on the track list's empty band and on image wells (files checked
// where they lie, pictures decoded off the main thread with the picture layer's caps), the link
// label's click and targets, the search result tile, and where a wheel goes in nested scroll
// views with the slim scroller.

#include "controller/lists/ListModel.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/lists/DragPasteboard.h"
#include "presenters/lists/TracksListModel.h"
#include "ui/controls/ClickableLabel.h"
#include "ui/controls/ImageWell.h"
#include "ui/controls/ScrollViews.h"
#include "ui/controls/SearchResultTile.h"
#include "ui/controls/TracksListScrolledView.h"
#include "ui/kit/Look.h"
#include "ui/kit/MimePasteboard.h"
#include "ui/kit/SlimScrollerStyle.h"
#include "ui/kit/ThemeAdapters.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleFactory>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <sys/stat.h>

#include <chrono>
#include <utility>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace TestFile_ui_DropsAndScrollingTest {

using namespace Corvelane;
using namespace Corvelane::Ui;

namespace {

// Builds the one QApplication on the first call and hands the same object back afterwards. An
// instance that already exists in the process is used as it is, and the environment set here then
// comes too late to change its platform.
QApplication& application()
{
    // QApplication keeps a reference to argc and the argv pointer for its whole life, so these
    // must be static and not locals that end with the call.
    static int argc = 1;
    static char name[] = "cvl_tests_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // Qt reads the platform, font dpi and scale factor while the application is constructed,
        // so the variables are set before the `new` below. The fixed dpi and scale keep sizes in
        // pixels the same on every machine.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_FONT_DPI", "96", 1);
        setenv("QT_SCALE_FACTOR", "1", 1);
        auto* a = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!a) a = new QApplication(argc, argv);
        return a;
    }();
    return *app;
}

// Brings up the application, the dark look and the main queue before each test. The application
// comes first because a look needs one to apply to.
class Drops : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        applyLook(Appearance::Dark, false);
        // The well's test pumps this queue from its own thread to receive a finished decode, so
        // the queue is bound to that thread before any test body runs.
        Dispatch::MainQueue::instance().bindToCurrentThread();
    }
};

// A list of three rows that takes files and records where they were dropped.
class DroppedOnTracks final : public Controller::TracksListModel {
public:
    DroppedOnTracks() : TracksListModel(nullptr, Controller::ListModelMode::App, nullptr)
    {
        // Three rows, numbered 0 to 2, so a drop behind the last one must arrive as row 3.
        for (int i = 0; i < 3; ++i) rows.push_back(std::make_shared<Data::Track>());
    }
    int contentKind() const override { return 42; }
    bool isLocalContent() const override { return true; }
    void updatePlayingItem(std::optional<bool>) override {}
    void buildMoreMenu() override {}
    void setSortCriteria(const std::vector<Controller::SortCriterion>&) override {}
    // Answers success at once, inside the call, and leaves the three rows as they are.
    void fetchTracks(std::function<void(bool)> done) override { done(true); }
    bool canDropFiles() const override { return true; }
    // Only records the call. The rows stay unchanged, so the end of the list is still row 3 for
    // the next drop.
    void dropFiles(const std::vector<std::string>& paths, std::size_t row, bool) override
    {
        drops.emplace_back(paths, row);
    }
    bool canReorderTracks() const override { return true; }
    void reorderTracks(const std::vector<std::size_t>& indexes, std::size_t row) override
    {
        moves.emplace_back(indexes, row);
    }
    // One entry a call, in call order: the paths or dragged row indexes, with the row they were
    // sent to. A refused drop must add nothing to either list.
    std::vector<std::pair<std::vector<std::string>, std::size_t>> drops;
    std::vector<std::pair<std::vector<std::size_t>, std::size_t>> moves;
};

// Sends a move and a drop at `at`; whether the drop was taken.
bool drop(QWidget& target, QPointF at, QMimeData& data)
{
    // The enter has to go first: Qt passes the later moves and the drop to the widget that
    // accepted the drag's enter. Its answer and the move's are not looked at here; only the drop's
    // counts.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &move);
    QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
    return event.isAccepted();
}

// The caller owns the returned data and must keep it alive while events are sent, since a drop
// event holds only a pointer to it. The tests wrap it in a unique_ptr for that.
QMimeData* filesData(const std::vector<std::string>& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const auto& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    data->setUrls(urls);
    return data;
}

// A PNG whose header declares `width` × `height` pixels, with no pixels after it.
void writePngHeader(const std::string& path, std::uint32_t width, std::uint32_t height)
{
    // The CRC-32 that PNG puts after each chunk, bit by bit and without a table. `0u - (crc & 1u)`
    // is all ones when the low bit is set and zero otherwise, so the polynomial is mixed in only
    // for a set bit. The bytes are read as unsigned char so that values over 0x7F are not
    // sign-extended into the upper bits.
    const auto crc32 = [](const std::string& bytes) {
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const unsigned char byte : bytes) {
            crc ^= byte;
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return crc ^ 0xFFFFFFFFu;
    };
    // PNG stores its numbers with the highest byte first: 20000 is 0x4E20 and becomes the bytes 00
    // 00 4E 20.
    const auto be = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // The length counts the body alone, while the checksum covers the type and the body. For IHDR
    // the body is 4 + 4 + 5 = 13 bytes.
    const auto chunk = [&](const std::string& type, const std::string& body) {
        return be(std::uint32_t(body.size())) + type + body + be(crc32(type + body));
    };
    std::ofstream out(path, std::ios::binary);
    // The lengths 8 and 5 are given explicitly because the IHDR tail contains zero bytes, and a
    // string made from the bare literal would end at the first of them.
    out << std::string("\x89PNG\r\n\x1a\n", 8) << chunk("IHDR", be(width) + be(height) + std::string("\x08\x02\x00\x00\x00", 5))
        << chunk("IEND", "");
}

}  // namespace

// Follows files and dragged rows from the view through the drop target into the model, then goes
// through the refusals. The table covers y 0 to 119 of a 200-point view, so the band is y 120 to
// 199.
TEST_F(Drops, ADropInTheEmptyBandReachesTheListAtItsEnd)
{
    DroppedOnTracks model;
    // The test keeps this shared pointer so that it can drop it near the end; the view must then
    // behave as a view without a list and not keep the target alive.
    auto target = std::make_shared<TracksModelDropTarget>(model);
    TracksListScrolledView view;
    view.resize(300, 200);
    auto* table = new QWidget(&view);
    table->setGeometry(0, 0, 300, 120);
    view.setTable(table);
    view.setDropParent(target);
    EXPECT_EQ(view.dropBand(), QRect(0, 120, 300, 80));

    // Files that are there when they land.
    Testing::TempDir music;
    const std::string a = music.file("a.flac"), b = music.file("b.flac");
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before the drop looks at it.
    std::ofstream(a) << "a";
    std::ofstream(b) << "b";
    std::unique_ptr<QMimeData> files(filesData({a, b}));
    EXPECT_FALSE(drop(view, {150, 60}, *files)) << "over the table: the table's own drop";
    EXPECT_TRUE(drop(view, {150, 160}, *files));
    ASSERT_EQ(model.drops.size(), 1u);
    EXPECT_EQ(model.drops[0].first, (std::vector<std::string>{a, b}));
    EXPECT_EQ(model.drops[0].second, 3u) << "after the last row";

    // Rows of the table dragged under its end move there.
    QMimeData rows;
    // Rows are written through a pasteboard on mutable data and read through one on const data.
    // The two asserts check the encoding and the target's verdict by themselves, so a failure
    // there is not mistaken for one in the view.
    MimePasteboard(rows).setText(Controller::kDraggedRowsType, "[0,2]");
    ASSERT_EQ(Controller::readDraggedRows(MimePasteboard(std::as_const(rows))), (std::vector<std::size_t>{0, 2}));
    ASSERT_TRUE(target->validateDrop(MimePasteboard(std::as_const(rows)), -1));
    // y 199 is the last line inside the band, which starts at 120 and is 80 high.
    EXPECT_TRUE(drop(view, {10, 199}, rows));
    ASSERT_EQ(model.moves.size(), 1u);
    EXPECT_EQ(model.moves[0], (std::pair{std::vector<std::size_t>{0, 2}, std::size_t(3)}));

    // Nothing the list takes: no.
    QMimeData empty;
    EXPECT_FALSE(drop(view, {150, 160}, empty));
    QMimeData text;
    text.setText("just words");
    EXPECT_FALSE(drop(view, {150, 160}, text));
    // A table filling the view leaves no band; a list gone refuses everything.
    table->setGeometry(0, 0, 300, 200);
    EXPECT_FALSE(drop(view, {150, 199}, *files));
    table->setGeometry(0, 0, 300, 120);
    target.reset();
    EXPECT_FALSE(drop(view, {150, 160}, *files));
    // Still the single drop from the start: none of the refusals after it got as far as the model.
    EXPECT_EQ(model.drops.size(), 1u);
}

// What the band answers while a drag moves over it (the cursor the user sees), before any drop:
// the list's own verdict inside the band, no operation anywhere else.
TEST_F(Drops, ADragOverTheEmptyBandIsAnsweredByTheListAndRefusedElsewhere)
{
    DroppedOnTracks model;
    auto target = std::make_shared<TracksModelDropTarget>(model);
    TracksListScrolledView view;
    view.resize(300, 200);
    auto* table = new QWidget(&view);
    view.setTable(table);
    view.setDropParent(target);
    Testing::TempDir music;
    const std::string a = music.file("a.flac");
    std::ofstream(a) << "a";
    std::unique_ptr<QMimeData> files(filesData({a}));
    QMimeData text;
    text.setText("just words");
    // Sends an enter and a move but no drop, and returns the move's answer, which is what decides
    // the cursor.
    const auto answer = [&view](QPointF at, QMimeData& data) {
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        // A move starts accepted; the view must say no itself.
        move.accept();
        QApplication::sendEvent(&view, &move);
        return move.isAccepted();
    };
    struct Case {
        const char* what;
        int tableHeight;
        QPointF at;
        QMimeData* data;
        bool accepted;
    };
    // With a table 120 high, (299, 199) is the band's last pixel in both directions. With one 200
    // high the band is empty and the same height falls on the table.
    const Case cases[] = {
        {"files under the last row", 120, {150, 160}, files.get(), true},
        {"files at the band's lowest point", 120, {299, 199}, files.get(), true},
        {"files over the table", 120, {150, 60}, files.get(), false},
        {"text the list does not take", 120, {150, 160}, &text, false},
        {"a table filling the view", 200, {150, 199}, files.get(), false},
    };
    for (const auto& c : cases) {
        // The height is set again for each case, so no case depends on the one before it.
        table->setGeometry(0, 0, 300, c.tableHeight);
        EXPECT_EQ(answer(c.at, *c.data), c.accepted) << c.what;
    }
    EXPECT_TRUE(model.drops.empty()) << "a drag that only moves drops nothing";
    table->setGeometry(0, 0, 300, 120);
    target.reset();
    EXPECT_FALSE(answer({150, 160}, *files)) << "after the list went away";
}

TEST_F(Drops, AWellRefusesWhatIsNoPictureFileWithoutBlockingAndTakesAPictureOffTheMainThread)
{
    Testing::TempDir dir;
    // Every name ends in .png, so the suffix cannot tell the picture from the rest; the well has
    // to go by the file's entry and its content.
    const std::string fifo = dir.file("pipe.png"), folder = dir.file("folder.png"), huge = dir.file("huge.png"),
                      small = dir.file("small.png"), text = dir.file("notes.png");
    // Opening a FIFO for reading blocks until something writes to it, so a well that opened this
    // one would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The file is 45 bytes long (8 of signature, 25 of IHDR, 12 of IEND) but declares 400 million
    // pixels, which would be 1.6 GB at four bytes a pixel.
    writePngHeader(huge, 20000, 20000);
    // Unequal sides, so that the size check at the end would also notice a swapped width and
    // height.
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(small), "PNG"));
    std::ofstream(text) << "not a picture";

    ImageWell well;
    well.resize(100, 100);
    std::vector<bool> finished;
    well.dropFinished = [&](bool replaced) { finished.push_back(replaced); };
    // Runs the main queue on this thread until `count` results have come in. It gives false after
    // 30 seconds, so a lost result fails the test and does not hang it.
    const auto wait = [&](std::size_t count) {
        return Dispatch::MainQueue::instance().runUntil([&] { return finished.size() >= count; },
                                                        std::chrono::seconds(30));
    };
    // Refused at once, from the file's entry: a FIFO is never opened, a folder never read.
    for (const auto& path : {fifo, folder}) {
        std::unique_ptr<QMimeData> data(filesData({path}));
        EXPECT_FALSE(drop(well, {50, 50}, *data)) << path;
    }
    QMimeData nothing;
    EXPECT_FALSE(drop(well, {50, 50}, nothing)) << "a drop holding no data answers no";
    // A refused drop must not report a finish either: dropFinished belongs to drops that were
    // taken.
    EXPECT_TRUE(finished.empty());
    // Regular files are taken and decoded on a worker: what is no picture, or one too large,
    // leaves the well as it was.
    for (const auto& path : {huge, text}) {
        std::unique_ptr<QMimeData> data(filesData({path}));
        EXPECT_TRUE(drop(well, {50, 50}, *data)) << path;
        // The count is read after the drop has returned, so this relies on the result arriving
        // only while the queue is being run. A callback from inside the drop would already be
        // counted, and the wait would run out its time.
        ASSERT_TRUE(wait(finished.size() + 1)) << path;
        EXPECT_FALSE(finished.back()) << path;
        EXPECT_TRUE(well.image().isNull()) << path;
    }
    std::unique_ptr<QMimeData> picture(filesData({small}));
    EXPECT_TRUE(drop(well, {50, 50}, *picture));
    ASSERT_TRUE(wait(finished.size() + 1));
    EXPECT_TRUE(finished.back());
    EXPECT_EQ(well.image().size(), QSize(4, 3));
    // A read-only well takes no drag.
    well.setReadOnlyImage(true);
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, picture.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&well, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(Drops, TheEmptyWellsCrossAndTheDoubleView)
{
    // The stroke is 30 long in a square of 100, centred: 50 - 15 = 35 to 50 + 15 = 65. At 200 by
    // 100 it stays 30 long, since the smaller side sets it, and runs from 85 to 115 about the
    // centre x of 100.
    EXPECT_EQ(ImageWell::crossStroke({0, 0, 100, 100}, false), QLineF(35, 50, 65, 50));
    EXPECT_EQ(ImageWell::crossStroke({0, 0, 100, 100}, true), QLineF(50, 35, 50, 65));
    EXPECT_EQ(ImageWell::crossStroke({0, 0, 200, 100}, false), QLineF(85, 50, 115, 50)) << "by the smaller side";
    ImageWell well;
    well.resize(100, 100);
    for (const double ratio : {1.0, 2.0}) {
        // At ratio 2 the image has 200 by 200 pixels for the same 100 by 100 points. The painting
        // works in points but pixelColor counts pixels, so the sampled positions below are
        // multiplied by the ratio.
        QImage shot(QSize(100, 100) * ratio, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(ratio);
        shot.fill(qColor(Theme::Colour::mainViewBackground));
        // DrawChildren without the window background flag keeps the colour filled in above, so
        // what differs from it was painted by the well.
        well.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        EXPECT_NE(shot.pixelColor(int(50 * ratio), int(50 * ratio)), qColor(Theme::Colour::mainViewBackground));
        // x 20 lies left of the stroke's start at 35, so the background must show through there.
        EXPECT_EQ(shot.pixelColor(int(20 * ratio), int(50 * ratio)), qColor(Theme::Colour::mainViewBackground));
        std::filesystem::create_directories("screenshots");
        EXPECT_TRUE(shot.save(QString("screenshots/controls-image-well-empty@%1x.png").arg(int(ratio))));
    }
    // Held by a unique_ptr so that it can be destroyed while `both` still refers to it. Setting an
    // image after that must not reach the dead view.
    auto other = std::make_unique<ImageWell>();
    DoubleImageView both;
    both.otherImageView = other.get();
    QImage blue(2, 2, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    both.setImage(blue);
    EXPECT_EQ(other->image(), blue);
    other.reset();
    both.setImage(QImage());
    EXPECT_TRUE(both.image().isNull()) << "the second view gone: only itself changes";
}

// A rich text (an album's abstract) shows its words; its anchors are the links.
TEST_F(Drops, ALinkLabelTakesARichTextsWordsAndAnchors)
{
    struct Case {
        const char* what;
        QString html;
        QString text;
        std::vector<std::pair<int, QString>> links;  // start and address; each as long as its words
    };
    const Case cases[] = {
        {"plain text stays as it is", "Recorded at home", "Recorded at home", {}},
        {"an anchor at the start", "<a href=\"artistid://local/4/Band\">Band</a> recorded it.", "Band recorded it.",
         {{0, "artistid://local/4/Band"}}},
        {"two anchors and markup between", "By <b>the</b> <a href=\"https://example.org/\">site</a> and "
                                          "<a href=\"albumid://local/7/X\">X</a>",
         "By the site and X", {{7, "https://example.org/"}, {16, "albumid://local/7/X"}}},
        {"paragraphs are lines", "<p>One</p><p>Two</p>", "One\nTwo", {}},
    };
    for (const auto& c : cases) {
        ClickableLabel label;
        label.setLinkedHtml(c.html);
        EXPECT_EQ(label.text(), c.text) << c.what;
        EXPECT_EQ(label.accessibleName(), c.text) << c.what;
        label.resize(600, 40);
        std::vector<std::pair<int, QString>> found;
        // Walks along the first line in half-point steps. A link answers at many neighbouring
        // steps, so it is noted only when its start differs from the last one found. Starts count
        // characters of the shown text: in "By the site and X" the words "site" and "X" begin at 7
        // and 16.
        for (double x = 0; x < 600; x += 0.5)
            if (const auto link = label.linkAt({x, 8}); link && (found.empty() || found.back().first != link->start))
                found.emplace_back(link->start, link->address);
        EXPECT_EQ(found, c.links) << c.what;
    }
}

TEST_F(Drops, ALinkLabelReportsAPressAndReleaseOnTheSameLinkAndOpensOnlyWhatItMay)
{
    ClickableLabel label;
    label.resize(600, 30);
    const QString text = "Open site, album or nothing";
    // Each entry is start, length and address: "site" is characters 5 to 8, "album" 11 to 15 and
    // "nothing" 20 to 26.
    label.setLinkedText(text, {{5, 4, "https://example.org/"}, {11, 5, "corvelane:album:3"}, {20, 7, "not a url"}});
    label.show();
    std::vector<QString> clicked;
    label.hyperLinkClicked = [&](const QString& a) { clicked.push_back(a); };
    // Scans for the first point that hits the link starting at `index` and steps 3 further in, to
    // be clear of its edge. Gives -1 when no point hits it, which is how the unparsable address is
    // shown to be no link.
    const auto centre = [&](int index) {
        for (double x = 0; x < 600; x += 0.5)
            if (const auto link = label.linkAt({x, 10}); link && link->start == index) return x + 3;
        return -1.0;
    };
    const auto click = [&](double press, double release) {
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(press, 10), QPointF(press, 10), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&label, &down);
        // The buttons still held are none here, because a release event reports the state after
        // the button went up.
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(release, 10), QPointF(release, 10), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&label, &up);
    };
    const double site = centre(5), album = centre(11);
    ASSERT_GT(site, 0);
    ASSERT_GT(album, 0);
    click(site, site);
    EXPECT_EQ(clicked, std::vector<QString>{"https://example.org/"}) << "once";
    // x 590 is near the right end of the 600-wide label and serves as a place off the links. The
    // three calls leave a link, enter one, and go from one link to another.
    click(site, 590);
    click(590, album);
    click(site, album);
    EXPECT_EQ(clicked.size(), 1u) << "a press and a release on different places send nothing";
    EXPECT_LT(centre(20), 0) << "an address that does not parse is no link";

    // The default target: our own addresses go to the navigation, nothing else does.
    std::vector<QString> navigated;
    const auto navigate = [&](const QString& a) { navigated.push_back(a); };
    for (const QString& address : {QString("corvelane:album:3"), QString("javascript:alert(1)"),
                                   QString("file:///etc/passwd"), QString("ftp://example.org/")})
        openLabelLink(address, navigate);
    EXPECT_EQ(navigated, std::vector<QString>{"corvelane:album:3"});
}

TEST_F(Drops, ASearchResultOpensOnlyWhenTheReleaseIsOverIt)
{
    QWidget window;
    auto* tile = new SearchResultTile(&window);
    tile->setGeometry(0, 0, 100, 100);
    auto* title = new QLabel("Title", tile);
    tile->titleLabel = title;
    int opened = 0;
    tile->searchResultPressed = [&] { ++opened; };
    // The events go straight to the tile, so it receives moves and releases outside its bounds
    // just as a widget holding the mouse does after a press.
    const auto send = [&](QEvent::Type type, QPointF at) {
        QMouseEvent e(type, at, tile->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tile, &e);
    };
    send(QEvent::MouseButtonPress, {50, 50});
    EXPECT_EQ(title->palette().color(QPalette::WindowText), qColor(Theme::Colour::text));
    // x 150 is past the tile's width of 100. The title falls back to the secondary colour while
    // the button is still down, showing that a release here would open nothing.
    send(QEvent::MouseMove, {150, 50});
    EXPECT_EQ(title->palette().color(QPalette::WindowText), qColor(Theme::Colour::secondaryText));
    send(QEvent::MouseButtonRelease, {150, 50});
    EXPECT_EQ(opened, 0);
    send(QEvent::MouseButtonPress, {50, 50});
    send(QEvent::MouseMove, {150, 50});
    send(QEvent::MouseMove, {50, 50});
    send(QEvent::MouseButtonRelease, {50, 50});
    EXPECT_EQ(opened, 1) << "dragged back in before the release";
    EXPECT_EQ(title->palette().color(QPalette::WindowText), qColor(Theme::Colour::secondaryText));
}

TEST_F(Drops, AWheelTheInnerViewCannotUseScrollsTheEnclosingOne)
{
    // A page that scrolls down, holding a row of albums that scrolls across only.
    ScrollParentView page;
    page.resize(300, 200);
    auto* content = new QWidget;
    // Content 1000 high in a page of 200 gives the page room to scroll down; the albums, 2000 wide
    // in a row of 280, do the same sideways. setWidget hands each of them to its scroll view,
    // which deletes it.
    content->setFixedSize(280, 1000);
    auto* row = new NoScrollView<>(content);
    row->setGeometry(0, 100, 280, 120);
    row->noScrolling = true;
    row->stillAllowHorizontalScrolling = true;
    auto* albums = new QWidget;
    albums->setFixedSize(2000, 100);
    row->setWidget(albums);
    page.setWidget(content);
    page.show();
    // `pixels` is a touchpad's fine delta and `angle` the wheel's, where 120 is one notch;
    // negative values scroll down or right. The event goes to the viewport, where a scroll area
    // receives its wheel.
    const auto wheel = [](QWidget* target, QPoint pixels, QPoint angle) {
        QWheelEvent e(QPointF(10, 10), target->mapToGlobal(QPointF(10, 10)), pixels, angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    };
    wheel(row->viewport(), {}, {0, -120});
    EXPECT_GT(page.verticalScrollBar()->value(), 0) << "a notched wheel down over the row scrolls the page";
    EXPECT_EQ(page.verticalScrollBar()->singleStep(), kWheelLineScroll);
    EXPECT_EQ(row->horizontalScrollBar()->value(), 0);
    wheel(row->viewport(), {-40, -10}, {-120, -30});
    EXPECT_GT(row->horizontalScrollBar()->value(), 0) << "a mostly horizontal swipe scrolls the row";
    // Read afresh after the swipe, so that the check below measures the diagonal wheel alone.
    const int before = page.verticalScrollBar()->value();
    wheel(row->viewport(), {-20, -20}, {-60, -60});
    EXPECT_GT(page.verticalScrollBar()->value(), before) << "an exactly diagonal one goes to the page";

    // At its top the page hands an upward wheel on to what encloses it.
    QScrollArea outer;
    outer.resize(320, 220);
    auto* holder = new QWidget;
    holder->setFixedSize(300, 2000);
    auto* inner = new ScrollParentView(holder);
    inner->setGeometry(0, 0, 300, 200);
    auto* innerContent = new QWidget;
    innerContent->setFixedSize(280, 1000);
    inner->setWidget(innerContent);
    outer.setWidget(holder);
    outer.show();
    // Set after the show, when the bar has its range, because setValue clamps to it. Starting at
    // 500 leaves the outer view room to move up, while the inner one is already at 0.
    outer.verticalScrollBar()->setValue(500);
    wheel(inner->viewport(), {}, {0, 120});
    EXPECT_LT(outer.verticalScrollBar()->value(), 500);
    EXPECT_EQ(inner->verticalScrollBar()->value(), 0);
}

TEST_F(Drops, AnInvisibleScrollerTakesNoRoomWhateverTheStyleAndTheWheelStillScrolls)
{
    // Beside it a plain scroll view under the same style, whose scroller does take room.
    std::vector<std::pair<const char*, std::unique_ptr<QStyle>>> styles;
    // A null entry stands for setting no style, which leaves the application's own in force.
    styles.emplace_back("the application's", nullptr);
    for (const char* name : {"Fusion", "Windows"})
        if (QStyle* style = QStyleFactory::create(QString::fromLatin1(name))) styles.emplace_back(name, style);
    for (auto& [name, style] : styles) {
        SCOPED_TRACE(name);
        QScrollArea plain, invisible;
        InvisibleScroller::installIn(invisible);
        for (QScrollArea* area : {&plain, &invisible}) {
            if (style) {
                area->setStyle(style.get());
                // A style set on a widget is not passed on to its children, so the bar needs it
                // set directly. setStyle takes no ownership either: `styles` keeps the objects
                // alive longer than the areas.
                area->verticalScrollBar()->setStyle(style.get());
            }
            // Without a frame the viewport could be the full 300 wide, so whatever is missing from
            // that is the scroller's.
            area->setFrameShape(QFrame::NoFrame);
            auto* content = new QWidget;
            content->setMinimumSize(100, 1000);
            area->setWidget(content);
            // The content follows the viewport's width, so its 300 below confirms that no strip
            // was kept back for the bar.
            area->setWidgetResizable(true);
            area->resize(300, 200);
            area->show();
            // Delivers the pending layout and style events, so the widths are final when they are
            // measured.
            QApplication::sendPostedEvents();
        }
        EXPECT_LT(plain.viewport()->width(), 300) << "a plain scroller takes its width";
        EXPECT_EQ(invisible.viewport()->width(), 300) << "the invisible one takes none";
        EXPECT_EQ(invisible.widget()->width(), 300);
        EXPECT_GT(invisible.verticalScrollBar()->maximum(), 0);
        QWheelEvent e(QPointF(10, 10), invisible.viewport()->mapToGlobal(QPointF(10, 10)), {}, {0, -120}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(invisible.viewport(), &e);
        EXPECT_GT(invisible.verticalScrollBar()->value(), 0) << "a wheel down scrolls it";
        const QImage drawn = invisible.verticalScrollBar()->grab().toImage();
        // Grabbing a widget without any width gives a null image, so either form counts as nothing
        // drawn.
        EXPECT_TRUE(drawn.isNull() || drawn.width() == 0) << "nothing of it is drawn";
        for (QScrollArea* area : {&plain, &invisible}) {
            area->hide();
            // Puts both widgets back on the application's style while the borrowed one still
            // exists.
            area->setStyle(nullptr);
            area->verticalScrollBar()->setStyle(nullptr);
        }
    }
}

TEST_F(Drops, TheSlimScrollerIsTheApplicationsStyle)
{
    EXPECT_NE(dynamic_cast<SlimScrollerStyle*>(QApplication::style()), nullptr);
    EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent), kScrollerWidth);
    // The slider is 8 across and the knob 6, starting 1 in; with a non-zero `narrow` of 1 or 2 it
    // is 4 and starts at the same place. Along the bar it keeps the slider's full length, 30 from
    // 40.
    const struct {
        Qt::Orientation orientation;
        int narrow;
        QRectF knob;
    } cases[] = {
        {Qt::Vertical, 0, {1, 40, 6, 30}},
        {Qt::Vertical, 1, {1, 40, 4, 30}},
        {Qt::Horizontal, 0, {40, 1, 30, 6}},
        {Qt::Horizontal, 2, {40, 1, 30, 4}},
    };
    for (const auto& c : cases) {
        const QRectF slider = c.orientation == Qt::Vertical ? QRectF(0, 40, 8, 30) : QRectF(40, 0, 30, 8);
        EXPECT_EQ(SlimScrollerStyle::knobRect(slider, c.orientation, c.narrow), c.knob) << c.narrow;
    }
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 100);
    // The knob takes page / (range + page) of the bar: 100 / 200, so 100 of its 200 points. At
    // value 0 it is the upper half, with y 50 on the knob and y 150 below it.
    bar.setPageStep(100);
    bar.resize(8, 200);
    const QImage image = bar.grab().toImage();
    // The knob covers the upper half, x 1 to 7; nothing is drawn beside it or below it.
    EXPECT_NE(image.pixelColor(4, 50), image.pixelColor(4, 150)) << "the knob is drawn";
    // The knob covers pixels 1 to 6, so 7 is the first one to its right and 0 the one to its left;
    // both must match the empty part of the bar.
    EXPECT_EQ(image.pixelColor(7, 50), image.pixelColor(4, 150)) << "6 points from x 1";
    EXPECT_EQ(image.pixelColor(0, 50), image.pixelColor(4, 150));
}

}  // namespace TestFile_ui_DropsAndScrollingTest
