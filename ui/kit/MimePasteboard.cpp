// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/kit/MimePasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace Corvelane::Ui {

// Reads and writes typed texts through one of two sources: a QMimeData the caller gives, or the
// desktop clipboard, fetched anew at each call. The reading methods go through m_reading() and
// take null as empty data. A write goes into m_data when there is one, or replaces the clipboard's
// whole content; a read-only board has neither, so its writes fall through. Dropped tracks are
// read through such a read-only board, with a check of kind and size.
std::shared_ptr<MimePasteboard> MimePasteboard::clipboard()
{
    // The default constructor is private, where std::make_shared cannot reach it, hence the plain
    // new.
    std::shared_ptr<MimePasteboard> board(new MimePasteboard);
    board->m_clipboard = true;
    return board;
}

const QMimeData* MimePasteboard::m_reading() const
{
    if (!m_clipboard) return m_read;
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->mimeData() : nullptr;
}

void MimePasteboard::clear()
{
    if (m_data) m_data->clear();
    if (m_clipboard && QGuiApplication::clipboard()) QGuiApplication::clipboard()->clear();
}

void MimePasteboard::setText(const std::string& type, const std::string& text)
{
    const QString name = QString::fromStdString(type);
    if (m_data) m_data->setData(name, QByteArray::fromStdString(text));
    QClipboard* clipboard = m_clipboard ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard) return;
    // The clipboard takes whole data: what it holds again, with the new type.
    auto* data = new QMimeData;
    if (const QMimeData* held = clipboard->mimeData())
        for (const QString& format : held->formats())
            if (format != name) data->setData(format, held->data(format));
    // The loop left out a held text of the same name, so the new one takes its place.
    data->setData(name, QByteArray::fromStdString(text));
    // The clipboard takes ownership of `data`. The copying has to be finished by now, since this
    // call replaces the object `held` points to.
    clipboard->setMimeData(data);
}

std::optional<std::string> MimePasteboard::text(const std::string& type) const
{
    const QMimeData* data = m_reading();
    const QString name = QString::fromStdString(type);
    // A type that is there but empty gives an empty string, so a caller can tell it from one that
    // is missing.
    if (!data || !data->hasFormat(name)) return std::nullopt;
    return data->data(name).toStdString();
}

bool MimePasteboard::hasType(const std::string& type) const
{
    const QMimeData* data = m_reading();
    return data && data->hasFormat(QString::fromStdString(type));
}

std::vector<std::string> MimePasteboard::filePaths() const
{
    std::vector<std::string> paths;
    const QMimeData* data = m_reading();
    if (!data) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

std::optional<std::string> droppedTracksText(const QMimeData* data)
{
    if (!data) return std::nullopt;
    const MimePasteboard pasteboard(*data);
    if (!pasteboard.hasType(Controller::kDraggedTracksType)) return std::nullopt;
    auto text = pasteboard.text(Controller::kDraggedTracksType);
    // The size counts bytes, not characters; a text of exactly the cap, 8388608 bytes, still
    // passes.
    if (!text || text->size() > kMaxDroppedTracksText) return std::nullopt;
    return text;
}

}  // namespace Corvelane::Ui
