// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A page and a list model whose content the test sets, recording what the remote asked.

#include "remote/navigation/RemoteStackPage.h"

#include <optional>
#include <string>
#include <vector>

namespace Corvelane::Testing {

// Stands in for a page and its list model, so that remote navigation can be tested without real
// content. The page answers from public fields that the test fills, and its setters write into
// those same fields, so a change is visible in the next read. The list model mostly records
// instead: calls become counters, number pairs or short texts that a test compares in order. Flags
// choose whether a build finishes at once and whether an action succeeds.
class FakeStackPage : public Remote::RemoteStackPage {
public:
    Remote::RemotePageHeader head;
    Remote::RemoteSortOptions sort;
    std::vector<Remote::RemoteViewSection> views;
    bool buildsAtOnce = true;
    std::function<void()> ready;
    std::function<void(bool)> completion;

    Remote::RemotePageHeader header() const override { return head; }
    Remote::RemoteSortOptions sortOptions() const override { return sort; }
    std::vector<Remote::RemoteViewSection> sections() const override { return views; }
    void build(std::function<void()> done) override
    {
        // Stored before it is called, so with buildsAtOnce off the test can finish the build later
        // by calling ready itself.
        ready = std::move(done);
        if (buildsAtOnce) ready();
    }
    void setCompletionCallback(std::function<void(bool)> callback) override { completion = std::move(callback); }
    void setItemsViewType(int type) override { head.itemsViewType = type; }
    // What a revert puts back. Setting criteria does not fill it, so the test must do so
    // beforehand; otherwise a revert leaves no criteria.
    std::vector<Remote::RemoteSortCriterion> saved;
    bool savedForAll = false;
    void setSortOptionActive(bool active) override { sort.optionActive = active; }
    void setSortGroupingActive(bool active) override { sort.groupingActive = active; }
    void setSortCriteria(const std::vector<Remote::RemoteSortCriterion>& criteria, bool forAllViews) override
    {
        sort.criteria = criteria;
        sort.canRevert = true;
        savedForAll = forAllViews;
    }
    void revertSortCriteria() override
    {
        sort.criteria = saved;
        sort.canRevert = false;
    }
    // The filters editor document; unset: the interface's own.
    std::optional<std::string> filters;
    std::string filtersEditorJson() const override
    {
        // The qualified name calls the interface's own version; a plain call would come back here
        // without end.
        return filters ? *filters : Remote::RemoteStackPage::filtersEditorJson();
    }
};

class FakeListModel : public Remote::RemoteListModel {
public:
    explicit FakeListModel(int kind) : kind(kind) {}
    int kind;
    bool prepared = false;
    int closed = 0;
    std::int64_t viewId = -1;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> slices;
    std::uint64_t firstVisible = 0;
    bool keepsScroll = true;

    int contentKind() const override { return kind; }
    void prepare() override { prepared = true; }
    void writePageJson(std::uint64_t offset, std::uint64_t limit, PageCompletion completion, bool) override
    {
        slices.emplace_back(offset, limit);
        // Answers before returning, on the caller's thread. Offset 20 with limit 10 gives
        // {"from":20}; a limit of 0 gives an empty text, but the slice is recorded all the same.
        completion(limit == 0 ? std::string() : "{\"from\":" + std::to_string(offset) + "}");
    }
    bool saveFirstVisibleItem(std::uint64_t index) override
    {
        // With keepsScroll off the index is refused and the old one stays.
        if (keepsScroll) firstVisible = index;
        return keepsScroll;
    }
    void setRemoteViewId(std::int64_t id) override { viewId = id; }
    // Queue actions: recorded as "<action> <items>"; `succeeds` is the answer.
    std::vector<std::string> actions;
    bool succeeds = true;
    bool playFrom(std::optional<std::uint64_t> item) override
    {
        // Item 4 is recorded as "playFrom 4", and a call without an item as "playFrom -".
        actions.push_back("playFrom " + (item ? std::to_string(*item) : std::string("-")));
        return succeeds;
    }
    bool playNext(const std::vector<std::uint64_t>& items) override { return record("playNext", items); }
    // Recorded as "addToEnd", not under the method's own name.
    bool addToPlayQueue(const std::vector<std::uint64_t>& items) override { return record("addToEnd", items); }
    bool record(const std::string& name, const std::vector<std::uint64_t>& items)
    {
        std::string text = name;
        for (const auto item : items) text += " " + std::to_string(item);
        actions.push_back(text);
        return succeeds;
    }
    void close(bool) override { ++closed; }
    int stale = 0;
    void markStale() override { ++stale; }
    // Sort calls, recorded as text.
    std::vector<std::string> sortCalls;
    void setSortOptionActive(bool active) override { sortCalls.push_back(std::string("option ") + (active ? "1" : "0")); }
    void setSortGroupingActive(bool active) override
    {
        sortCalls.push_back(std::string("grouping ") + (active ? "1" : "0"));
    }
    void setSortCriteria(const std::vector<Remote::RemoteSortCriterion>& criteria) override
    {
        std::string text = "criteria";
        // Index 0 ascending and then 2 descending reads "criteria 0+ 2-", so the order of the
        // criteria is checked too.
        for (const auto& c : criteria) text += " " + std::to_string(c.criterionIndex) + (c.ascending ? "+" : "-");
        sortCalls.push_back(text);
    }
    void bakeSortOrder() override { sortCalls.push_back("bake"); }
};

}  // namespace Corvelane::Testing
