// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/userdefaults/DefaultsStore.h"

#include "platform/xdg/XdgFolders.h"
#include "platform/rapidjson/JsonParse.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace Corvelane::Platform {

namespace {

// A settings file is small; anything far larger is not ours and is not read.
constexpr off_t kMaxFileBytes = 16 * 1024 * 1024;

// What identifies one version of the file: a rename by another process gives a new inode,
// an edit in place a new change time.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                        static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

// The whole file, or the reason it cannot be read (permissions, an I/O error, a size far
// beyond any settings file).
std::optional<std::string> readWholeFile(const std::string& path, std::string& problem)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        problem = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            problem = std::strerror(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (static_cast<off_t>(text.size()) > kMaxFileBytes) {
            problem = "larger than any settings file";
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return text;
}

std::optional<DefaultsScalar> scalarFromJson(const rapidjson::Value& v)
{
    if (v.IsString()) return DefaultsScalar{std::string(v.GetString(), v.GetStringLength())};
    if (v.IsBool()) return DefaultsScalar{std::int64_t{v.GetBool() ? 1 : 0}};
    if (v.IsInt64()) return DefaultsScalar{v.GetInt64()};
    if (v.IsNumber()) return DefaultsScalar{v.GetDouble()};
    return std::nullopt;
}

// Members of a kind the store does not keep (objects, null, nested lists) are skipped.
// Line and column (from 1; the column counts characters, not bytes) of byte `offset` in `text`.
std::string placeOf(const std::string& text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++line;
            column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// What stopped the reading, in words a person who edited the file by hand recognises.
std::string reasonOf(rapidjson::ParseErrorCode code)
{
    switch (code) {
    case rapidjson::kParseErrorDocumentEmpty: return "the file holds nothing";
    case rapidjson::kParseErrorObjectMissName: return "a setting's name in quotes is missing (a comma too many?)";
    case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket: return "a comma or the closing brace is missing";
    case rapidjson::kParseErrorObjectMissColon: return "a colon after a setting's name is missing";
    case rapidjson::kParseErrorStringMissQuotationMark: return "a text is not closed by its quote (is the file cut short?)";
    case rapidjson::kParseErrorStringInvalidEncoding: return "bytes that are not UTF-8 text";
    default: return rapidjson::GetParseError_En(code);
    }
}

// The values of a settings file; `problem` says, when it is no JSON object, why and where.
std::map<std::string, DefaultsValue> parseValues(const std::string& text, bool& ok, std::string& problem)
{
    std::map<std::string, DefaultsValue> values;
    rapidjson::Document doc;
    // Text that is not UTF-8 is refused rather than kept in the strings of settings.
    Platform::parseJsonText(doc, text, Platform::JsonParseMode::validateEncoding);
    ok = !doc.HasParseError() && doc.IsObject();
    if (doc.HasParseError()) {
        problem = reasonOf(doc.GetParseError()) + " at " + placeOf(text, doc.GetErrorOffset());
    } else if (!doc.IsObject()) {
        const std::size_t start = text.find_first_not_of(" \t\r\n");
        problem = "it holds one value where an object of settings in braces belongs, at " +
                  placeOf(text, start == std::string::npos ? 0 : start);
    }
    if (!ok) return values;
    for (const auto& member : doc.GetObject()) {
        std::string key(member.name.GetString(), member.name.GetStringLength());
        if (member.value.IsArray()) {
            DefaultsList list;
            for (const auto& item : member.value.GetArray())
                if (auto scalar = scalarFromJson(item)) list.push_back(std::move(*scalar));
            values[std::move(key)] = std::move(list);
        } else if (auto scalar = scalarFromJson(member.value)) {
            std::visit([&](auto&& s) { values[key] = DefaultsValue{s}; }, *scalar);
        }
    }
    return values;
}

// True when every text of the value is UTF-8: the file holds nothing it could not read back.
bool holdsOnlyText(const DefaultsValue& value)
{
    const auto valid = [](const DefaultsScalar& scalar) {
        const auto* text = std::get_if<std::string>(&scalar);
        if (!text) return true;
        rapidjson::StringStream stream(text->c_str());
        rapidjson::StringBuffer ignored;
        while (static_cast<std::size_t>(stream.Tell()) < text->size())
            if (!rapidjson::UTF8<>::Validate(stream, ignored)) return false;
        return true;
    };
    if (const auto* list = std::get_if<DefaultsList>(&value))
        return std::all_of(list->begin(), list->end(), valid);
    return std::visit(
        [&](auto&& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, DefaultsList>)
                return true;
            else
                return valid(DefaultsScalar{v});
        },
        value);
}

template <typename Writer>
void writeScalar(Writer& w, const DefaultsScalar& s)
{
    std::visit(
        [&](auto&& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int64_t>)
                w.Int64(v);
            else if constexpr (std::is_same_v<T, double>)
                w.Double(v);
            else
                w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
        },
        s);
}

std::string serialise(const std::map<std::string, DefaultsValue>& values)
{
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    for (const auto& [key, value] : values) {
        w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        if (const auto* list = std::get_if<DefaultsList>(&value)) {
            w.StartArray();
            for (const auto& item : *list) writeScalar(w, item);
            w.EndArray();
        } else {
            std::visit(
                [&](auto&& v) {
                    if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, DefaultsList>) writeScalar(w, v);
                },
                value);
        }
    }
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Write beside the file and rename over it, so a reader never sees half a file and a crash
// never leaves one. The empty text, or the reason of the failure (errno's text).
std::string replaceFileAtomically(const std::string& path, const std::string& text)
{
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::filesystem::create_directories(parent, ec);
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    std::string problem;
    if (!writeAll(fd, text) || ::fsync(fd) != 0) problem = std::strerror(errno);
    if (::close(fd) != 0 && problem.empty()) problem = std::strerror(errno);
    if (problem.empty() && ::rename(temp.c_str(), path.c_str()) != 0) problem = std::strerror(errno);
    if (!problem.empty()) {
        ::unlink(temp.c_str());
        return problem;
    }
    // The rename lives in the folder: flushed too, or a power cut can bring the old file back.
    const int dir = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return std::strerror(errno);
    if (::fsync(dir) != 0) problem = std::strerror(errno);
    ::close(dir);
    return problem;
}

// Holds an exclusive lock on a file beside the settings file, so that two processes writing
// at once each read the other's values before writing theirs.
class WriterLock {
public:
    explicit WriterLock(const std::string& settingsPath)
    {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(settingsPath).parent_path(), ec);
        m_fd = ::open((settingsPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~WriterLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    int m_fd = -1;
};

}  // namespace

// Bumped by every write of any store in this process, so another store on the same file here
// sees it at its next read; other processes' writes are seen at the next look at the file.
static std::atomic<std::uint64_t> g_writeGeneration{0};

struct DefaultsStore::Impl {
    std::function<std::string()> pathOf;
    std::mutex mutex;
    std::map<std::string, DefaultsValue> registered;
    std::map<std::string, DefaultsValue> stored;
    std::string loadedPath;
    std::optional<FileIdentity> loadedIdentity;
    // Read but not parsed: set aside as ".corrupt" before the next write.
    bool loadedCorrupt = false;
    // Not readable at all (permissions, I/O): never written over, so nothing in it is lost.
    bool loadedUnreadable = false;
    std::chrono::steady_clock::time_point lastCheck{};
    std::uint64_t seenGeneration = 0;
    ProblemReporter reporter;
    std::string lastWriteError;
    // Why the user's file could not be read, kept for the run once it was set aside.
    std::string readProblem;
    // Values for this run that are not UTF-8 text: the file could not read them back.
    std::map<std::string, DefaultsValue> unwritable;

