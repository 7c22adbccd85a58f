// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/metadata/ArtistsListView.h"

#include "artwork/stylekit/StyleKit.h"
#include "foundation/strings/LocalizedString.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/AccessibleViews.h"
#include "ui/kit/ThemeAdapters.h"
#include "ui/metadata/SuggestionField.h"

#include <QAction>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace Corvelane::Ui {

namespace {

// A name shows on one line: line breaks become spaces.
QString artistRowText(const std::string& name)
{
    QString text = QString::fromStdString(name);
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

}  // namespace

ArtistsListView::ArtistsListView(Delegate delegate, QWidget* parent)
    : QWidget(parent), m_delegate(std::move(delegate)), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("metadataArtistsList"));
    setAutoFillBackground(true);
    m_column->setContentsMargins(2, 2, 4, 2);
    m_column->setSpacing(1);
    m_rebuild();
    reloadTheme();
}

SuggestionField* ArtistsListView::row(std::size_t index) const
{
    return index < m_rows.size() ? m_rows[index] : nullptr;
}

void ArtistsListView::setArtists(const std::vector<Controller::ArtistIdCard>& artists)
{
    m_artists = artists;
    m_rebuild();
}

void ArtistsListView::setEditable(bool editable)
{
    m_editable = editable;
    for (SuggestionField* field : m_rows) field->setReadOnly(!editable);
}

void ArtistsListView::cancelSuggestions()
{
    for (SuggestionField* field : m_rows) field->cancelSuggestions();
}

void ArtistsListView::deleteRow(std::size_t index)
{
    if (index >= m_artists.size()) return;
    m_artists.erase(m_artists.begin() + std::ptrdiff_t(index));
    m_rebuild();
    if (m_delegate.deleteAt) m_delegate.deleteAt(index);
}

void ArtistsListView::m_rebuild()
{
    // A row that is being committed may be the one asking for this: rows go once the event
    // loop is back, never inside their own signal.
    const std::size_t wanted = m_artists.size() + 1;
    while (m_rows.size() > wanted) {
        SuggestionField* gone = m_rows.back();
        m_rows.pop_back();
        gone->hide();
        gone->committed = nullptr;
        m_column->removeWidget(gone);
        gone->deleteLater();
    }
    while (m_rows.size() < wanted) {
        auto* field = new SuggestionField(this);
        field->setSuggestionSource([this](const std::string& typed) {
            return m_delegate.suggestionsFor ? m_delegate.suggestionsFor(typed)
                                             : std::vector<Controller::Editor::SuggestionItem>{};
        });
        QPointer<SuggestionField> guarded(field);
        field->committed = [this, guarded] {
            if (guarded) m_committed(guarded);
        };
        auto* remove = new QAction(QString::fromStdString(Util::localizedString("MoreMenuDelete")), field);
        remove->setObjectName(QStringLiteral("artistRowDelete"));
        QObject::connect(remove, &QAction::triggered, this, [this, guarded] {
            if (!guarded) return;
            const auto at = std::find(m_rows.begin(), m_rows.end(), guarded.data());
            if (at != m_rows.end()) deleteRow(std::size_t(at - m_rows.begin()));
        });
        field->addAction(remove);
        field->setContextMenuPolicy(Qt::ActionsContextMenu);
        m_style(field);
        m_column->addWidget(field);
        // Tab follows the order widgets were made in: a row added once the panel was built
        // would come after everything below the list. It comes right after the row above it.
        if (!m_rows.empty()) QWidget::setTabOrder(m_rows.back(), field);
        m_rows.push_back(field);
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        SuggestionField* field = m_rows[i];
        const bool isNew = i == m_artists.size();
        field->setObjectName(isNew ? QStringLiteral("artistNewRow") : QStringLiteral("artistRow%1").arg(i));
        const QString shown = isNew ? QString() : artistRowText(m_artists[i].name);
        if (field->text() != shown) field->setText(shown);
        field->setPlaceholderText(isNew ? QString::fromStdString(Util::localizedString("ArtistListNewPlaceHolder"))
                                        : QString());
        field->setReadOnly(!m_editable);
        // A reader hears which artist the row holds; the new one says what it is for.
        setAccessibleText(*field, isNew ? field->placeholderText() : QStringLiteral("Artist %1").arg(i + 1));
        // The new-artist row has nothing to delete.
        for (QAction* action : field->actions()) action->setVisible(!isNew);
    }
}

void ArtistsListView::m_committed(SuggestionField* field)
{
    const auto at = std::find(m_rows.begin(), m_rows.end(), field);
    if (at == m_rows.end()) return;
    const std::size_t index = std::size_t(at - m_rows.begin());
    Controller::ArtistIdCard card;
    const auto& picked = field->selectedSuggestion();
    if (picked) {
        card.id = picked->id;
        card.name = picked->name;
        card.sortName = picked->string2;
    } else {
        card.name = field->text().toStdString();
        card.sortName = card.name;
    }
    if (index < m_artists.size()) {
        // Committing a row as it was (leaving it without a change) is no edit.
        if (!picked && artistRowText(m_artists[index].name) == field->text()) return;
        if (!picked && card.name.empty()) {
            deleteRow(index);
            return;
        }
        if (m_delegate.changeArtistAt) m_delegate.changeArtistAt(index, card);
        return;
    }
    if (m_delegate.addArtist) m_delegate.addArtist(card);
    // An artist the owner did not take (empty, or listed already) leaves the new row empty.
    m_rebuild();
}

void ArtistsListView::m_style(SuggestionField* field) const
{
    field->setFont(faceFont("Rubik-Regular", Theme::largeFontEnabled() ? 16 : 12));
    field->setFrame(false);
    QPalette colours = field->palette();
    colours.setColor(QPalette::Text, Theme::darkModeEnabled() ? QColor(Qt::white)
                                                              : qColor(Artwork::StyleKit::whiteTextColor()));
    colours.setColor(QPalette::PlaceholderText, qColor(Artwork::StyleKit::labelTextDark()));
    colours.setColor(QPalette::Base, Theme::darkModeEnabled() ? qColor(Artwork::StyleKit::mainViewBg_dark())
                                                              : qColor(Artwork::StyleKit::white()));
    field->setPalette(colours);
}

void ArtistsListView::reloadTheme()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Theme::darkModeEnabled() ? qColor(Artwork::StyleKit::mainViewBg_dark())
                                                                : qColor(Artwork::StyleKit::white()));
    setPalette(colours);
    for (SuggestionField* field : m_rows) m_style(field);
}

}  // namespace Corvelane::Ui
