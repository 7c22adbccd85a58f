// SPDX-License-Identifier: GPL-3.0-or-later
#include "library/metadata/ArtistMetadata.h"

#include "foundation/strings/DateText.h"
#include "library/metadata/ReplyMembers.h"

#include <cctype>
#include <cstring>
#include <cstdio>
#include <ctime>

namespace Corvelane::Online {

namespace {

using namespace ArtistReply;

// Parts the text leaves out become 1: "1969-07" gives precision 2 and the date 1 July 1969. When
// no number can be read, `date` keeps its earlier value, so a reader must look at the precision
// before using it.
void readDate(const std::string& value, std::int64_t& date, std::int32_t& precision)
{
    if (value.empty()) {
        precision = -1;
        return;
    }
    int year = 0, month = 1, day = 1;
    const int read = std::sscanf(value.c_str(), "%d-%d-%d", &year, &month, &day);
    // sscanf gives a negative result when the text ends before the first number, as with blanks
    // only. It is stored as 0, since -1 stands for empty text.
    precision = read < 0 ? 0 : read;
    if (read < 1)
        return;
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so "1969-07-20" is stored as 69, 6 and 20.
    tm.tm_year = year - 1900;
    tm.tm_mon = (read >= 2 ? month : 1) - 1;
    tm.tm_mday = read >= 3 ? day : 1;
    date = Util::epochFromDate(tm);
}

}  // namespace

std::optional<ArtistType> artistTypeFromString(std::string_view value)
{
    static constexpr std::pair<std::string_view, ArtistType> names[] = {
        {"Person", ArtistType::Person},     {"Group", ArtistType::Group},         {"Other", ArtistType::Other},
        {"Character", ArtistType::Character}, {"Orchestra", ArtistType::Orchestra}, {"Choir", ArtistType::Choir},
    };
    for (const auto& [name, type] : names)
        if (name == value)
            return type;
    return std::nullopt;
}

ArtistReplyHandler onArtistReply(std::weak_ptr<ArtistMetadata> weak, ArtistCompletion completion)
{
    return replyHandler(std::move(weak), std::move(completion), [](ArtistMetadata& record, const Value& document) {
        // Name and type are required and checked before anything is written, so a reply without
        // them leaves the record as it was. The members after them are optional, and an absent one
        // keeps the field's present value.
        const Value* name = stringMember(document, "name");
        const Value* type = stringMember(document, "type");
        if (!name || !type)
            return false;
        record.name = text(*name);
        // A type text outside the table does not fail the reply; the artist is then taken as a
        // Person.
        record.type = artistTypeFromString(text(*type)).value_or(ArtistType::Person);
        if (const Value* v = stringMember(document, "sortName"))
            record.sortName = text(*v);
        if (const Value* v = stringMember(document, "area"))
            record.area = text(*v);
        if (const Value* v = stringMember(document, "beginDate"))
            readDate(text(*v), record.beginDate, record.beginDatePrecision);
        const Value* ended = member(document, "ended");
        // A missing or non-boolean "ended" counts as false, and the end date is then not read even
        // if the reply has one. The end area below does not depend on it.
        record.ended = ended && ended->IsBool() && ended->GetBool();
        if (record.ended)
            if (const Value* v = stringMember(document, "endDate"))
                readDate(text(*v), record.endDate, record.endDatePrecision);
        if (const Value* v = stringMember(document, "beginArea"))
            record.beginArea = text(*v);
        if (const Value* v = stringMember(document, "endArea"))
            record.endArea = text(*v);
        if (const Value* v = stringMember(document, "wikiDataUrl"))
            record.wikiDataUrl = text(*v);
        return true;
    });
}

std::string wikidataEntityId(std::string_view wikiDataUrl)
{
    // "/wiki/" has six characters, so a shorter text cannot contain it.
    const std::size_t at = wikiDataUrl.size() > 5 ? wikiDataUrl.find("/wiki/") : std::string_view::npos;
    if (at == std::string_view::npos)
        return {};
    const std::string_view id = wikiDataUrl.substr(at + 6);
    // The id is "Q" with 1 to 19 digits. Everything after "/wiki/" is tested, so "Q42#x" gives an
    // empty result rather than "Q42".
    if (id.size() < 2 || id.size() > 20 || id[0] != 'Q')
        return {};
    for (char c : id.substr(1))
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return {};
    return std::string(id);
}

std::string wikipediaSiteId(std::string_view languageOrLocale)
{
    // Without a separator the position is npos and substr takes the whole text: "de" gives
    // "dewiki". Letter case is kept.
    const std::size_t cut = languageOrLocale.find_first_of("-_");
    return std::string(languageOrLocale.substr(0, cut)) + "wiki";
}

ArtistReplyHandler onWikidataReply(std::weak_ptr<ArtistMetadata> weak, ArtistCompletion completion, std::string entityId,
                                   std::string siteId)
{
    return replyHandler(std::move(weak), std::move(completion),
                        [entityId, siteId](ArtistMetadata& record, const Value& document) {
                            const Value* entities = objectMember(document, "entities");
                            const Value* entity = entities ? objectMember(*entities, entityId.c_str()) : nullptr;
                            const Value* sitelinks = entity ? objectMember(*entity, "sitelinks") : nullptr;
                            if (!sitelinks)
                                return false;
                            // The choice goes by which entry exists, not by which has an address:
                            // once an entry is chosen, a missing "url" fails the step without
                            // trying the next one.
                            const Value* chosen = objectMember(*sitelinks, siteId.c_str());
                            if (!chosen)
                                chosen = objectMember(*sitelinks, "enwiki");
                            // The count is tested first because MemberBegin of an empty object
                            // must not be dereferenced. "First" means the order of the reply.
                            if (!chosen && sitelinks->MemberCount() > 0 && sitelinks->MemberBegin()->value.IsObject())
                                chosen = &sitelinks->MemberBegin()->value;
                            const Value* url = chosen ? stringMember(*chosen, "url") : nullptr;
                            if (!url)
                                return false;
                            record.wikipediaUrl = text(*url);
                            return true;
                        });
}

}  // namespace Corvelane::Online