    void report(const std::string& line)
    {
        if (reporter) reporter(line);
    }

    // Re-reads the file when it is another file, or another version of it, than the one
    // read last. The file is looked at no more than once a second: every setting read goes
    // through here. Caller holds the mutex.
    void refresh(bool force = false)
    {
        const std::string path = pathOf();
        const auto now = std::chrono::steady_clock::now();
        const std::uint64_t generation = g_writeGeneration.load();
        if (!force && path == loadedPath && generation == seenGeneration && now - lastCheck < std::chrono::seconds(1))
            return;
        lastCheck = now;
        seenGeneration = generation;
        const auto identity = identityOf(path);
        if (path == loadedPath && identity == loadedIdentity) return;
        loadedPath = path;
        loadedIdentity = identity;
        loadedCorrupt = false;
        loadedUnreadable = false;
        stored.clear();
        if (!identity) return;
        std::string problem;
        const auto text = readWholeFile(path, problem);
        if (!text) {
            loadedUnreadable = true;
            readProblem = "The settings file " + path + " could not be read: " + problem +
                          ". It is left as it is, and the program runs with its built-in settings.";
            report(readProblem);
            return;
        }
        bool ok = false;
        std::string where;
        stored = parseValues(*text, ok, where);
        loadedCorrupt = !ok;
        if (ok) {
            readProblem.clear();
            return;
        }
        readProblem = "The settings file " + path + " could not be read: " + where +
                      ". The program runs with its built-in settings; the file is kept as " + path +
                      ".corrupt when a setting is next stored, to be mended and put back.";
        report(readProblem);
    }

