#include "ui/kit/MimePasteboard.h"

#include <QMimeData>
#include <QUrl>

namespace Corvelane::Ui {

void MimePasteboard::clear()
{
    if (m_data) m_data->clear();
}

void MimePasteboard::setText(const std::string& type, const std::string& text)
{
    if (m_data) m_data->setData(QString::fromStdString(type), QByteArray::fromStdString(text));
}

std::optional<std::string> MimePasteboard::text(const std::string& type) const
{
    const QString name = QString::fromStdString(type);
    if (!m_read->hasFormat(name)) return std::nullopt;
    return m_read->data(name).toStdString();
}

bool MimePasteboard::hasType(const std::string& type) const
{
    return m_read->hasFormat(QString::fromStdString(type));
}

std::vector<std::string> MimePasteboard::filePaths() const
{
    std::vector<std::string> paths;
    for (const QUrl& url : m_read->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

}  // namespace Corvelane::Ui
