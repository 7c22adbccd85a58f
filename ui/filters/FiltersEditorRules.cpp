// SPDX-License-Identifier: GPL-3.0-or-later
// The filters editor's rules zone: the compound buttons, the rules table read from the
// presenter's rows, and each rule's controls (criterion, comparison, the value in the editor its
// kind takes, remove), each edit written once.
#include "ui/filters/FiltersEditorParts.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "presenters/filters/FiltersEditorPresenter.h"
#include "presenters/theme/Palette.h"
#include "ui/kit/AccessibleViews.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>

#include <algorithm>
#include <vector>

namespace Corvelane::Ui::FiltersEditorParts {

namespace {

// Decides whether a date rule gets two pickers. The selected index is checked against the list
// first, so a row with no comparisons answers false instead of reading past its end. With
// comparisons {3, 12} and index 1 selected the answer is true, since 12 is kBetween.
bool isBetween(const SmartRuleRow& row)
{
    return row.selectedComparison < row.comparisons.size() && row.comparisons[row.selectedComparison] == kBetween;
}

// A date picker of a stored day, shown and read in UTC: the local zone never moves the day.
QDateEdit* makeDayPicker(std::int64_t day)
{
    auto* picker = new QDateEdit;
    picker->setObjectName(QStringLiteral("ruleDatePicker"));
    picker->setTimeSpec(Qt::UTC);
    picker->setCalendarPopup(true);
    // The row keeps a day number, while the picker works with an instant. The handler in
    // m_valueEditor turns it back with julianDayOfInstant, so both conversions have to agree on
    // the zone, or a date left untouched would come back as another day.
    picker->setDateTime(QDateTime::fromSecsSinceEpoch(Controller::instantOfJulianDay(day), Qt::UTC));
    return picker;
}

// A rule's value is read as a field named for what it is and for its rule, whatever editor
// its kind takes, typed into or not: an unnamed field said nothing when Tab reached it, and its
// cell, once typed into, was named by the value itself. The second day of a range is the
// second value.
void nameValueFields(QWidget& value, int rule)
{
    std::vector<QWidget*> fields;
    // Focus policies are bit masks, so testing the Tab bit accepts strong and wheel focus too, and
    // leaves out labels and plain boxes.
    const auto takesKeys = [](const QWidget* widget) { return (widget->focusPolicy() & Qt::TabFocus) != 0; };
    if (takesKeys(&value)) fields.push_back(&value);
    // Direct children only: a picker's own inner line edit lies one level deeper, and would
    // otherwise be counted as a second value. A range's box thus gives exactly its two pickers, in
    // the order they were added.
    for (auto* inner : value.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (takesKeys(inner)) fields.push_back(inner);
    const QString name = QStringLiteral("Value, rule %1").arg(rule);
    value.setAccessibleName(name);
    for (std::size_t at = 0; at < fields.size(); ++at)
        fields[at]->setAccessibleName(at == 0 ? name : QStringLiteral("Second value, rule %1").arg(rule));
}

}  // namespace

// Shows `compound` on the buttons and in the label without writing anything to the presenter. 0 to
// 2 are the buttons' ids; any other number, such as the -1 that m_reloadNow passes without a
// presenter, leaves all three unchecked.
void FiltersEditorPanel::m_setCompound(int compound)
{
    for (int index = 0; index < 3; ++index) m_compound->button(index)->setChecked(index == compound);
    if (compound < 0 || compound > 2) {
        // An exclusive group refuses to uncheck its checked button, so the loop above can't clear
        // the last choice. Exclusivity is lifted for the clearing and put back after it.
        m_compound->setExclusive(false);
        for (auto* button : m_compound->buttons()) button->setChecked(false);
        m_compound->setExclusive(true);
    }
    m_compoundLabel->setText(QString::fromStdString(Controller::rulesCompoundLabel(compound)));
}

// One edit of row `index`, applied once.
void FiltersEditorPanel::m_apply()
{
    // Callers change the row first and then come here. With the presenter gone there is nothing to
    // write to, and the call does nothing. The compound handed over is the presenter's own, so
    // editing a rule leaves it as it was.
    const auto presenter = m_links.presenter.lock();
    if (!presenter) return;
    presenter->applyRulesChange(presenter->rulesCompound);
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0)
        logMessage("Filters editor: rules applied (" + std::to_string(presenter->ruleRows.size()) + ")",
                   Util::LogDebug);
}

// Finds a rule again by its position, null when the presenter is gone or the index is past the
// end. The pointer leads into the ruleRows vector, so adding or removing a rule can make it
// dangle: look it up in each handler and don't keep it.
SmartRuleRow* FiltersEditorPanel::m_row(std::size_t index) const
{
    const auto presenter = m_links.presenter.lock();
    return presenter && index < presenter->ruleRows.size() ? &presenter->ruleRows[index] : nullptr;
}

// Rebuilds the whole zone from the presenter's rows: the state of the buttons, the rules with the
// add row under them, then the filter columns. Tab order and keyboard focus come last, as they
// need the new controls in place.
void FiltersEditorPanel::m_reloadNow()
{
    const auto presenter = m_links.presenter.lock();
    if (!m_frame) return;
    const bool large = Theme::largeFontEnabled();
    const auto sizes = Controller::rulesPanelSizes(large);
    // Rules can be edited only when a playlist is shown, it is a smart one and the presenter
    // doesn't hold its rules read-only. Otherwise the rows are still listed, but disabled.
    const bool enabled = presenter && presenter->shownPlaylist() &&
                         presenter->shownPlaylist()->type == Data::PlaylistType::smart && !presenter->rulesReadOnly;
    m_setCompound(presenter ? int(presenter->rulesCompound) : -1);
    for (auto* button : m_compound->buttons()) {
        button->setEnabled(enabled);
        button->setToolTip(helpText(!enabled ? "Tooltip_FilterEditor_RuleZone_Off"
                                    : button == m_compound->button(0) ? "Tooltip_FilterEditor_RuleZone_And"
                                    : button == m_compound->button(1) ? "Tooltip_FilterEditor_RuleZone_Or"
                                                                      : "Tooltip_FilterEditor_RuleZone_Neither"));
    }
    m_compoundLabel->setVisible(enabled);
    // The cells' controls are made again: one that had the keyboard hands it to its
    // successor in the same cell.
    const FocusPlace focused = m_focusedCell();
    // A place already asked for by an edit wins over the cell that has the keyboard now. After a
    // click on the add button, for instance, the keyboard goes to the new rule's criterion and not
    // back to the button.
    if (!m_focusAfterReload.table) m_focusAfterReload = focused;
    // Let go before the old controls go: held, the keyboard went on to the next control as each
    // was hidden (another rule's, the dock buttons), every step of it told a reader, and a reader
    // could stop on any of them instead of the successor.
    if (focused.table)
        if (QWidget* holder = m_frame->window()->focusWidget()) holder->clearFocus();
    m_rules->setEnabled(enabled);
    m_rules->clearContents();
    // The add row's span belongs to a row number, not to its button. With three rules it covers
    // row 3; once a fourth rule takes that row, a span left behind would hide all its cells but
    // the first.
    m_rules->clearSpans();
    const std::size_t count = presenter ? presenter->ruleRows.size() : 0;
    // One row more than there are rules, for the add button: three rules take rows 0 to 2 and the
    // button row 3. Without a presenter there is no add row either.
    m_rules->setRowCount(presenter ? int(count) + 1 : 0);
    m_rules->setColumnWidth(IndexColumn, int(sizes.indexWidth));
    m_rules->setColumnWidth(KeyColumn, int(sizes.keyWidth) + 40);
    m_rules->setColumnWidth(ComparisonColumn, int(sizes.comparisonWidth) + 40);
    m_rules->setColumnWidth(RemoveColumn, 28);
    m_setWantedWidth(sizes);
    if (!presenter) {
        if (m_links.nothingToEdit) m_links.nothingToEdit(true);
        return;
    }
    for (std::size_t index = 0; index < count; ++index) m_fillRow(index, presenter->ruleRows[index], large);
    const int addRow = int(count);
    m_rules->setRowHeight(addRow, int(sizes.rowHeight) + 4);
    auto* add = new QPushButton(QStringLiteral("+  ") + text("FiltersAddRule"));
    add->setObjectName(QStringLiteral("rulesAddButton"));
    add->setFlat(true);
    add->setEnabled(enabled);
    // The handlers take m_frame as their context. The panel's destructor deletes the frame, which
    // cuts these connections, so none of them runs later with a dangling `this`.
    QObject::connect(add, &QPushButton::clicked, m_frame, [this] {
        const auto presenter = m_links.presenter.lock();
        if (!presenter) return;
        presenter->ruleRows.push_back(Data::defaultRuleRow(0, m_links.fileTypes));
        // The size is read after the push: with two rules before, it is now 3 and the new rule
        // sits in row 2.
        m_focusAfterReload = {m_rules, int(presenter->ruleRows.size()) - 1, KeyColumn};
        m_apply();
        reloadView(false);
    });
    m_rules->setSpan(addRow, 0, 1, ColumnCount);
    setAccessibleCellWidget(*m_rules, addRow, 0, add);
    m_reloadFilters(*presenter, sizes);
    // Asked after m_reloadFilters, so the filters table's enabled state is the one that call left.
    // Both zones must be off for the panel to count as having nothing to edit.
    if (m_links.nothingToEdit) m_links.nothingToEdit(!enabled && !m_filters->isEnabled());
    m_orderTabStops();
    m_focusWanted();
    if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0) m_logPlaces(count);
}

