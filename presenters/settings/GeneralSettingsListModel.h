// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The list model of the main window's settings page (content kind generalSettings): no items
// of its own. It hosts the settings view, carries its lifecycle to the detailed audio
// settings model it embeds, connects the local-library and streaming settings presenters to
// the view while the page is open, and answers two actions of the page: removing a watched
// folder, and giving the library database another place (recorded for the next start, then
// a restart). Main thread.

#include "controller/lists/ItemlessListModel.h"
#include "foundation/records/StreamingService.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Corvelane::Settings {
class LocalLibrarySettingsPresenter;
class StreamingSettingsPresenter;
}  // namespace Corvelane::Settings

namespace Corvelane::Controller {

class SectionWrapperPort;

// What the page does with the settings view; the window layer implements it. Without one
// (headless, or before the window exists) the view operations do nothing.
class GeneralSettingsView {
public:
    virtual ~GeneralSettingsView() = default;
    virtual void create() = 0;
    virtual void destroy() = 0;
    // Reads every shown value again; `initialTab` selects that tab when it is positive and
    // below the number of tabs.
    virtual void reload(bool keepScroll, bool animate, std::int64_t initialTab) = 0;
    // The fingerprinting line and the line of the tracks without MusicBrainz id.
    virtual void updateFingerprintingControls(const std::string& progress, const std::string& noMbid) = 0;
    // The streaming service controller at `index` (the services' order) shows `label` in
    // place of its offer and hides the offer's button.
    virtual void showPromotionText(std::size_t index, const std::string& label) = 0;
    // The page's holder of the section the settings show in; the view puts itself there.
    virtual void placeIn(std::shared_ptr<SectionWrapperPort> section) { (void)section; }
};

// The index of the pressed button of the relocation question.
enum class DatabaseMoveChoice : int { cancel = 0, createNew = 1, copy = 2, move = 3 };

class GeneralSettingsListModel : public ItemlessListModel {
public:
    static constexpr int kContentKind = 2;
    // `detailedAudioSettings` is the detailed audio settings model (content kind 3), made
    // with the same controller and mode; it may be absent while that model does not exist.
    GeneralSettingsListModel(AppController* appController, ListModelMode mode,
                             std::shared_ptr<ListModel> detailedAudioSettings, std::int64_t initialTab);
    ~GeneralSettingsListModel() override;

    // The embedded detailed audio settings model, held for the model's whole life.
    const std::shared_ptr<ListModel> detailedAudioSettings;
    // The controller's network-offline flag, copied at creation and at every reload.
    bool offline = false;
    // The settings tab to show, from the section's integer id.
    const std::int64_t initialTab;
    // The view; set by the window layer.
    std::shared_ptr<GeneralSettingsView> settingsView;
    // The main window saves its preferences (a no-op until the window layer sets it), then
    // everything is saved and the program starts again: by default the restart the general
    // settings presenter was given.
    std::function<void()> saveWindowPreferences = [] {};
    std::function<void()> onRestart;

    void open(double width) override;
    void close(bool saveState) override;
    int contentKind() const override { return kContentKind; }
    double viewHeight() const override { return 400.0; }
    bool isLocalContent() const override { return true; }
    bool isEmpty() const override { return false; }
    bool isComplete() const override { return false; }
    // Throws std::bad_weak_ptr for a model not held by a shared pointer.
    void reload(bool restoreScroll) override;
    void setPlaybackState(int state) override;
    void refreshHeader(bool playing) override;
    // An empty page at once; an empty reply is the caller's error (std::bad_function_call).
    void writePageJson(std::size_t offset, std::size_t limit, PageReply reply, bool reset) override;
    void reloadView(std::size_t flags, bool animate) override;
    void createView() override;
    void destroyView() override;

    // The streaming service asks for its partner offer: the controllers of that service say
    // so until the next reload.
    void showVoucherRetrieving(Streaming::Service service);

    // The answer to the removal question of a watched folder: 0 removes it, anything else
    // reloads the folder list. `fullPath`, `volumeUuid` and `mountPoint` are the entry's.
    static std::function<void(int)> removeFolderAnswer(std::weak_ptr<GeneralSettingsListModel> model,
                                                       std::string fullPath, std::string volumeUuid,
                                                       std::string mountPoint);
    // The same answer for a page that holds the local-library presenter itself.
    static std::function<void(int)> removeFolderAnswer(std::weak_ptr<Settings::LocalLibrarySettingsPresenter> local,
                                                       std::string fullPath, std::string volumeUuid,
                                                       std::string mountPoint);

    // The relocation: the answer to the window's question for a target without a database
    // file; then a warning, the user defaults, and the restart question.
    static std::function<void(int)> databaseMoveAnswer(std::weak_ptr<GeneralSettingsListModel> model,
                                                       std::string targetPath);
    // A target that already holds a database file (the window stored it already): only the
    // restart question. Throws std::bad_weak_ptr for a model not held by a shared pointer.
    void confirmDatabaseMove();
    // The place the user chose for the library (a folder, or a file whose name gives way to
    // the library's): the library in use changes nothing; nothing there asks whether to start
    // a new library, copy or move this one; a library file there is adopted, then the restart
    // question; anything else there is refused with a popup and changes nothing. Main thread;
    // throws std::bad_weak_ptr for a model not held by a shared pointer.
    void changeDatabaseLocation(const std::string& chosen, bool chosenIsFolder);

private:
    std::shared_ptr<Settings::LocalLibrarySettingsPresenter> m_localLibrary() const;
    std::shared_ptr<Settings::StreamingSettingsPresenter> m_streaming() const;
    bool m_networkOffline() const;
    void m_showDatabaseMoveWarning(DatabaseMoveChoice choice, const std::string& path);
    void m_applyDatabaseMoveChoice(DatabaseMoveChoice choice, const std::string& path, int answer);
    void m_restartForDatabaseMove();
};

}  // namespace Corvelane::Controller
