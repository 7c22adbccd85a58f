// SPDX-License-Identifier: GPL-3.0-or-later
// The saved form of the local queue: one compact JSON array, kept between runs.

#include "controller/queue/LocalPlayQueue.h"

#include "foundation/defaults/UserDefaults.h"
#include "foundation/log/Log.h"
#include "platform/rapidjson/JsonEvents.h"

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace Corvelane::Controller {

using Data::Track;
using Data::TrackType;

namespace {

// Reads the elements of one element list into queue entries; one that cannot be read is
// counted and left out.
struct ElementReader {
    Data::LibraryDatabase* database;
    LocalPlayQueue::TrackList content;
    std::size_t skipped = 0;

    void read(const Data::JsonValue& element)
    {
        if (auto entry = QueueEntry::fromSavedReference(database, element)) {
            content.push_back(std::move(*entry));
            return;
        }
        try {
            content.push_back(std::make_shared<const Track>(Track::fromJson(database, element)));
        } catch (const std::exception&) {
            ++skipped;
        }
    }
};

// Reads a saved array in one pass without building its tree: a library track in the short
// form (nearly every element of a long queue) becomes an entry as its members go by; any
// other element is parsed on its own from its text and read as before. The entries are the
// same as those of the tree, element by element.
class SavedArrayReader {
public:
    using Stream = rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream>;

    SavedArrayReader(ElementReader& elements, const Stream& stream, const std::string& text,
                     std::size_t savedPlayingIndex)
        : m_elements(elements), m_stream(stream), m_text(text), m_savedPlayingIndex(savedPlayingIndex)
    {
    }

    bool isArray() const { return m_rootIsArray; }
    std::size_t elementCount() const { return m_count; }
    std::size_t playing() const { return m_playing; }

    bool Null() { return m_scalar(rapidjson::Value()); }
    bool Bool(bool b) { return m_scalar(rapidjson::Value(b)); }
    bool Int(int i) { return m_scalar(rapidjson::Value(i)); }
    bool Uint(unsigned u) { return m_scalar(rapidjson::Value(u)); }
    bool Int64(std::int64_t i) { return m_scalar(rapidjson::Value(i)); }
    bool Uint64(std::uint64_t u) { return m_scalar(rapidjson::Value(u)); }
    bool Double(double d) { return m_scalar(rapidjson::Value(d)); }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_depth == 0) return false;
        if (m_depth == 1) {
            rapidjson::Document value;
            value.SetString(text, length, value.GetAllocator());
            m_element(value);
        } else if (m_depth == 2) {
            m_shortForm = false;
        }
        return true;
    }
    bool Key(const char* name, rapidjson::SizeType length, bool)
    {
        if (m_depth != 2 || !m_shortForm) return true;
        m_slot = QueueEntry::shortFormMember(name, length);
        if (m_slot < 0 || m_seen[m_slot]) m_shortForm = false;
        return true;
    }
    bool StartObject() { return m_start(true); }
    bool EndObject(rapidjson::SizeType members) { return m_end(members == 4); }
    bool StartArray() { return m_start(false); }
    bool EndArray(rapidjson::SizeType) { return m_end(false); }

private:
    bool m_start(bool isObject)
    {
        if (m_depth == 0) {
            // Anything but an array restores nothing; stop reading at once.
            if (isObject) return false;
            m_rootIsArray = true;
        } else if (m_depth == 1) {
            // The iterative parser reports a bracket before it takes it: the stream is at
            // the opening bracket.
            m_elementStart = m_stream.Tell();
            m_shortForm = isObject;
            m_seen[0] = m_seen[1] = m_seen[2] = m_seen[3] = false;
        } else if (m_depth == 2) {
            m_shortForm = false;
        }
        ++m_depth;
        return true;
    }
    bool m_end(bool fourMembers)
    {
        --m_depth;
        if (m_depth != 1) return true;
        m_beginElement();
        const bool complete = m_seen[0] && m_seen[1] && m_seen[2] && m_seen[3];
        if (m_shortForm && fourMembers && complete) {
            if (auto entry = QueueEntry::fromShortForm(m_elements.database, m_values[0], m_values[1], m_values[2],
                                                       m_values[3])) {
                m_elements.content.push_back(std::move(*entry));
                return true;
            }
        }
        // Read like any element of the tree: parsed alone from its own text, which ends at
        // the closing bracket the stream is at.
        rapidjson::Document element;
        Platform::parseJsonText(element, std::string_view(m_text.data() + m_elementStart, m_stream.Tell() + 1 - m_elementStart));
        m_elements.read(element);
        return true;
    }
    bool m_scalar(rapidjson::Value value)
    {
        if (m_depth == 1) {
            m_element(value);
        } else if (m_depth == 2 && m_shortForm) {
            if (!value.IsNumber()) {
                m_shortForm = false;
            } else {
                m_seen[m_slot] = true;
                m_values[m_slot] = value;
            }
        } else if (m_depth == 0) {
            return false;
        }
        return true;
    }
    void m_element(const rapidjson::Value& value)
    {
        m_beginElement();
        m_elements.read(value);
    }
    void m_beginElement()
    {
        // The saved playing index moves to the entry its track becomes, or to the next one.
        if (m_count == m_savedPlayingIndex) m_playing = m_elements.content.size();
        ++m_count;
    }

    ElementReader& m_elements;
    const Stream& m_stream;
    const std::string& m_text;
    const std::size_t m_savedPlayingIndex;
    bool m_rootIsArray = false;
    int m_depth = 0;
    std::size_t m_count = 0;
    std::size_t m_playing = 0;
    std::size_t m_elementStart = 0;
    bool m_shortForm = false;
    int m_slot = 0;
    bool m_seen[4] = {false, false, false, false};
    rapidjson::Value m_values[4];
};

}  // namespace

