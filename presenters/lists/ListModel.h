#pragma once
// The model behind one list view, shown in a window or answered as JSON pages to a remote
// client. Each content kind has its own model; they share this interface.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Corvelane::Controller {

class ListModel {
public:
    using PageCompletion = std::function<void(const std::string& page)>;

    virtual ~ListModel() = default;

    // The content kind number of the section the model lists. Main thread, like every member.
    virtual int contentKind() const = 0;
    // Height of one item, in points.
    virtual double itemHeight() const = 0;
    virtual bool isComplete() const = 0;
    virtual bool isEmpty() const = 0;
    virtual void reload() = 0;
    virtual void updatePlayingItem() = 0;
    virtual void buildMoreMenu() = 0;
    virtual std::size_t firstVisibleItem() const = 0;
    // One page of items as JSON for a remote client; `completion` is called once.
    virtual void writePageJson(std::size_t first, std::size_t count, PageCompletion completion) = 0;
    virtual bool hasSelection() const = 0;
    virtual bool canSelectPrevious() const = 0;
    virtual bool canSelectNext() const = 0;
    virtual void selectNext() = 0;
    virtual void selectPrevious() = 0;
    virtual std::vector<std::size_t> selectedIndexes() const = 0;
    virtual void setSelectedIndexes(const std::vector<std::size_t>& indexes) = 0;
};

}  // namespace Corvelane::Controller
