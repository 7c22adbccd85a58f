// SPDX-License-Identifier: GPL-3.0-or-later
// The filters editor panel built: its header with the dock and close buttons, the rules pane
// over the filters pane with their tables; reloads asked, and owed while off screen; docking,
// closing and the look.
#include "ui/filters/FiltersEditorParts.h"

#include "foundation/strings/LocalizedString.h"
#include "presenters/filters/FiltersEditorPresenter.h"
#include "presenters/theme/Palette.h"
#include "ui/controls/ArtworkButtons.h"
#include "ui/filters/RulesCompoundButton.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ThemeAdapters.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Corvelane::Ui::FiltersEditorParts {

QString text(const char* key)
{
    return QString::fromStdString(Util::localizedString(key));
}

QString helpText(const std::string& key)
{
    return QString::fromStdString(Util::localizedString(key, true));
}

FiltersEditorPanel::FiltersEditorPanel(QWidget* parent, FiltersEditorLinks links) : m_links(std::move(links))
{
    auto* frame = new PanelFrame(parent);
    frame->onShown = [this] { m_owedReloadNow(); };
    // Switched to the other appearance, the frame's own ground follows the panes': a floating
    // editor stayed dark around light panes.
    frame->onTheme = [this] { m_reloadTheme(); };
    m_frame = frame;
    m_frame->setObjectName(QStringLiteral("filtersEditorPanel"));
    m_frame->setAutoFillBackground(true);
    // Docked or floating, a reader meets a panel named by its title, not a window's
    // nameless frame.
    m_frame->setAccessibleName(text("FiltersEditorTitle"));
    exposeAccessiblePanel(*m_frame);
    auto* column = new QVBoxLayout(m_frame);
    column->setContentsMargins(10, 8, 10, 10);

    auto* header = new QHBoxLayout;
    m_title = new QLabel(text("FiltersEditorTitle"), m_frame);
    m_title->setObjectName(QStringLiteral("filtersEditorTitle"));
    // The playlists pane's drawn buttons: each dock button shows its side's arrow, or the
    // pop-out figure while the panel is docked on that side.
    m_dockLeft = m_headerButton("filtersDockLeftButton", ArtworkKind::playlistsPane, "Dock Left");
    m_dockRight = m_headerButton("filtersDockRightButton", ArtworkKind::playlistsPane, "Dock Right");
    m_dockRight->values.isRight = true;
    m_dockLeft->setCheckable(true);
    m_dockRight->setCheckable(true);
    // Docking and floating are reached from the keyboard too; a click leaves the keyboard where
    // it was.
    m_dockLeft->setFocusPolicy(Qt::TabFocus);
    m_dockRight->setFocusPolicy(Qt::TabFocus);
    auto* close = m_headerButton("filtersCloseButton", ArtworkKind::playlistsClose, "Close");
    close->setToolTip(helpText("Tooltip_FilterEditor_Toolbar_Close"));
    QObject::connect(m_dockLeft, &QAbstractButton::clicked, m_frame, [this] { m_dock(true); });
    QObject::connect(m_dockRight, &QAbstractButton::clicked, m_frame, [this] { m_dock(false); });
    QObject::connect(close, &QAbstractButton::clicked, m_frame, [this] { m_close(); });
    header->addWidget(m_title, 1);
    header->addWidget(m_dockLeft);
    header->addWidget(m_dockRight);
    header->addWidget(close);
    column->addLayout(header);

    m_split = new FiltersSplit(m_frame);
    auto* rulesPane = new FiltersPane(true, m_split);
    rulesPane->setObjectName(QStringLiteral("filtersRulesPane"));
    auto* rulesColumn = new QVBoxLayout(rulesPane);
    rulesColumn->setContentsMargins(6, 6, 6, 4);
    auto* filtersPane = new FiltersPane(false, m_split);
    filtersPane->setObjectName(QStringLiteral("filtersFiltersPane"));
    auto* filtersColumn = new QVBoxLayout(filtersPane);
    filtersColumn->setContentsMargins(6, 4, 6, 6);
    m_split->addWidget(rulesPane);
    m_split->addWidget(filtersPane);
    // The rules pane keeps the height it was given while the panel grows or shrinks: the
    // filters pane takes the difference. Shared out by the panes' sizes, a panel laid out
    // once at a passing size (its window being placed, a late layout on a busy machine)
    // moved the divider, and the height kept at quit grew or shrank with it.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    column->addWidget(m_split, 1);

    auto* compound = new QHBoxLayout;
    m_compound = new QButtonGroup(m_frame);
    m_compound->setExclusive(true);
    const char* names[] = {"rulesAndButton", "rulesOrButton", "rulesNotButton"};
    const char* titles[] = {"FiltersRulesCompoundAllButton", "FiltersRulesCompoundAnyButton",
                            "FiltersRulesCompoundNoneButton"};
    for (int index = 0; index < 3; ++index) {
        auto* button = new RulesCompoundButton(index, m_frame);
        // The figure is drawn: the title is what a reader hears.
        button->setText(text(titles[index]));
        button->setAccessibleName(button->text());
        button->setObjectName(QString::fromLatin1(names[index]));
        button->setFixedSize(24, 24);
        m_compound->addButton(button, index);
        compound->addWidget(button);
    }
    QObject::connect(m_compound, &QButtonGroup::idClicked, m_frame, [this](int chosen) {
        const auto presenter = m_links.presenter.lock();
        if (!presenter) return;
        m_setCompound(chosen);
        presenter->applyRulesChange(Controller::RulesCompound(chosen));
    });
    m_compoundLabel = new QLabel(m_frame);
    m_compoundLabel->setObjectName(QStringLiteral("rulesCompoundLabel"));
    compound->addWidget(m_compoundLabel, 1);
    rulesColumn->addLayout(compound);

    m_rules = new QTableWidget(0, ColumnCount, m_frame);
    m_rules->setObjectName(QStringLiteral("rulesTable"));
    m_rules->setAccessibleName(QStringLiteral("Rules"));
    m_rules->horizontalHeader()->hide();
    m_rules->verticalHeader()->hide();
    m_rules->setShowGrid(false);
    m_rules->setSelectionMode(QAbstractItemView::NoSelection);
    m_rules->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cellControlsOnly(*m_rules);
    m_rules->horizontalHeader()->setSectionResizeMode(ValueColumn, QHeaderView::Stretch);
    rulesColumn->addWidget(m_rules, 1);

    m_filters = new QTableWidget(0, FilterColumnCount, m_frame);
    m_filters->setObjectName(QStringLiteral("filtersTable"));
    m_filters->setAccessibleName(QStringLiteral("Filters"));
    m_filters->horizontalHeader()->hide();
    m_filters->verticalHeader()->hide();
    m_filters->setShowGrid(false);
    m_filters->setSelectionMode(QAbstractItemView::NoSelection);
    m_filters->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cellControlsOnly(*m_filters);
    m_filters->horizontalHeader()->setSectionResizeMode(FilterValuesColumn, QHeaderView::Stretch);
    filtersColumn->addWidget(m_filters, 1);
    m_frame->resize(560, 460);
    m_setWantedWidth(Controller::rulesPanelSizes(Theme::largeFontEnabled()));
    setPanelDocking(0);
    if (const auto presenter = m_links.presenter.lock()) {
        m_split->initialRulesHeight = presenter->storedRulesRowHeight();
        presenter->rulesPaneHeight = [split = QPointer<QSplitter>(m_split)]() -> std::optional<double> {
            if (!split || split->count() < 1) return std::nullopt;
            return double(split->widget(0)->height());
        };
    }
}

