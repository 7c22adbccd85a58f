// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/views/FilterRoutes.h"

#include "platform/beast/HttpServer.h"
#include "remote/core/NetworkRemoteControl.h"
#include "remote/core/RemoteServer.h"
#include "remote/core/ReplySlot.h"
#include "remote/navigation/NavigationRoutes.h"
#include "remote/navigation/RemoteNavigation.h"
#include "remote/routes/ClientJob.h"
#include "remote/routes/RouteFields.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <charconv>

namespace Corvelane::Remote {

using Platform::Web::FormFields;
using Platform::Web::Request;
using Platform::Web::Response;

namespace {

// The digits a text starts with, as an unsigned number; nothing when it starts otherwise.
std::optional<std::uint64_t> readLeadingDigits(const std::string& text)
{
    // The parse starts at the first byte and stops at the first non-digit, so "12abc" gives 12. An
    // empty text, " 3" and "-3" give nothing, because neither a blank nor a sign is accepted for
    // an unsigned value, and so does a number past 64 bits.
    std::uint64_t value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc()) return std::nullopt;
    return value;
}

// The accepted spellings of the compound; a request naming another one is answered with 404, while
// one that names none gets 400.
constexpr std::string_view kCompounds[] = {"all", "any", "none"};

// How a route reads its request into an edit: false refuses it with 400 before the page is
// looked up.
using ReadEdit = bool (*)(const FormFields& form, FilterEdit& edit);

// One row of the route table. The handler captures a copy of it, which stays valid because the two
// text pointers refer to string literals.
struct FilterRoute {
    const char* method;
    const char* pattern;
    FilterEdit::Kind kind;
    // The route has a second path number: the column or the rule.
    bool indexed;
    // An empty document answers 200 rather than 400 (the criteria lists).
    bool emptyIsFine;
    // Never null: the handler calls it unless it is readNothing, which it recognises by address.
    ReadEdit read;
};

// Also the marker for a route without a body to read: the handler compares against this function
// and then skips parsing the form.
bool readNothing(const FormFields&, FilterEdit&) { return true; }

bool readFilterCriterion(const FormFields& form, FilterEdit& edit)
{
    // A missing field and an unreadable number both come back as nothing, so either one refuses
    // the request. Whether the position exists among the criteria is left to the page.
    const auto index = readWholeUnsigned(form.get("criteriaIndex"));
    if (!index) return false;
    edit.criteriaIndex = *index;
    return true;
}

bool readSelection(const FormFields& form, FilterEdit& edit)
{
    // This reader never refuses. An absent field or one that is not a JSON array becomes an empty
    // selection, and a bad string only cuts the list short: ["3","x",5] selects position 3 alone.
    edit.choices = readPositions(form.get("selectedValuesIndexes"), false).value_or(std::vector<std::uint64_t>{});
    return true;
}

bool readRuleCriterion(const FormFields& form, FilterEdit& edit)
{
    // The key name goes on unchecked; only its absence is refused here.
    const auto id = form.get("criteriaId");
    if (!id) return false;
    edit.text = *id;
    return true;
}

bool readRuleValues(const FormFields& form, FilterEdit& edit)
{
    // The comparison is the one field a rule edit must carry. The values below may each be absent,
    // and the edit then holds nothing for them rather than a zero or an empty text.
    const auto comparison = form.get("selectedComparison");
    if (!comparison) return false;
    edit.text = *comparison;
    // Read as the standard conversion does: "12abc" is 12, a number past 64 bits none.
    const auto integer = [&](const char* name) {
        // An absent field and an unreadable number give the same empty value.
        const auto text = form.get(name);
        return text ? readSignedField(*text) : std::nullopt;
    };
    edit.integerValue = integer("integerValue");
    edit.integerValue2 = integer("integerValue2");
    edit.stringValue = form.get("stringValue");
    // Here one bad string voids the field: [1,"x"] is absent, not position 1. An empty array is
    // still present, as a list without positions.
    edit.enumChoices = readPositions(form.get("enumChoices"), true);
    return true;
}

using K = FilterEdit::Kind;
// Each pattern is anchored at both ends, so "filter/availableCriteria" cannot be taken for
// "filter/<number>". The first group is the page. Set `indexed` only on a pattern with a second
// group, since the handler then reads groups.at(1).
const FilterRoute kRoutes[] = {
    {"GET", "^/view/filters/([0-9]+)/filter/availableCriteria$", K::filterCriteria, false, true, readNothing},
    {"POST", "^/view/filters/([0-9]+)/addFilter$", K::addFilter, false, false, readNothing},
    {"DELETE", "^/view/filters/([0-9]+)/filter/([0-9]+)$", K::removeFilter, true, false, readNothing},
    {"GET", "^/view/filters/([0-9]+)/filter/([0-9]+)$", K::filterColumn, true, false, readNothing},
    {"POST", "^/view/filters/([0-9]+)/filter/([0-9]+)/criteria$", K::filterColumnCriterion, true, false,
     readFilterCriterion},
    {"POST", "^/view/filters/([0-9]+)/filter/([0-9]+)/selectedValues$", K::filterSelection, true, false,
     readSelection},
    {"GET", "^/view/filters/([0-9]+)/rule/([0-9]+)$", K::rule, true, false, readNothing},
    {"GET", "^/view/filters/([0-9]+)/rule/availableCriteria$", K::ruleCriteria, false, true, readNothing},
    {"POST", "^/view/filters/([0-9]+)/addRule$", K::addRule, false, false, readNothing},
    {"POST", "^/view/filters/([0-9]+)/rule/([0-9]+)/criteria$", K::ruleCriterion, true, false, readRuleCriterion},
    {"POST", "^/view/filters/([0-9]+)/rule/([0-9]+)/values$", K::ruleValues, true, false, readRuleValues},
    {"DELETE", "^/view/filters/([0-9]+)/rule/([0-9]+)$", K::removeRule, true, false, readNothing},
};

// Hands the edit to the main queue; the page's answer (or 404, or 503 when the job never
// runs) goes out from there.
void editOnMain(RemoteServer& server, const std::string& token, std::int64_t pageId, FilterEdit edit,
                JsonReplyCallback reply)
{
    // Both callables own a copy of the reply, so the request can be answered either through the
    // page or, without a document, when the job does not run. Token and edit are captured by value
    // because the job runs after the handler has returned.
    runClientJob(
        server, token,
        [reply, token, pageId, edit = std::move(edit)](NetworkRemoteControl& control) {
            control.navigation().editFiltersOfPage(token, pageId, edit, reply);
        },
        [reply] { reply(false, {}); });
}

}  // namespace

