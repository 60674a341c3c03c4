/*
 * Stores, reads and deletes keychain items through libsecret's blocking calls. Each operation gets
 * the service from connect() and describes its items with an attribute table. set passes that
 * table straight to the store call, while get and both removals go through search(), which has
 * matches unlocked first. Failures surface as KeychainError, and the unique_ptr aliases release
 * the GLib objects on every path, including when an exception is thrown.
 */
#include "platform/keychain/SecretServiceKeychain.h"

#include "platform/keychain/KeychainError.h"

#include <libsecret/secret.h>

#include <memory>

namespace platform {

namespace {

// The static gives the schema a fixed address for the whole process. With SECRET_SCHEMA_NONE
// libsecret matches the schema name too, so items with equal attributes under another schema are
// not found. The zero-filled rest of the attributes array marks its end.
const SecretSchema* schema() {
    static const SecretSchema value{
        .name = "co.tavrin.Orvell.Keychain",
        .flags = SECRET_SCHEMA_NONE,
        .attributes = {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}},
        .reserved = 0,
        .reserved1 = nullptr,
        .reserved2 = nullptr,
        .reserved3 = nullptr,
        .reserved4 = nullptr,
        .reserved5 = nullptr,
        .reserved6 = nullptr,
        .reserved7 = nullptr,
    };
    return &value;
}

// These deleters need no null checks, because unique_ptr does not call its deleter for a null
// pointer.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
// Drops the reference held on each item as well as freeing the list itself.
struct ItemListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

using Service = std::unique_ptr<SecretService, GObjectUnref>;
using ItemList = std::unique_ptr<GList, ItemListFree>;
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;
using Value = std::unique_ptr<SecretValue, SecretValueUnref>;
using Error = std::unique_ptr<GError, ErrorFree>;

// Bus errors that mean the service is absent or could not be started become unavailable, and a
// locked keyring becomes interactionNotAllowed. Anything else, such as a timeout, stays a plain
// failure.
KeychainErrorCode codeFor(const GError& error) {
    if (g_error_matches(&error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) {
        return KeychainErrorCode::interactionNotAllowed;
    }
    if (error.domain == G_DBUS_ERROR &&
        (error.code == G_DBUS_ERROR_SERVICE_UNKNOWN || error.code == G_DBUS_ERROR_NAME_HAS_NO_OWNER ||
         error.code == G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND || error.code == G_DBUS_ERROR_SPAWN_EXEC_FAILED ||
         error.code == G_DBUS_ERROR_SPAWN_CHILD_EXITED || error.code == G_DBUS_ERROR_NO_SERVER)) {
        return KeychainErrorCode::unavailable;
    }
    return KeychainErrorCode::failure;
}

// Takes ownership of error. The exception gets its own copy of the text before owned frees the
// GError during unwinding. With a null error the action alone becomes the detail.
[[noreturn]] void fail(GError* error, const std::string& action) {
    const Error owned(error);
    if (!owned) throw KeychainError(KeychainErrorCode::failure, action);
    throw KeychainError(codeFor(*owned), action + ": " + owned->message);
}

// Reports unavailable whatever the GError says, since without the service no operation can start.
Service connect() {
    GError* error = nullptr;
    Service service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error));
    if (!service) {
        const Error owned(error);
        throw KeychainError(KeychainErrorCode::unavailable,
                            std::string("cannot reach the Secret Service: ") + (owned ? owned->message : ""));
    }
    return service;
}

// Borrows the strings; they must outlive the table.
Attributes attributes(const std::string& service, const std::string* account) {
    Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    // Without an account the table matches every item of the service, which is what removeAll
    // relies on.
    if (account != nullptr) {
        g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(account->c_str()));
    }
    return table;
}

// The matching items, unlocked; a locked match that the keyring would not unlock fails the search
// rather than being passed over as if it were absent.
ItemList search(SecretService* service, GHashTable* attributes, int flags) {
    GError* error = nullptr;
    ItemList items(secret_service_search_sync(service, schema(), attributes,
                                              static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_UNLOCK),
                                              nullptr, &error));
    if (error != nullptr) fail(error, "search failed");
    // The unlock flag is only a request, so each match is checked afterwards. An empty result is a
    // null list and skips the loop.
    for (auto* entry = items.get(); entry != nullptr; entry = entry->next) {
        if (secret_item_get_locked(SECRET_ITEM(entry->data))) {
            throw KeychainError(KeychainErrorCode::interactionNotAllowed, "a matching item is locked");
        }
    }
    return items;
}

// The whole search comes before the first deletion, so a locked match fails the call while every
// item is still there. Without SECRET_SEARCH_ALL only one match would come back. No match means no
// iterations, so removing something missing succeeds.
void removeMatching(GHashTable* attributes) {
    const auto service = connect();
    const auto items = search(service.get(), attributes, SECRET_SEARCH_ALL);
    for (auto* entry = items.get(); entry != nullptr; entry = entry->next) {
        GError* error = nullptr;
        if (!secret_item_delete_sync(SECRET_ITEM(entry->data), nullptr, &error)) fail(error, "delete failed");
    }
}

} // namespace

void SecretServiceKeychain::set(const std::string& service, const std::string& account,
                                const std::string& value) {
    const auto secretService = connect();
    const Value secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    const auto label = service + " (" + account + ")";
    GError* error = nullptr;
    // libsecret updates an existing item with the same attributes, which gives set its replacing
    // behaviour. The temporary attribute table lives until the whole condition is evaluated, so it
    // outlasts this blocking call.
    if (!secret_service_store_sync(secretService.get(), schema(), attributes(service, &account).get(),
                                   SECRET_COLLECTION_DEFAULT, label.c_str(), secret.get(), nullptr, &error)) {
        fail(error, "store failed");
    }
}

std::optional<std::string> SecretServiceKeychain::get(const std::string& service,
                                                      const std::string& account) {
    const auto secretService = connect();
    // Loading the secrets is requested here because secret_item_get_secret returns only a value
    // that is already loaded.
    const auto items =
        search(secretService.get(), attributes(service, &account).get(), SECRET_SEARCH_LOAD_SECRETS);
    if (!items) return std::nullopt;
    const Value secret(secret_item_get_secret(SECRET_ITEM(items->data)));
    // The item exists at this point, so a missing value is an error and must not read as nullopt.
    if (!secret) throw KeychainError(KeychainErrorCode::failure, "the item's value could not be loaded");
    gsize length = 0;
    const gchar* data = secret_value_get(secret.get(), &length);
    // Rejects malformed UTF-8 and also null bytes. The data belongs to secret, so the return below
    // copies it out before secret is released.
    if (!g_utf8_validate_len(data, length, nullptr)) throw KeychainError(KeychainErrorCode::unexpectedData);
    return std::string(data, length);
}

void SecretServiceKeychain::remove(const std::string& service, const std::string& account) {
    removeMatching(attributes(service, &account).get());
}

void SecretServiceKeychain::removeAll(const std::string& service) {
    removeMatching(attributes(service, nullptr).get());
}

} // namespace platform
