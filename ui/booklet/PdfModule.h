// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the booklet view and the PDF module (the one library that links poppler, loaded at the
// first booklet) share, so that a start maps none of poppler and the libraries it brings. Only
// Qt and standard types cross: the module links nothing of ours.

#include <QImage>
#include <QSizeF>
#include <QString>

#include <vector>

namespace Corvelane::Ui {

// One parsed document. Used from one thread at a time (poppler shares its parser state between
// pages).
class PdfModuleDocument {
public:
    virtual ~PdfModuleDocument() = default;
    // In points (1/72 inch), rotation applied; a page poppler cannot read counts as US Letter.
    virtual std::vector<QSizeF> pageSizes() const = 0;
    // The page drawn at `dpi`, antialiased, on white; a null image when poppler cannot draw it.
    virtual QImage render(int index, double dpi) const = 0;
};

// Poppler's complaints about a damaged file, handed to the program's log.
using PdfMessageFunction = void (*)(const QString& message);
// The module's one entry point, resolved by name; C linkage keeps the name plain. The
// document in the file at `path`, or null when poppler cannot open it or it is locked.
using OpenPdfFunction = PdfModuleDocument* (*)(const QString& path, PdfMessageFunction log);
inline constexpr const char* kOpenPdfSymbol = "corvelaneOpenPdf";
inline constexpr const char* kPdfModuleName = "libcorvelane-pdf.so";

}  // namespace Corvelane::Ui
