// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/secrets/SecretServiceStore.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>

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

// Takes ownership of a GError and turns it into the text of our error type.
[[noreturn]] void throwFrom(GError* error, const char* what)
{
    std::string message = std::string(what) + ": " + (error && error->message ? error->message : "unknown error");
    if (error) g_error_free(error);
    throw SecretStoreError(message);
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

}  // namespace

SecretServiceStore::SecretServiceStore(std::string applicationId) : m_applicationId(std::move(applicationId)) {}

std::unique_ptr<SecretServiceStore> SecretServiceStore::connect(const std::string& applicationId, std::string* whyNot)
{
    auto fail = [&](std::string reason) -> std::unique_ptr<SecretServiceStore> {
        if (whyNot) *whyNot = std::move(reason);
        return nullptr;
    };
    if (!sessionBusConfigured()) return fail("no D-Bus session bus");

    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(
        static_cast<SecretServiceFlags>(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS), nullptr, &error);
    if (!service) {
        std::string reason = error && error->message ? error->message : "no Secret Service";
        if (error) g_error_free(error);
        return fail(reason);
    }
    // Writing to a missing or locked collection would ask for a password through a
    // desktop prompt, which never comes on a machine without one: the call would fail or
    // hang. Only a ready default collection counts as an answering service.
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    g_object_unref(service);
    if (!collection) {
        std::string reason = error && error->message ? error->message : "no default collection";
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
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(credentialSchema(), nullptr, &error, "application",
                                                m_applicationId.c_str(), "account", account.c_str(), nullptr);
    if (error) {
        if (secret) secret_password_free(secret);
        throwFrom(error, "Secret Service lookup failed");
    }
    if (!secret) return std::nullopt;
    std::string result(secret);
    secret_password_free(secret);  // wipes the copy libsecret kept
    return result;
}

void SecretServiceStore::store(const std::string& account, const std::string& secret)
{
    GError* error = nullptr;
    const std::string label = "Corvelane Forge: " + account;
    const gboolean ok = secret_password_store_sync(credentialSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                   secret.c_str(), nullptr, &error, "application",
                                                   m_applicationId.c_str(), "account", account.c_str(), nullptr);
    if (!ok || error) throwFrom(error, "Secret Service store failed");
}

void SecretServiceStore::remove(const std::string& account)
{
    GError* error = nullptr;
    secret_password_clear_sync(credentialSchema(), nullptr, &error, "application", m_applicationId.c_str(),
                               "account", account.c_str(), nullptr);
    if (error) throwFrom(error, "Secret Service removal failed");
}

}  // namespace Corvelane::Platform