    bool save()
    {
        if (loadedUnreadable) {
            lastWriteError = "the file could not be read, so it is not written over";
            return false;
        }
        // A file we could not parse is kept aside rather than overwritten, so nothing the
        // user had is lost without a trace.
        if (loadedCorrupt) {
            ::rename(loadedPath.c_str(), (loadedPath + ".corrupt").c_str());
            loadedCorrupt = false;
        }
        lastWriteError = replaceFileAtomically(loadedPath, serialise(stored));
        loadedIdentity = identityOf(loadedPath);
        seenGeneration = ++g_writeGeneration;
        return lastWriteError.empty();
    }
};

DefaultsStore::DefaultsStore(std::function<std::string()> filePath) : m_impl(std::make_unique<Impl>())
{
    m_impl->pathOf = std::move(filePath);
}

DefaultsStore::~DefaultsStore() = default;

DefaultsStore& DefaultsStore::standard()
{
    static DefaultsStore store([] { return xdgConfigHome() + "/corvelane/defaults.json"; });
    return store;
}

void DefaultsStore::registerDefaults(const std::map<std::string, DefaultsValue>& entries)
{
    std::lock_guard lock(m_impl->mutex);
    for (const auto& [key, value] : entries) m_impl->registered[key] = value;
}

std::optional<DefaultsValue> DefaultsStore::value(const std::string& key)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->refresh();
    if (auto it = m_impl->unwritable.find(key); it != m_impl->unwritable.end()) return it->second;
    if (auto it = m_impl->stored.find(key); it != m_impl->stored.end()) return it->second;
    if (auto it = m_impl->registered.find(key); it != m_impl->registered.end()) return it->second;
    return std::nullopt;
}

bool DefaultsStore::setValue(const std::string& key, const DefaultsValue& value)
{
    std::lock_guard lock(m_impl->mutex);
    const WriterLock writerLock(m_impl->pathOf());
    m_impl->refresh(true);
    if (!holdsOnlyText(value)) {
        m_impl->unwritable[key] = value;
        m_impl->lastWriteError = "the value of " + key + " is not UTF-8 text, which the file cannot hold";
        return false;
    }
    m_impl->unwritable.erase(key);
    m_impl->stored[key] = value;
    return m_impl->save();
}

bool DefaultsStore::removeValue(const std::string& key)
{
    std::lock_guard lock(m_impl->mutex);
    const WriterLock writerLock(m_impl->pathOf());
    m_impl->refresh(true);
    m_impl->unwritable.erase(key);
    if (m_impl->stored.erase(key) == 0) return true;
    return m_impl->save();
}

std::string DefaultsStore::lastWriteError() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->lastWriteError;
}

std::string DefaultsStore::readProblem()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->refresh();
    return m_impl->readProblem;
}

std::string DefaultsStore::filePath() const
{
    return m_impl->pathOf();
}

void DefaultsStore::setProblemReporter(ProblemReporter reporter)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->reporter = std::move(reporter);
}

void DefaultsStore::clearRegisteredForTesting()
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->registered.clear();
}

}  // namespace Corvelane::Platform
