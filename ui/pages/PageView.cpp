#include "ui/pages/PageView.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "presenters/lists/ports/ListViewFactory.h"
#include "presenters/lists/ports/SectionWrapperPort.h"
#include "presenters/pages/MainStackPresenter.h"
#include "presenters/lists/TracksListModel.h"
#include "ui/tracks/TrackTableView.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <vector>

namespace Corvelane::Ui {

namespace {

// One section's place in the page; its list hides it while it has no rows.
class SectionHolder final : public Controller::SectionWrapperPort {
public:
    // `grow` lets the holder take the page's free height once it holds a table.
    SectionHolder(QWidget* widget, std::function<void(QWidget*)> grow) : m_widget(widget), m_grow(std::move(grow)) {}
    void setHidden(bool hidden) override
    {
        if (m_widget) m_widget->setVisible(!hidden);
    }
    void showTable(Controller::TableViewPort& table) override
    {
        QWidget* tableWidget = trackTableWidget(table);
        if (!m_widget || !tableWidget || !m_widget->layout()) return;
        m_widget->layout()->addWidget(tableWidget);
        tableWidget->show();
        if (m_grow) m_grow(m_widget);
    }
    QWidget* widget() const { return m_widget; }

private:
    QPointer<QWidget> m_widget;
    std::function<void(QWidget*)> m_grow;
};

class PageView final : public Controller::MainStackView {
public:
    PageView(const Data::NavItem& item, PageInstaller install)
        : m_install(std::move(install)), m_kindName(Data::navViewTypeName(item.viewType))
    {
        m_page = new QWidget;
        m_page->setObjectName(QStringLiteral("pageView"));
        m_page->setProperty("viewType", static_cast<int>(item.viewType));
        auto* column = new QVBoxLayout(m_page);
        m_infoLine = new QLabel(m_page);
        m_infoLine->setObjectName(QStringLiteral("pageInfoLine"));
        m_infoLine->hide();
        column->addWidget(m_infoLine);
        m_sections = new QVBoxLayout;
        column->addLayout(m_sections);
        column->addStretch(1);
        m_column = column;
    }
    ~PageView() override
    {
        // The content area may still hold the page; deleting it takes it out.
        delete m_page.data();
    }
    PageView(const PageView&) = delete;
    PageView& operator=(const PageView&) = delete;

    bool appeared() const override { return m_installed && m_page; }
    void showPage() override
    {
        if (!m_page || !m_install) return;
        m_install(m_page);
        m_installed = true;
    }
    void showStackItems(const std::vector<std::optional<Controller::StackItemSpec>>& items) override
    {
        if (!m_page) return;
        for (const auto& holder : m_holders)
            if (holder && holder->widget()) delete holder->widget();
        m_holders.clear();
        std::string shown = "Page shown: " + m_kindName + "; sections:";
        for (std::size_t index = 0; index < items.size(); ++index) {
            const auto& item = items[index];
            if (!item) {
                m_holders.push_back(nullptr);
                continue;
            }
            auto* box = new QWidget(m_page);
            box->setObjectName(QStringLiteral("sectionHolder"));
            box->setProperty("sectionIndex", static_cast<qulonglong>(index));
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* title = new QLabel(QString::fromStdString(item->title), box);
            title->setObjectName(QStringLiteral("sectionTitle"));
            title->setVisible(!item->noHeader);
            layout->addWidget(title);
            box->setVisible(!item->hidden);
            m_sections->addWidget(box);
            m_holders.push_back(std::make_shared<SectionHolder>(box, [this](QWidget* holder) {
                // Tables scroll inside themselves: they share the page's height, the trailing
                // space gives its own up.
                m_sections->setStretchFactor(holder, 1);
                m_column->setStretch(1, 1);
                m_column->setStretch(2, 0);
            }));
            shown += " \"" + item->title + "\"" + (item->hidden ? " (empty)" : "") + ";";
        }
        // Scripts that drive the window on a display read what the page shows from the log.
        if (Util::UserDefaults::getInteger("EnableDebugLogs") != 0) logMessage(shown, Util::LogDebug);
    }
    std::shared_ptr<Controller::SectionWrapperPort> sectionWrapper(std::size_t index) override
    {
        return index < m_holders.size() ? m_holders[index] : nullptr;
    }
    void reloadSectionViews() override {}
    void reloadHeader(bool) override {}
    void showBreadcrumbInfoLine(const std::string& line) override
    {
        if (!m_infoLine) return;
        m_infoLine->setText(QString::fromStdString(line));
        m_infoLine->setVisible(!line.empty());
    }
    void showSortPopup(const Controller::SortPopupSpec&) override {}
    void showHeaderImage(const std::string&) override {}
    void showMoreMenu(const Controller::MoreMenuSpec&) override {}
    void showExpansion(std::uint64_t section, bool expanded, bool) override
    {
        if (section >= m_holders.size() || !m_holders[section] || !m_holders[section]->widget()) return;
        m_holders[section]->widget()->setProperty("expanded", expanded);
    }

private:
    PageInstaller m_install;
    std::string m_kindName;
    QPointer<QWidget> m_page;
    QPointer<QLabel> m_infoLine;
    QVBoxLayout* m_sections = nullptr;
    QVBoxLayout* m_column = nullptr;
    std::vector<std::shared_ptr<SectionHolder>> m_holders;
    bool m_installed = false;
};

class WindowListViewFactory final : public Controller::ListViewFactory {
public:
    std::shared_ptr<Controller::GridViewPort> makeGridView(Controller::ListModel&) override { return nullptr; }
    std::shared_ptr<Controller::TableViewPort> makeTableView(Controller::ListModel& model) override
    {
        // Only the track lists ask for tables.
        auto* tracks = dynamic_cast<Controller::TracksListModel*>(&model);
        return tracks ? makeTrackTableView(*tracks) : nullptr;
    }
};

}  // namespace

std::shared_ptr<Controller::MainStackView> makePageView(const Data::NavItem& item, PageInstaller install)
{
    return std::make_shared<PageView>(item, std::move(install));
}

std::shared_ptr<Controller::ListViewFactory> makeWindowListViewFactory()
{
    return std::make_shared<WindowListViewFactory>();
}

}  // namespace Corvelane::Ui
