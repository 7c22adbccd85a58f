// SPDX-License-Identifier: GPL-3.0-or-later
#include "presenters/lists/EmptyViewListModel.h"

namespace Corvelane::Controller {

// Answers each page request at once with an empty text, whatever range is asked.
void EmptyViewListModel::writePageJson(std::size_t, std::size_t, PageReply reply, bool)
{
    if (reply) reply(std::string());
}

}  // namespace Corvelane::Controller
