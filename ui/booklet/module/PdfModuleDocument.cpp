// SPDX-License-Identifier: GPL-3.0-or-later
// The PDF module: poppler's side of the booklet view's PdfDocument, built as the library the
// program loads at the first booklet. It links Qt and poppler and nothing of ours.
#include "ui/booklet/PdfModule.h"

#include <poppler-qt6.h>

#include <atomic>
#include <memory>

namespace Corvelane::Ui {

namespace {

std::atomic<PdfMessageFunction> messageFunction{nullptr};

void routePopplerMessage(const QString& message, const QVariant&)
{
    if (const PdfMessageFunction log = messageFunction.load()) log(message);
}

class PopplerDocument final : public PdfModuleDocument {
public:
    explicit PopplerDocument(std::unique_ptr<Poppler::Document> document) : m_document(std::move(document)) {}

    std::vector<QSizeF> pageSizes() const override
    {
        std::vector<QSizeF> sizes;
        for (int index = 0; index < m_document->numPages(); ++index) {
            const auto page = m_document->page(index);
            sizes.push_back(page ? page->pageSizeF() : QSizeF(612, 792));
        }
        return sizes;
    }

    QImage render(int index, double dpi) const override
    {
        const auto page = m_document->page(index);
        if (!page) return {};
        return page->renderToImage(dpi, dpi);
    }

private:
    std::unique_ptr<Poppler::Document> m_document;
};

}  // namespace

}  // namespace Corvelane::Ui

extern "C" Q_DECL_EXPORT Corvelane::Ui::PdfModuleDocument* corvelaneOpenPdf(const QString& path,
                                                                          Corvelane::Ui::PdfMessageFunction log)
{
    using namespace Corvelane::Ui;
    // Poppler writes every parse complaint to the terminal; a damaged booklet is the program's
    // to log.
    messageFunction.store(log);
    static const bool routed = [] {
        Poppler::setDebugErrorFunction(routePopplerMessage, QVariant());
        return true;
    }();
    (void)routed;
    auto document = Poppler::Document::load(path);
    if (!document || document->isLocked()) return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    document->setPaperColor(Qt::white);
    return new PopplerDocument(std::move(document));
}
