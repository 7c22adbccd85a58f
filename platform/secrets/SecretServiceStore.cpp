// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/secrets/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace Corvelane::Platform {

namespace {

const SecretSchema* credentialSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.corvelane.forge.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// GLib would otherwise try to autolaunch a bus through dbus-launch, which on a machine
// without a desktop session only produces noise.
bool sessionBusConfigured()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
    }
    return false;
}

// A Secret Service that took its name and never answers, or whose start by the bus never ends,
// would hold the caller (the start's main thread among them) for every call D-Bus lets wait, 25 s
// each: what is asked of it here is given up once it has not answered within this.
constexpr std::chrono::seconds kAnswerWithin{5};

// The cancellable of the calls made while it lives, cancelled once kAnswerWithin has passed.
class AnswerDeadline {
public:
    AnswerDeadline() : m_cancellable(g_cancellable_new())
    {
        m_timer = std::thread([this] {
            std::unique_lock lock(m_mutex);
            if (!m_over.wait_for(lock, kAnswerWithin, [this] { return m_done; })) {
                m_passed = true;
                g_cancellable_cancel(m_cancellable);
            }
        });
    }
    ~AnswerDeadline()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_over.notify_all();
        m_timer.join();
        g_object_unref(m_cancellable);
    }
    AnswerDeadline(const AnswerDeadline&) = delete;
    AnswerDeadline& operator=(const AnswerDeadline&) = delete;

    GCancellable* cancellable() const { return m_cancellable; }
    // The reason of a failed call: the deadline's when it passed, else the service's own.
    std::string reason(GError* error, const char* otherwise) const
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_passed)
                return "the Secret Service did not answer within " + std::to_string(kAnswerWithin.count()) + " s";
        }
        return error && error->message ? error->message : otherwise;
    }

private:
    GCancellable* m_cancellable;
    mutable std::mutex m_mutex;
    std::condition_variable m_over;
    bool m_done = false;
    bool m_passed = false;
    std::thread m_timer;
};

// Takes ownership of a GError and turns it into the text of our error type, saying so when the
// service did not answer in time.
[[noreturn]] void throwFrom(GError* error, const AnswerDeadline& deadline, const char* what)
{
    std::string message = std::string(what) + ": " + deadline.reason(error, "unknown error");
    if (error) g_error_free(error);
    throw SecretStoreError(message);
}

}  // namespace

SecretServiceStore::SecretServiceStore(std::string applicationId) : m_applicationId(std::move(applicationId)) {}

std::unique_ptr<SecretServiceStore> SecretServiceStore::connect(const std::string& applicationId, std::string* whyNot)
{
    auto fail = [&](std::string reason) -> std::unique_ptr<SecretServiceStore> {
        if (whyNot) *whyNot = std::move(reason);
        return nullptr;
    };
    if (!sessionBusConfigured()) return fail("no D-Bus session bus");

    // One bound for the whole of it: the service, its session and its default collection.
    const AnswerDeadline deadline;
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(
        static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS),
        deadline.cancellable(), &error);
    if (!service) {
        std::string reason = deadline.reason(error, "no Secret Service");
        if (error) g_error_free(error);
        return fail(reason);
    }
    // Writing to a missing or locked collection would ask for a password through a
    // desktop prompt, which never comes on a machine without one: the call would fail or
    // hang. Only a ready default collection counts as an answering service.
    SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                    SECRET_COLLECTION_NONE, deadline.cancellable(), &error);
    g_object_unref(service);
    if (!collection) {
        std::string reason = deadline.reason(error, "no default collection");
        if (error) g_error_free(error);
        return fail(reason);
    }
    const bool locked = secret_collection_get_locked(collection);
    g_object_unref(collection);
    if (locked) return fail("the default collection is locked");
    return std::unique_ptr<SecretServiceStore>(new SecretServiceStore(applicationId));
}

std::optional<std::string> SecretServiceStore::lookup(const std::string& account)
{
    const AnswerDeadline deadline;
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(credentialSchema(), deadline.cancellable(), &error, "application",
                                                m_applicationId.c_str(), "account", account.c_str(), nullptr);
    if (error) {
        if (secret) secret_password_free(secret);
        throwFrom(error, deadline, "Secret Service lookup failed");
    }
    if (!secret) return std::nullopt;
    std::string result(secret);
    secret_password_free(secret);  // wipes the copy libsecret kept
    return result;
}

void SecretServiceStore::store(const std::string& account, const std::string& secret)
{
    const AnswerDeadline deadline;
    GError* error = nullptr;
    const std::string label = "Corvelane Forge: " + account;
    const gboolean ok = secret_password_store_sync(credentialSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                   secret.c_str(), deadline.cancellable(), &error, "application",
                                                   m_applicationId.c_str(), "account", account.c_str(), nullptr);
    if (!ok || error) throwFrom(error, deadline, "Secret Service store failed");
}

void SecretServiceStore::remove(const std::string& account)
{
    const AnswerDeadline deadline;
    GError* error = nullptr;
    secret_password_clear_sync(credentialSchema(), deadline.cancellable(), &error, "application",
                               m_applicationId.c_str(), "account", account.c_str(), nullptr);
    if (error) throwFrom(error, deadline, "Secret Service removal failed");
}

}  // namespace Corvelane::Platform
