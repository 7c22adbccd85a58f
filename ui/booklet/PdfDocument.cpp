#include "ui/booklet/PdfDocument.h"

#include "foundation/log/Log.h"

#include <poppler-qt6.h>

#include <QFile>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace Corvelane::Ui {

namespace {

// Poppler writes every parse complaint to the terminal; a damaged booklet is ours to log.
void logPopplerMessage(const QString& message, const QVariant&)
{
    logMessage("PDF: " + message.toStdString(), Util::LogDebug);
}

}  // namespace

std::unique_ptr<PdfDocument> PdfDocument::open(const std::string& path)
{
    static const bool routed = [] {
        Poppler::setDebugErrorFunction(logPopplerMessage, QVariant());
        return true;
    }();
    (void)routed;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return nullptr;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size == 0 || size > maxFileBytes) return nullptr;
    auto document = Poppler::Document::load(QFile::decodeName(path.c_str()));
    if (!document || document->isLocked()) return nullptr;
    std::unique_ptr<PdfDocument> opened(new PdfDocument);
    for (int index = 0; index < document->numPages(); ++index) {
        const auto page = document->page(index);
        opened->m_pageSizes.push_back(page ? page->pageSizeF() : QSizeF(612, 792));
    }
    if (opened->m_pageSizes.empty()) return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    document->setPaperColor(Qt::white);
    opened->m_document = std::move(document);
    return opened;
}

PdfDocument::~PdfDocument() = default;

QImage PdfDocument::render(int index, double scale) const
{
    if (index < 0 || index >= pageCount() || !(scale > 0)) return {};
    const QSizeF points = m_pageSizes[static_cast<std::size_t>(index)];
    if (points.width() * scale * points.height() * scale > maxPagePixels) return {};
    const auto page = m_document->page(index);
    if (!page) return {};
    const double dpi = 72.0 * scale;
    return page->renderToImage(dpi, dpi);
}

}  // namespace Corvelane::Ui
