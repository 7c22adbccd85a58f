#include "presenters/lists/PdfViewListModel.h"

namespace Corvelane::Controller {

void PdfViewListModel::reload(bool notify)
{
    reloadView(0, false);
    if (notify) onInitialLoadDone(true);
}

void PdfViewListModel::writePageJson(std::size_t, std::size_t, PageReply reply, bool)
{
    reply(std::string());
}

}  // namespace Corvelane::Controller
