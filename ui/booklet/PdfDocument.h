// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A thin layer over poppler-qt6 for the booklet view: open a PDF file, read its page sizes,
// draw one page into an image. Poppler itself is in the PDF module (PdfModule.h), loaded at
// the first booklet. Booklets come from service replies, so the file is bounded before poppler
// parses it, and an encrypted one is not shown. A document is used from one
// thread at a time (poppler shares its parser state between pages).

#include <QImage>
#include <QSizeF>

#include <memory>
#include <string>
#include <vector>

namespace Corvelane::Ui {

class PdfModuleDocument;

class PdfDocument {
public:
    // Larger files are not opened: a booklet download stops well below this.
    static constexpr std::uintmax_t maxFileBytes = 256ull << 20;
    // One page is never drawn larger than this many pixels (about 160 MB of image).
    static constexpr double maxPagePixels = 40'000'000;

    // The document in the file at `path`; null when it is missing, too large, no PDF, locked,
    // or has no page, or when the PDF module cannot be loaded (logged). Any thread; blocks.
    static std::unique_ptr<PdfDocument> open(const std::string& path);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int pageCount() const { return static_cast<int>(m_pageSizes.size()); }
    // In points (1/72 inch), rotation applied.
    const std::vector<QSizeF>& pageSizes() const { return m_pageSizes; }
    // The page drawn at `scale` pixels per point, antialiased, on white; a null image for an
    // index out of range, a page poppler cannot draw, or one beyond maxPagePixels.
    QImage render(int index, double scale) const;

private:
    PdfDocument() = default;
    std::unique_ptr<PdfModuleDocument> m_document;
    std::vector<QSizeF> m_pageSizes;
};

}  // namespace Corvelane::Ui
