// SPDX-License-Identifier: GPL-3.0-or-later
// The streaming page's service blocks under Qt's offscreen platform, over the real streaming
// settings presenter and a small library file: the quality, autoplay and editorial rows of a
// signed-in service, what a key press on each stores (as sqlite3 reads the library once it is
// closed), and refills that show a change made elsewhere without writing anything.

#include "controller/app/AppController.h"
#include "controller/app/PopupDisplay.h"
#include "controller/app/Services.h"
#include "library/db/LibraryDatabase.h"
#include "library/preferences/LibraryPreferences.h"
#include "platform/dispatch/Dispatch.h"
#include "presenters/settings/GeneralSettingsListModel.h"
#include "presenters/settings/StreamingSettingsPresenter.h"
#include "streaming/client/UnavailableServiceClient.h"
#include "streaming/registry/StreamingServiceRegistry.h"
#include "tests/library/db/LibraryTestSupport.h"
#include "tests/support/MemorySecretStore.h"
#include "tests/support/SqliteShell.h"
#include "tests/support/TempDir.h"
#include "tests/ui/OffscreenApplication.h"
#include "ui/kit/Alert.h"
#include "ui/settings/SettingsPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QTest>

namespace TestFile_ui_StreamingBlocksTest {

using namespace Corvelane;
using namespace Corvelane::Ui;
using Streaming::Service;

namespace {

// A service that is signed in and counts the quality changes it is given.
class SignedInClient final : public Streaming::UnavailableServiceClient {
public:
    explicit SignedInClient(Service service) : UnavailableServiceClient(service) {}
    bool isLoggedIn() const override { return true; }
    void setStreamingQuality(std::uint32_t index) override
    {
        ++qualityChanges;
        UnavailableServiceClient::setStreamingQuality(index);
    }
    int qualityChanges = 0;
};

class NoDisplay final : public Controller::PopupDisplay {
public:
    void showModal(const std::string&, const std::string&, const std::vector<std::string>&, std::function<void(int)>) override {}
    void closeModal() override {}
    void showSplashProgress(const std::string&, const std::string&) override {}
    void setSplashProgress(std::int64_t, std::int64_t, const std::string&) override {}
    void closeSplash() override {}
};

QWidget* pageRoot()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (widget->objectName() == QLatin1String("settingsPage")) return widget;
    return nullptr;
}

qulonglong fills()
{
    QWidget* root = pageRoot();
    return root ? root->property("fills").toULongLong() : 0;
}

template <class W>
W* control(const char* name, Service service)
{
    QWidget* root = pageRoot();
    return root ? root->findChild<W*>(QString::fromLatin1(name) + QString::number(int(service))) : nullptr;
}

// The row of a block's control is shown exactly when the control's own row widget is.
bool rowShown(QWidget* widget) { return widget && !widget->parentWidget()->isHidden(); }

// Qobuz and HRA signed in, TIDAL not authorised; the streaming tab open over the page's model.
struct StreamingPage {
    StreamingPage()
    {
        database = Testing::makeNewLibrary(dir.file("library.sqlite"));
        preferences = std::make_shared<Data::LibraryPreferences>(*database, std::make_shared<Testing::MemorySecretStore>());
        for (const Service service : {Service::Qobuz, Service::HRA, Service::TIDAL}) {
            preferences->setStreamingUsername(service, "listener");
            preferences->setStreamingPassword(service, "pw");
        }
        Streaming::StreamingServiceRegistry::Setup setup;
        setup.preferences = preferences;
        setup.makeClient = [this](Service service) {
            auto client = std::make_shared<SignedInClient>(service);
            clients[int(service)] = client.get();
            return client;
        };
        registry = Streaming::StreamingServiceRegistry::create(std::move(setup));
        app = Controller::AppController::create(std::make_unique<NoDisplay>(), nullptr);
        app->preferences = preferences;
        app->services = std::make_unique<Controller::Services>();
        app->services->streamingRegistry = registry;
        presenter = Settings::StreamingSettingsPresenter::create(app, registry);
        app->streamingSettings = presenter;
        model = std::make_shared<Controller::GeneralSettingsListModel>(app.get(), Controller::ListModelMode::App, nullptr, 2);
        view = makeSettingsPage(*model, {[] { return std::make_unique<FakeAlert>(); },
                                         [] { return std::make_unique<FakeOpenPanel>(); }, {}});
        model->settingsView = view;
        view->create();
        model->reload(false);
    }
    ~StreamingPage() { finish(); }
    // Closes the page, lets go of the controller and closes the library file.
    void finish()
    {
        if (!model) return;
        model->close(true);
        model->settingsView.reset();
        view->destroy();
        model.reset();
        presenter.reset();
        app.reset();
        database->close();
    }
    // Waits for the refill that follows a change (the page folds changes into one refill).
    bool refilledAfter(qulonglong before)
    {
        return Dispatch::MainQueue::instance().runUntil([before] { return fills() > before; }, std::chrono::seconds(30));
    }
    std::string stored()
    {
        return Testing::sqliteShell(dir.file("library.sqlite"),
                                    "SELECT name, value FROM preferences WHERE name LIKE 'Streaming%' AND name NOT LIKE "
                                    "'StreamingUsername%' ORDER BY name;");
    }