std::optional<std::vector<std::uint64_t>> readPositions(const std::optional<std::string>& text,
                                                        bool wholeFieldOnBadText)
{
    // With [4,"7b",-1,"x",9] the loop takes 4, reads 7 from "7b", skips -1 and meets "x". The
    // result is then 4 and 7, or nothing at all with `wholeFieldOnBadText`; the 9 is not reached
    // in either case.
    if (!text) return std::nullopt;
    rapidjson::Document document;
    Platform::parseJsonText(document, *text);
    if (document.HasParseError() || !document.IsArray()) return std::nullopt;
    std::vector<std::uint64_t> positions;
    for (const auto& element : document.GetArray()) {
        // True for integers from zero up to the 64-bit limit. Negative numbers, fractions,
        // booleans, nulls and nested values match neither branch and are passed over without
        // ending the list.
        if (element.IsUint64()) {
            positions.push_back(element.GetUint64());
        } else if (element.IsString()) {
            const auto read = readLeadingDigits(std::string(element.GetString(), element.GetStringLength()));
            if (!read) {
                if (wholeFieldOnBadText) return std::nullopt;
                break;
            }
            positions.push_back(*read);
        }
    }
    return positions;
}

void addFilterRoutes(RemoteServer& server)
{
    // Kept out of the table because its checks answer with different codes in a fixed order: no
    // compound is 400, an unknown one 404, and only then an unreadable page number 400. The
    // handler holds the server by reference, so the server must outlive its routes.
    server.addTokenRoute(
        "POST", "^/view/filters/([0-9]+)/rulesCompound$",
        [&server](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request,
                  const std::string& token, const RemoteClientEntry&) {
            const auto compound = FormFields::parse(request->body).get("rulesCompound");
            if (!compound) {
                response->write(400);
                return;
            }
            // Compared byte by byte: another spelling names no compound.
            if (std::find(std::begin(kCompounds), std::end(kCompounds), *compound) == std::end(kCompounds)) {
                response->write(404);
                return;
            }
            // The pattern lets only digits through, so what remains to be refused is a number too
            // large for the signed page id.
            const auto pageId = readWholeSigned(request->groups.at(0));
            if (!pageId) {
                response->write(400);
                return;
            }
            FilterEdit edit;
            edit.kind = FilterEdit::Kind::rulesCompound;
            edit.text = *compound;
            editOnMain(server, token, *pageId, std::move(edit), jsonReplyWriter(response));
        },
        RemoteServer::RouteWork::Quick);

    for (const FilterRoute& route : kRoutes) {
        // The row is captured by value, as the loop's reference ends with each pass.
        server.addTokenRoute(
            route.method, route.pattern,
            [&server, route](const std::shared_ptr<Response>& response, const std::shared_ptr<Request>& request,
                             const std::string& token, const RemoteClientEntry&) {
                FilterEdit edit;
                edit.kind = route.kind;
                const auto pageId = readWholeSigned(request->groups.at(0));
                // A route without a second number gets index 0, so that the shared check below
                // does not refuse it.
                const auto index =
                    route.indexed ? readWholeUnsigned(request->groups.at(1)) : std::optional<std::uint64_t>(0);
                // The body is parsed only when the route has fields to read. The reader fills the
                // edit in place, and a half-filled edit does no harm because a refusal drops it.
                const bool readable =
                    route.read == readNothing || route.read(FormFields::parse(request->body), edit);
                if (!pageId || !index || !readable) {
                    response->write(400);
                    return;
                }
                edit.index = *index;
                // The criteria lists may be empty, so an empty document is a valid answer for
                // them; for the other routes it means the page refused the edit.
                editOnMain(server, token, *pageId, std::move(edit),
                           route.emptyIsFine ? jsonOrEmptyReplyWriter(response) : jsonReplyWriter(response));
            },
            RemoteServer::RouteWork::Quick);
    }
}

}  // namespace Corvelane::Remote
