#pragma once
// A drag's or the clipboard's data as the lists read and write it: our private types are texts
// (JSON) under their own names in QMimeData; the files of another program come as file URLs.
// Main thread.

#include "controller/lists/Pasteboard.h"

#include <string>
#include <vector>

class QMimeData;

namespace Corvelane::Ui {

class MimePasteboard final : public Controller::Pasteboard {
public:
    // Reads and writes `data`, which outlives this.
    explicit MimePasteboard(QMimeData& data) : m_data(&data), m_read(&data) {}
    // Reads only: writes are dropped.
    explicit MimePasteboard(const QMimeData& data) : m_read(&data) {}

    void clear() override;
    void setText(const std::string& type, const std::string& text) override;
    std::optional<std::string> text(const std::string& type) const override;
    // The local files among the data's URLs, in their order.
    std::vector<std::string> filePaths() const;
    bool hasType(const std::string& type) const;

private:
    QMimeData* m_data = nullptr;
    const QMimeData* m_read = nullptr;
};

}  // namespace Corvelane::Ui