// Fills one table row with new controls. Their handlers capture the rule's index, not `row`, and
// look the rule up again when they run, because the vector may have changed by then.
void FiltersEditorPanel::m_fillRow(std::size_t index, const SmartRuleRow& row, bool large)
{
    const int at = int(index);
    m_rules->setRowHeight(at, int(Controller::ruleRowHeight(row, large)) + 4);
    auto* number = new QTableWidgetItem(QString::number(at + 1));
    number->setTextAlignment(Qt::AlignCenter);
    m_rules->setItem(at, IndexColumn, number);

    auto* key = new QComboBox;
    key->setObjectName(QStringLiteral("ruleKeyPopup"));
    // The items' order matters: a position in this list is used directly as criteriaIndex, both to
    // show the rule's criterion and to store a new one.
    for (const auto criterion : Data::smartRuleCriteria())
        key->addItem(QString::fromStdString(Data::trackKeyDisplayName(criterion)));
    key->setCurrentIndex(int(row.criteriaIndex));
    key->setToolTip(helpText("Tooltip_FilterEditor_RuleZone_Criteria"));
    // Named for what it chooses and for its rule, as the rule's value is: unnamed, a reader
    // took the item chosen for its name.
    key->setAccessibleName(QStringLiteral("Criterion, rule %1").arg(at + 1));
    QObject::connect(key, &QComboBox::activated, m_frame, [this, index](int chosen) {
        SmartRuleRow* edited = m_row(index);
        // `activated` also comes when the user picks the item already shown. Without the equality
        // test, choosing the same criterion again would reset the rule to its defaults and lose
        // its value.
        if (!edited || chosen < 0 || std::size_t(chosen) == edited->criteriaIndex) return;
        // A new criterion starts from its own comparisons, kind and values; one write.
        *edited = Data::defaultRuleRow(std::size_t(chosen), m_links.fileTypes);
        m_apply();
        reloadView(false);
    });
    setAccessibleCellWidget(*m_rules, at, KeyColumn, key);

    auto* comparison = new QComboBox;
    comparison->setObjectName(QStringLiteral("ruleComparisonPopup"));
    // The labels run parallel to row.comparisons: selectedComparison picks the label here and the
    // comparison's number in isBetween.
    for (const auto& label : row.comparisonLabels) comparison->addItem(QString::fromStdString(label));
    comparison->setCurrentIndex(int(row.selectedComparison));
    comparison->setToolTip(helpText("Tooltip_FilterEditor_RuleZone_Logic"));
    comparison->setAccessibleName(QStringLiteral("Comparison, rule %1").arg(at + 1));
    QObject::connect(comparison, &QComboBox::activated, m_frame, [this, index](int chosen) {
        SmartRuleRow* edited = m_row(index);
        if (!edited || chosen < 0 || std::size_t(chosen) == edited->selectedComparison) return;
        edited->selectedComparison = std::size_t(chosen);
        m_apply();
    });
    setAccessibleCellWidget(*m_rules, at, ComparisonColumn, comparison);

    QWidget* value = m_valueEditor(index, row);
    // A kind without an editor gives null, and its value cell stays empty.
    if (value) {
        value->setToolTip(helpText("Tooltip_FilterEditor_RuleZone_Value"));
        nameValueFields(*value, at + 1);
        setAccessibleCellWidget(*m_rules, at, ValueColumn, value);
    }

    auto* remove = new QPushButton(QStringLiteral("\u2212"));
    remove->setObjectName(QStringLiteral("ruleRemoveButton"));
    remove->setAccessibleName(QStringLiteral("Remove"));
    remove->setFlat(true);
    remove->setToolTip(helpText("Tooltip_FilterEditor_RuleZone_Trash"));
    QObject::connect(remove, &QPushButton::clicked, m_frame, [this, index] {
        const auto presenter = m_links.presenter.lock();
        if (!presenter || index >= presenter->ruleRows.size()) return;
        presenter->ruleRows.erase(presenter->ruleRows.begin() + std::ptrdiff_t(index));
        // After the erase, `index` is the rule that moved up, so its remove button gets the
        // keyboard. Removing row 1 of three leaves two rules and goes to row 1. Removing row 2
        // finds 2 < 2 false: row 2 is now the add row, whose button is in column 0.
        m_focusAfterReload = {m_rules, int(index), index < presenter->ruleRows.size() ? int(RemoveColumn) : 0};
        m_apply();
        reloadView(false);
    });
    setAccessibleCellWidget(*m_rules, at, RemoveColumn, remove);
}