void LocalPlayQueue::toJson(Data::JsonWriter& writer) const
{
    Lock lock(*this);
    writer.StartArray();
    for (const auto& entry : *m_tracks) entry.toSavedJson(writer);
    writer.EndArray();
}

std::string LocalPlayQueue::savedText() const
{
    // Built straight into the text (no writer's buffer copied out at the end); the same
    // bytes as toJson.
    Lock lock(*this);
    std::string text;
    // About 70 bytes a library track in the short form: one allocation for most queues.
    constexpr std::size_t kBytesPerEntry = 72;
    text.reserve(64 + kBytesPerEntry * m_tracks->size());
    text += '[';
    bool first = true;
    for (const auto& entry : *m_tracks) {
        if (!first) text += ',';
        first = false;
        entry.appendSavedJson(text);
    }
    text += ']';
    return text;
}

std::set<std::int64_t> LocalPlayQueue::savedLibraryIds() const
{
    Lock lock(*this);
    std::set<std::int64_t> ids;
    for (const auto& entry : *m_tracks)
        if (auto id = entry.savedLibraryId()) ids.insert(*id);
    return ids;
}

std::set<std::int64_t> LocalPlayQueue::libraryIdsInSavedText(const std::string& text)
{
    std::set<std::int64_t> ids;
    rapidjson::Document document;
    Platform::parseJsonText(document, text);
    if (document.HasParseError() || !document.IsArray()) return ids;
    for (const auto& element : document.GetArray()) {
        if (!element.IsObject()) continue;
        const auto id = element.FindMember("track_id");
        if (id != element.MemberEnd() && id->value.IsInt64()) ids.insert(id->value.GetInt64());
    }
    return ids;
}

std::size_t LocalPlayQueue::restoreFromJson(const Data::JsonValue& array, std::size_t savedPlayingIndex)
{
    ElementReader elements{database, {}, 0};
    std::size_t playing = 0;
    const std::size_t size = array.IsArray() ? array.Size() : 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (i == savedPlayingIndex) playing = elements.content.size();
        elements.read(array[rapidjson::SizeType(i)]);
    }
    if (savedPlayingIndex >= size) playing = elements.content.size();
    m_restoreContent(std::move(elements.content), elements.skipped);
    return playing;
}

std::size_t LocalPlayQueue::restoreFromText(const std::string& text, std::size_t savedPlayingIndex)
{
    ElementReader elements{database, {}, 0};
    rapidjson::MemoryStream memory(text.data(), text.size());
    SavedArrayReader::Stream stream(memory);
    SavedArrayReader reader(elements, stream, text, savedPlayingIndex);
    // Iterative as every stored JSON text is read: a damaged or hostile text nested deeply
    // costs heap, not the stack, and an element is parsed within the depth limit.
    const bool parsed = Platform::parseJsonEvents(stream, reader);
    if (!parsed || !reader.isArray()) {
        // Damaged text, or not an array: nothing of it is kept.
        m_restoreContent({}, 0);
        return 0;
    }
    std::size_t playing = reader.playing();
    if (savedPlayingIndex >= reader.elementCount()) playing = elements.content.size();
    m_restoreContent(std::move(elements.content), elements.skipped);
    return playing;
}

void LocalPlayQueue::m_restoreContent(TrackList content, std::size_t skipped)
{
    if (skipped > 0) logMessage("Saved play queue: " + std::to_string(skipped) + " unreadable tracks left out", 2);
    setShuffleMode(false);
    {
        Lock lock(*this);
        m_setContent(std::move(content));
        m_playOrder.clear();
    }
    setShuffleMode(Util::UserDefaults::getInteger("ShuffleModeActive") != 0);
}

}  // namespace Corvelane::Controller
