// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/booklet/PdfDocument.h"

#include "foundation/log/Log.h"
#include "platform/process/BuildPaths.h"
#include "platform/process/LoadableModule.h"
#include "ui/booklet/PdfModule.h"

#include <QFile>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace Corvelane::Ui {

namespace {

// Handed to the module as a plain function pointer, so it can capture nothing.
void logPopplerMessage(const QString& message)
{
    logMessage("PDF: " + message.toStdString(), Util::LogDebug);
}

// The module's entry point, loaded once; null, logged once, when it cannot be loaded.
OpenPdfFunction openFunction()
{
    // A static local is initialised once even when several threads arrive together, and a failure
    // is kept too: later calls return null without trying again.
    static const OpenPdfFunction open = [] {
        std::string problem;
        auto function = reinterpret_cast<OpenPdfFunction>(Platform::loadModuleSymbol(
            Platform::loadableModuleCandidates(kPdfModuleName, Platform::BuildPaths::pdfModuleBuildDir()), kOpenPdfSymbol,
            problem));
        if (!function)
            logMessage("PDF: the PDF module (" + std::string(kPdfModuleName) + ") cannot be loaded: " + problem,
                       Util::LogError);
        return function;
    }();
    return open;
}

}  // namespace

std::unique_ptr<PdfDocument> PdfDocument::open(const std::string& path)
{
    std::error_code error;
    // The overloads taking an error code do not throw; a missing or unreadable path ends as null.
    if (!std::filesystem::is_regular_file(path, error)) return nullptr;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size == 0 || size > maxFileBytes) return nullptr;
    const OpenPdfFunction openPdf = openFunction();
    if (!openPdf) return nullptr;
    // The module returns a raw pointer that the caller owns; the virtual destructor lets it be
    // deleted through the interface.
    std::unique_ptr<PdfModuleDocument> document(openPdf(QFile::decodeName(path.c_str()), &logPopplerMessage));
    if (!document) return nullptr;
    std::unique_ptr<PdfDocument> opened(new PdfDocument);
    // Read once and kept, so pageCount() and pageSizes() do not go to poppler and can be used
    // while another thread draws.
    opened->m_pageSizes = document->pageSizes();
    if (opened->m_pageSizes.empty()) return nullptr;
    opened->m_document = std::move(document);
    return opened;
}

PdfDocument::~PdfDocument() = default;

QImage PdfDocument::render(int index, double scale) const
{
    // Written as !(scale > 0) so that NaN is refused along with zero and negative scales.
    if (index < 0 || index >= pageCount() || !(scale > 0)) return {};
    const QSizeF points = m_pageSizes[static_cast<std::size_t>(index)];
    // Checked before any image is allocated. A page of 612 by 792 points at scale 8 is about 31
    // million pixels and passes; at 16 it is about 124 million and gives a null image.
    if (points.width() * scale * points.height() * scale > maxPagePixels) return {};
    // A point is 1/72 inch, so one pixel per point is 72 dpi and a scale of 1.5 is 108.
    const double dpi = 72.0 * scale;
    return m_document->render(index, dpi);
}

}  // namespace Corvelane::Ui