void FiltersEditorPanel::reloadView(bool keepValuesPopup)
{
    if (!m_frame) return;
    if (!m_frame->isVisible()) {
        // Done when the panel is shown, or after a short while anyway.
        m_owedReload = true;
        m_hiddenReload.schedule(kHiddenReloadDelay, [this] { m_owedReloadNow(); });
        return;
    }
    m_owedReload = false;
    m_hiddenReload.cancel();
    m_keepPopup = m_reloadQueued ? (m_keepPopup && keepValuesPopup) : keepValuesPopup;
    if (m_reloadQueued) return;
    m_reloadQueued = true;
    QMetaObject::invokeMethod(m_frame, [this] {
        m_reloadQueued = false;
        m_reloadNow();
        if (!m_popup) return;
        if (m_keepPopup) return m_popup->reloadData();
        // A popup closed under the keyboard hands it to its column's values button.
        const bool hadKeys = m_popup->isAncestorOf(QApplication::focusWidget());
        const int column = int(m_popup->column());
        m_closePopup();
        if (!hadKeys) return;
        m_focusAfterReload = {m_filters, column, FilterValuesColumn};
        m_focusWanted();
    }, Qt::QueuedConnection);
}

void FiltersEditorPanel::setPanelDocking(int docking)
{
    m_docking = docking;
    const auto buttons = Controller::dockButtons(docking);
    m_dockLeft->setChecked(buttons.leftDocked);
    m_dockRight->setChecked(buttons.rightDocked);
    m_dockLeft->values.isDocked = buttons.leftDocked;
    m_dockRight->values.isDocked = buttons.rightDocked;
    m_dockLeft->update();
    m_dockRight->update();
    m_dockLeft->setToolTip(helpText(buttons.leftTooltipKey));
    m_dockRight->setToolTip(helpText(buttons.rightTooltipKey));
    m_reloadTheme();
}