// A number field; Return or leaving the field stores a changed number.
QLineEdit* FiltersEditorPanel::m_numberField(std::size_t index, std::int64_t shown)
{
    auto* field = new QLineEdit(QString::number(shown));
    field->setObjectName(QStringLiteral("ruleIntegerField"));
    // Eighteen digits always fit a signed 64-bit integer, whose largest value has nineteen, so a
    // number the validator accepts can't overflow in the conversion.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{1,18}")), field));
    QObject::connect(field, &QLineEdit::editingFinished, m_frame, [this, index, field] {
        SmartRuleRow* edited = m_row(index);
        bool ok = false;
        const qlonglong number = field->text().toLongLong(&ok);
        // Return and then leaving the field can each end the editing. The second time the number
        // equals the stored one and no further undo step is written. An empty field or a lone
        // minus doesn't parse, and the stored number stays.
        if (!edited || !ok || number == edited->integerValue) return;
        edited->integerValue = number;
        m_apply();
    });
    return field;
}

// Makes the editor for the rule's kind, without a parent; m_fillRow puts it in the table. Numbers,
// days, day counts and single choices all live in integerValue, so its meaning depends on
// constantType. These handlers ask for no reload themselves, since the control already shows what
// was entered.
QWidget* FiltersEditorPanel::m_valueEditor(std::size_t index, const SmartRuleRow& row)
{
    switch (SmartRuleValueType(row.constantType)) {
    case SmartRuleValueType::integer: return m_numberField(index, row.integerValue);
    case SmartRuleValueType::string: {
        auto* field = new QLineEdit(QString::fromStdString(row.stringValue));
        field->setObjectName(QStringLiteral("ruleTextField"));
        QObject::connect(field, &QLineEdit::editingFinished, m_frame, [this, index, field] {
            SmartRuleRow* edited = m_row(index);
            const std::string typed = field->text().toStdString();
            // The text is compared and stored exactly as typed, spaces included, and an emptied
            // field stores an empty value.
            if (!edited || typed == edited->stringValue) return;
            edited->stringValue = typed;
            m_apply();
        });
        return field;
    }
    case SmartRuleValueType::date: {
        auto* box = new QWidget;
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        const bool between = isBetween(row);
        // Tag 0 edits integerValue, the first day, and tag 1 integerValue2, the last day of a
        // range. The second picker and the word between them are made only for the between
        // comparison.
        for (int tag = 0; tag < (between ? 2 : 1); ++tag) {
            if (tag == 1) line->addWidget(new QLabel(text("SmartPlaylistBetweenDateAnd")));
            auto* picker = makeDayPicker(tag == 0 ? row.integerValue : row.integerValue2);
            QObject::connect(picker, &QDateEdit::editingFinished, m_frame, [this, index, picker, tag] {
                SmartRuleRow* edited = m_row(index);
                if (!edited) return;
                const std::int64_t day = Controller::julianDayOfInstant(picker->dateTime().toSecsSinceEpoch());
                std::int64_t& target = tag == 0 ? edited->integerValue : edited->integerValue2;
                if (day == target) return;
                target = day;
                m_apply();
            });
            line->addWidget(picker);
        }
        return box;
    }
    case SmartRuleValueType::dateFromToday: {
        auto* box = new QWidget;
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(m_numberField(index, row.integerValue));
        line->addWidget(new QLabel(text("SmartPlaylistDaysBeforeToday")));
        return box;
    }
    case SmartRuleValueType::singleChoice: {
        auto* choices = new QComboBox;
        choices->setObjectName(QStringLiteral("ruleChoicePopup"));
        for (const auto& label : row.enumValues) choices->addItem(QString::fromStdString(label));
        // Here integerValue is a position in enumValues, not a quantity: 2 shows the third label.
        choices->setCurrentIndex(int(row.integerValue));
        QObject::connect(choices, &QComboBox::activated, m_frame, [this, index](int chosen) {
            SmartRuleRow* edited = m_row(index);
            if (!edited || chosen < 0 || chosen == edited->integerValue) return;
            edited->integerValue = chosen;
            m_apply();
        });
        return choices;
    }
    case SmartRuleValueType::multipleChoice: {
        auto* list = new QListWidget;
        list->setObjectName(QStringLiteral("ruleChoiceList"));
        for (std::size_t k = 0; k < row.enumValues.size(); ++k) {
            auto* item = new QListWidgetItem(QString::fromStdString(row.enumValues[k]), list);
            // The items are left unselectable, so a click can only tick or untick them.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            // enumChoices holds the positions of the ticked values: {0, 2} ticks the first and
            // third items.
            const bool on = std::find(row.enumChoices.begin(), row.enumChoices.end(), k) != row.enumChoices.end();
            item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
        // Connected only after the items are filled. setCheckState emits itemChanged as well, so
        // an earlier connection would write an edit for the items while the list was still being
        // built.
        QObject::connect(list, &QListWidget::itemChanged, m_frame, [this, index, list](QListWidgetItem* item) {
            SmartRuleRow* edited = m_row(index);
            const int k = list->row(item);
            if (!edited || k < 0 || std::size_t(k) >= edited->enumValues.size()) return;
            Controller::setRuleChoice(*edited, std::uint64_t(k), item->checkState() == Qt::Checked);
            m_apply();
        });
        return list;
    }
    }
    return nullptr;
}

}  // namespace Corvelane::Ui::FiltersEditorParts