    Testing::TempDir dir;
    std::shared_ptr<Data::LibraryDatabase> database;
    std::shared_ptr<Data::LibraryPreferences> preferences;
    SignedInClient* clients[3] = {};
    std::shared_ptr<Streaming::StreamingServiceRegistry> registry;
    std::shared_ptr<Controller::AppController> app;
    std::shared_ptr<Settings::StreamingSettingsPresenter> presenter;
    std::shared_ptr<Controller::GeneralSettingsListModel> model;
    std::shared_ptr<Controller::GeneralSettingsView> view;
};

}  // namespace

TEST(StreamingBlocks, ASignedInServiceShowsItsChoicesAndHraNeverAQualityLimit)
{
    Testing::ensureOffscreenApplication();
    StreamingPage page;
    ASSERT_NE(pageRoot(), nullptr);
    struct Case {
        Service service;
        bool quality, autoplay, editorial;
    };
    // TIDAL's account service never authorised it: signed out, none of the rows.
    for (const auto& c : {Case{Service::Qobuz, true, true, true}, Case{Service::HRA, false, false, true},
                          Case{Service::TIDAL, false, false, false}}) {
        SCOPED_TRACE(int(c.service));
        auto* quality = control<QComboBox>("qualityPopup", c.service);
        auto* autoplay = control<QAbstractButton>("autoplayCheck", c.service);
        auto* editorial = control<QAbstractButton>("editorialCheck", c.service);
        ASSERT_TRUE(quality && autoplay && editorial);
        EXPECT_EQ(rowShown(quality), c.quality);
        EXPECT_EQ(rowShown(autoplay), c.autoplay);
        // Two services signed in: each may become the reference for editorial content.
        EXPECT_EQ(rowShown(editorial), c.editorial);
        EXPECT_FALSE(editorial->accessibleName().isEmpty());
        EXPECT_FALSE(quality->accessibleName().isEmpty());
    }
    EXPECT_EQ(control<QComboBox>("qualityPopup", Service::Qobuz)->count(), 4);
}

TEST(StreamingBlocks, EachControlStoresItsChoiceAndARefillWritesNothing)
{
    Testing::ensureOffscreenApplication();
    StreamingPage page;
    auto* quality = control<QComboBox>("qualityPopup", Service::Qobuz);
    auto* autoplay = control<QAbstractButton>("autoplayCheck", Service::Qobuz);
    auto* hraEditorial = control<QAbstractButton>("editorialCheck", Service::HRA);
    ASSERT_TRUE(quality && autoplay && hraEditorial);
    const int shownQuality = quality->currentIndex();
    ASSERT_GE(shownQuality, 1) << "the stored quality is shown";
    ASSERT_TRUE(autoplay->isChecked());
    ASSERT_FALSE(hraEditorial->isChecked());

    // Refills alone change nothing the services or the library hold.
    for (int i = 0; i < 3; ++i) {
        const auto before = fills();
        page.presenter->update();
        ASSERT_TRUE(page.refilledAfter(before));
    }
    EXPECT_EQ(page.clients[int(Service::Qobuz)]->qualityChanges, 0);

    // One step up the quality list, autoplay off, HRA the reference: each from the keyboard.
    auto before = fills();
    QTest::keyClick(quality, Qt::Key_Up);
    ASSERT_TRUE(page.refilledAfter(before));
    EXPECT_EQ(page.clients[int(Service::Qobuz)]->qualityChanges, 1);
    EXPECT_EQ(quality->currentIndex(), shownQuality - 1);
    before = fills();
    QTest::keyClick(autoplay, Qt::Key_Space);
    ASSERT_TRUE(page.refilledAfter(before));
    EXPECT_FALSE(autoplay->isChecked());
    before = fills();
    QTest::keyClick(hraEditorial, Qt::Key_Space);
    ASSERT_TRUE(page.refilledAfter(before));
    EXPECT_EQ(page.registry->referenceService(), Service::HRA);
    // The reference service's box stays on and cannot be turned off.
    EXPECT_TRUE(hraEditorial->isChecked());
    EXPECT_FALSE(hraEditorial->isEnabled());
    QTest::keyClick(hraEditorial, Qt::Key_Space);
    EXPECT_TRUE(hraEditorial->isChecked());

    // A change from elsewhere shows on the next refill, and the refill sets no quality itself.
    before = fills();
    page.presenter->setQuality(Service::Qobuz, 3, true);
    ASSERT_TRUE(page.refilledAfter(before));
    EXPECT_EQ(quality->currentIndex(), 3);
    EXPECT_EQ(page.clients[int(Service::Qobuz)]->qualityChanges, 2);

    page.finish();
    EXPECT_EQ(page.stored(), "StreamingAutoplayqobuz|0\nStreamingQualityqobuz|3\nStreamingReferenceService|hrastreaming\n");
}

}  // namespace TestFile_ui_StreamingBlocksTest