// The reload owed since the panel was asked for one off screen; none once its presenter
// is gone.
void FiltersEditorPanel::m_owedReloadNow()
{
    if (!m_owedReload || !m_frame) return;
    m_owedReload = false;
    m_hiddenReload.cancel();
    if (m_links.presenter.expired()) return;
    m_reloadNow();
    m_closePopup();
}

ArtworkButton* FiltersEditorPanel::m_headerButton(const char* name, ArtworkKind kind, const char* label)
{
    auto* button = makePanelHeaderButton(kind, QString::fromLatin1(label), m_frame);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Room for the fixed columns and a value field that reads a word, beside the panes' and
// the panel's margins: the width a floating panel opens at.
void FiltersEditorPanel::m_setWantedWidth(const Controller::RulesPanelSizes& sizes)
{
    auto* frame = static_cast<PanelFrame*>(m_frame.data());
    const int wanted = int(sizes.indexWidth + sizes.keyWidth + sizes.comparisonWidth) + 80 + 28 + kLeastValueWidth + 44;
    if (frame->wantedWidth == wanted) return;
    frame->wantedWidth = wanted;
    frame->updateGeometry();
}

void FiltersEditorPanel::m_dock(bool left)
{
    const auto presenter = m_links.presenter.lock();
    if (!presenter) return;
    const auto buttons = Controller::dockButtons(m_docking);
    // The click's own toggle is undone: the placement the presenter settles on decides.
    setPanelDocking(m_docking);
    presenter->setDockedState(Controller::FiltersEditorDocking(left ? buttons.leftTarget : buttons.rightTarget));
}

void FiltersEditorPanel::m_close()
{
    const auto presenter = m_links.presenter.lock();
    if (!presenter || presenter->dockedState == Controller::FiltersEditorDocking::hidden) return;
    // Hidden without storing it: the last placement comes back at the next showing.
    presenter->dockedState = Controller::FiltersEditorDocking::hidden;
    if (m_links.closed) m_links.closed();
}

void FiltersEditorPanel::m_reloadTheme()
{
    const bool large = Theme::largeFontEnabled();
    const auto sizes = Controller::rulesPanelSizes(large);
    m_title->setFont(faceFont("Rubik-Regular", sizes.titleFont));
    m_compoundLabel->setFont(faceFont("Rubik-Regular", sizes.titleFont));
    m_rules->setFont(faceFont("Rubik-Regular", sizes.cellFont));
    QPalette palette = m_frame->palette();
    palette.setColor(QPalette::Window, qColor(Theme::Colour::panelHeaderBackground));
    m_frame->setPalette(palette);
    m_compoundLabel->setStyleSheet(QStringLiteral("color: %1;").arg(qColor(Theme::Colour::secondaryText).name()));
}

}  // namespace Corvelane::Ui::FiltersEditorParts

namespace Corvelane::Ui {

std::shared_ptr<FiltersEditorPanelView> makeFiltersEditorPanel(QWidget* parent, FiltersEditorLinks links)
{
    return std::make_shared<FiltersEditorParts::FiltersEditorPanel>(parent, std::move(links));
}

}  // namespace Corvelane::Ui
