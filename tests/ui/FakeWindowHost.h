// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program as the main window sees it, for the window tests.

#include "ui/main/MainWindowHost.h"

#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Testing {

// The program as the window sees it: a history of pages, the transport bits and the past
// queries; every command recorded.
struct FakeWindowHost final : Ui::MainWindowHost {
    // Must not become empty, since currentViewType reads the last entry unchecked. navigateBack
    // keeps the first page for that reason.
    std::vector<int> pages{0};  // the history, current last (0: the start page)
    // Pages left by going back, the nearest one last, so navigateForward takes from the end.
    std::vector<int> forwardPages;
    int bits = 0;
    int state = 0;  // the player's, as playState answers it
    std::vector<std::string> history;
    std::vector<std::string> searches;
    std::vector<std::string> commands;
    // One pair per zoom call, the fraction and its live flag, in call order.
    std::vector<std::pair<double, bool>> zooms;
    std::optional<double> zoomFraction;  // where the shown page's tile size puts the slider
    double panelWidth = 250.0;
    // Widths the window stores are only recorded here. `panelWidth` doesn't follow them, so
    // sourcesPanelWidth keeps answering what the test set.
    std::vector<double> storedWidths;
    int quits = 0;
    Ui::PageCapabilities capabilities;
    bool sortOpen = false, filtersShown = false, playlistsShown = false, metadataOpen = false;
    std::vector<int> displayModes;
    std::vector<std::string> undoable, redoable;  // newest last

    int currentViewType() const override { return pages.back(); }
    Ui::PageCapabilities pageCapabilities() const override { return capabilities; }
    void setDisplayMode(int mode) override { displayModes.push_back(mode); }
    void toggleSortEditor() override { sortOpen = !sortOpen; }
    void toggleFiltersPanel() override { filtersShown = !filtersShown; }
    void togglePlaylistsPanel() override { playlistsShown = !playlistsShown; }
    void toggleMetadataPanel() override { metadataOpen = !metadataOpen; }
    bool sortEditorOpen() const override { return sortOpen; }
    bool filtersPanelShown() const override { return filtersShown; }
    bool playlistsPanelShown() const override { return playlistsShown; }
    bool metadataPanelOpen() const override { return metadataOpen; }
    bool canUndo() const override { return !undoable.empty(); }
    bool canRedo() const override { return !redoable.empty(); }
    // Empty when there is nothing to undo, so it can be asked without canUndo first.
    std::string undoName() const override { return undoable.empty() ? std::string() : undoable.back(); }
    std::string redoName() const override { return redoable.empty() ? std::string() : redoable.back(); }
    // Call only while canUndo is true, as the last entry is read unchecked. With undoable {A, B}
    // it leaves {A} and puts B at the end of redoable.
    void undo() override
    {
        redoable.push_back(undoable.back());
        undoable.pop_back();
    }
    // The mirror of undo, with the same condition on canRedo.
    void redo() override
    {
        undoable.push_back(redoable.back());
        redoable.pop_back();
    }
    bool backEnabled() const override { return pages.size() > 1; }
    bool forwardEnabled() const override { return !forwardPages.empty(); }
    // From pages {0, 5, 8} it leaves {0, 5} and remembers 8 for going forward. On a single page it
    // does nothing.
    void navigateBack() override
    {
        if (pages.size() < 2) return;
        forwardPages.push_back(pages.back());
        pages.pop_back();
    }
    void navigateForward() override
    {
        if (forwardPages.empty()) return;
        pages.push_back(forwardPages.back());
        forwardPages.pop_back();
    }
    // A new page ends the forward history. The same type opened twice makes two entries.
    void openPage(int viewType) override
    {
        pages.push_back(viewType);
        forwardPages.clear();
    }
    // Records every query but opens the results page only when another page is current, so a
    // second query there adds no step to the history.
    void showSearchResults(const std::string& text) override
    {
        searches.push_back(text);
        if (currentViewType() != Ui::kGlobalSearchPage) openPage(Ui::kGlobalSearchPage);
    }
    // Answers what the test put in; showSearchResults doesn't add to it.
    std::vector<std::string> searchHistory() const override { return history; }
    int transportBits() const override { return bits; }
    int playState() const override { return state; }
    // The transport commands only leave their name in the record. `state` and `bits` stay as they
    // are, so a test that needs a change sets it itself.
    void playPause() override { commands.push_back("playPause"); }
    void newSmartPlaylist() override { commands.push_back("newSmartPlaylist"); }
    void previousTrack() override { commands.push_back("previous"); }
    void nextTrack() override { commands.push_back("next"); }
    void stop() override { commands.push_back("stop"); }
    void zoom(double fraction, bool live) override { zooms.emplace_back(fraction, live); }
    std::optional<double> pageZoomFraction() const override { return zoomFraction; }
    double sourcesPanelWidth() const override { return panelWidth; }
    void setSourcesPanelWidth(double width) override { storedWidths.push_back(width); }
    void quit() override { ++quits; }
};

}  // namespace Corvelane::Testing
