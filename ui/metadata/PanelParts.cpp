// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/metadata/PanelParts.h"

#include "foundation/log/Log.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/BackgroundView.h"
#include "ui/controls/IconButtons.h"
#include "ui/controls/ImageWell.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/Alert.h"
#include "ui/metadata/AspectFillImageView.h"
#include "ui/metadata/PanelLook.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLocale>
#include <QPointer>
#include <QScrollArea>
#include <QShortcut>

namespace Corvelane::Ui {

namespace {

// Pictures the user gives an album or an artist are kept as JPEG at this quality.
constexpr int kPictureQuality = 85;

}  // namespace

SegmentedControl* makePanelPageSelector(QWidget* parent, std::initializer_list<const char*> keys,
                                        std::function<void(int)> onSelect)
{
    const QLocale locale;
    std::vector<QString> labels;
    for (const char* key : keys) labels.push_back(locale.toUpper(panelText(key)));
    auto* selector = new SegmentedControl(SegmentedControl::Kind::proportional, std::move(labels), parent);
    selector->setObjectName(QStringLiteral("metadataPageSelector"));
    selector->setAccessibleName(QStringLiteral("Pages"));
    selector->setMinimumHeight(22);
    selector->setSelectedSegment(0);
    selector->onSelect = std::move(onSelect);
    return selector;
}

QWidget* makeScrolledPanelPages(QWidget* parent, QWidget* pages)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("metadataPagesScroll"));
    scroll->setAccessibleName(QStringLiteral("Information"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel's own background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    pages->setAutoFillBackground(false);
    scroll->setWidget(pages);
    return scroll;
}

namespace {

// Gives the keyboard back to `field` when it is enabled again, if nothing in its window took
// the keyboard meanwhile; once.
class FocusBackWhenEnabled final : public QObject {
public:
    explicit FocusBackWhenEnabled(QWidget& field) : QObject(&field), m_field(field)
    {
        field.installEventFilter(this);
        m_check();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange) QMetaObject::invokeMethod(this, [this] { m_check(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void m_check()
    {
        if (!m_field.isEnabled()) return;
        QWidget* now = m_field.window()->focusWidget();
        if (!now || !now->isVisible() || !now->isEnabled()) m_field.setFocus(Qt::OtherFocusReason);
        deleteLater();
    }

    QWidget& m_field;
};

}  // namespace

PanelSaveButtons makePanelSaveButtons(QWidget* parent, QBoxLayout* row, std::function<void()> save,
                                      std::function<void()> revert)
{
    PanelSaveButtons made{new QPushButton(panelText("MetadataSave"), parent),
                          new QPushButton(panelText("MetadataRevert"), parent)};
    made.save->setObjectName(QStringLiteral("metadataSaveButton"));
    made.revert->setObjectName(QStringLiteral("metadataRevertButton"));
    for (QPushButton* button : {made.save, made.revert}) {
        button->setDefault(false);
        button->setAutoDefault(false);
        // Tab reaches them; a click leaves the keyboard in the field, whose edit Save takes.
        button->setFocusPolicy(Qt::TabFocus);
        button->hide();
    }
    // Ctrl+S saves from wherever the keyboard is in the panel's window, as Save's click does;
    // only while Save shows, so the panels of one window never claim the key together.
    auto* key = new QShortcut(QKeySequence::Save, made.save);
    key->setObjectName(QStringLiteral("metadataSaveKey"));
    key->setContext(Qt::WindowShortcut);
    key->setEnabled(false);
    QObject::connect(key, &QShortcut::activated, made.save, [button = made.save] {
        if (!button->isVisible() || !button->isEnabled()) return;
        QWidget* editing = QApplication::focusWidget();
        button->click();
        // The fields are greyed while the save runs, which takes the keyboard from the one
        // being edited: it comes back there once the field can take it again.
        if (editing && editing->window() == button->window()) new FocusBackWhenEnabled(*editing);
    });
    QObject::connect(made.save, &QPushButton::clicked, parent, std::move(save));
    QObject::connect(made.revert, &QPushButton::clicked, parent, std::move(revert));
    row->addStretch(1);
    row->addWidget(made.revert);
    row->addWidget(made.save);
    return made;
}

void tellPanelSaveEnded(const PanelSaveButtons& buttons, const std::string& words)
{
    QMetaObject::invokeMethod(
        buttons.save,
        [save = QPointer<QPushButton>(buttons.save), told = QString::fromStdString(words)] {
            if (!save) return;
            if (told.isEmpty() && save->isVisibleTo(save->parentWidget())) return;
            QWidget* window = save->window();
            // A failure's popup hides a floating panel that had the keyboard: its words are told
            // in the window the panel floats over, where the popup shows.
            if (!told.isEmpty())
                while (window && !window->isVisible() && window->parentWidget())
                    window = window->parentWidget()->window();
            if (window && window->isVisible())
                announceToReader(*window, told.isEmpty() ? panelText("MetadataSavedNotice") : told);
        },
        Qt::QueuedConnection);
}

bool showPanelSaveButtons(const PanelSaveButtons& buttons, bool shown)
{
    const bool appearing = shown && !buttons.save->isVisibleTo(buttons.save->parentWidget());
    buttons.save->setVisible(shown);
    if (auto* key = buttons.save->findChild<QShortcut*>(QStringLiteral("metadataSaveKey"))) key->setEnabled(shown);
    buttons.revert->setVisible(shown);
    return appearing;
}

BackgroundView* makePanelHeader(QWidget* parent, PanelHeaderImages& images)
{
    auto* header = new BackgroundView(Theme::Colour::panelHeaderBackground, parent);
    header->setObjectName(QStringLiteral("metadataHeader"));
    header->setFixedHeight(96);
    // The artwork blurred behind the header, the artwork itself at its left.
    images = makePanelHeaderImages(header);
    return header;
}

IconButton* makePanelCloseButton(QWidget* header, std::function<void()> close)
{
    auto* button = new IconButton("drawSettingsClose", ActiveLook::none, ButtonType::momentaryPush, header);
    button->setObjectName(QStringLiteral("metadataCloseButton"));
    button->setText(QStringLiteral("Close"));
    button->setToolTip(panelText("Tooltip_MetadataEditor_Toolbar_Close", true));
    button->setFocusPolicy(Qt::TabFocus);
    button->setFixedSize(18, 18);
    QObject::connect(button, &QAbstractButton::clicked, header, std::move(close));
    return button;
}

ImageWell* makePanelPictureWell(QWidget* parent, const char* name, std::function<void(std::vector<std::uint8_t>)> changed)
{
    auto* well = new ImageWell(parent);
    well->setObjectName(QString::fromUtf8(name));
    well->setMinimumSize(160, 160);
    // A click gives the well the keyboard: Delete or Backspace then removes the picture.
    well->setFocusPolicy(Qt::ClickFocus);
    well->jpegQuality = kPictureQuality;
    well->pictureChanged = std::move(changed);
    return well;
}

QPushButton* makePanelLoadPictureButton(QWidget* parent, const char* name, std::function<void()> load)
{
    auto* button = new QPushButton(panelText("MetadataLoadImageFile"), parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setFocusPolicy(Qt::TabFocus);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, parent, std::move(load));
    return button;
}

void loadPanelPictureFile(ImageWell* well, const std::function<std::unique_ptr<OpenPanel>()>& openPanel,
                          const char* titleKey)
{
    if (!openPanel) return;
    const std::unique_ptr<OpenPanel> chooser = openPanel();
    const std::string path = chooser ? chooser->chooseImage(panelText(titleKey).toStdString()) : "";
    if (path.empty()) return;
    if (!well->loadFile(path)) logMessage("The picture file could not be read: " + path, Util::LogInfo);
}

}  // namespace Corvelane::Ui
