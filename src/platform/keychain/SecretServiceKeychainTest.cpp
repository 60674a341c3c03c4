// Runs against the private GNOME Keyring that with-test-keyring.sh starts.
#include "platform/keychain/SecretServiceKeychain.h"

#include "platform/keychain/KeychainError.h"

#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform {

// GoogleTest finds this through argument-dependent lookup, so it has to sit in the enum's own
// namespace and outside the unnamed one. Failed comparisons then print the code's name instead of
// a raw value.
void PrintTo(KeychainErrorCode code, std::ostream* stream) {
    *stream << keychainErrorCodeName(code);
}

namespace {

// The collection that lockLogin and unlockLogin act on. The locked-keyring test depends on it
// being the default collection, since that is where the keychain stores new items.
constexpr auto loginCollection = "/org/freedesktop/secrets/collection/login";

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Returns the code of the KeychainError, or nullopt if the operation completed, so comparing with
// a code also catches an operation that wrongly succeeds. Other exceptions pass through to
// GoogleTest.
std::optional<KeychainErrorCode> failureOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const KeychainError& error) {
        return error.code();
    }
    return std::nullopt;
}

// Keeps its own bus connection and service proxy beside the keychain under test, so tests can
// inspect, plant and lock items without going through the code they check.
class SecretServiceKeychainTest : public testing::Test {
protected:
    void SetUp() override {
        password = std::getenv("ORVELL_TEST_KEYRING_PASSWORD");
        if (password == nullptr) {
            GTEST_FAIL() << "run through ctest, which starts a private keyring (with-test-keyring.sh)";
        }
        GError* error = nullptr;
        bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
        // The message is evaluated only when the assertion fails, which is when GLib has set
        // error. A failure also ends SetUp and skips the test body, so tests can count on bus and
        // service being set.
        ASSERT_TRUE(bus) << error->message;
        service.reset(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error));
        ASSERT_TRUE(service) << error->message;
    }

    using Table = std::unique_ptr<GHashTable, decltype(&g_hash_table_unref)>;
    // Copies every name and value into the table, which frees them itself. Callers can therefore
    // pass a temporary map, and the table may outlive it.
    static Table table(const std::map<std::string, std::string>& entries) {
        Table result(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free), g_hash_table_unref);
        for (const auto& [name, value] : entries) {
            g_hash_table_insert(result.get(), g_strdup(name.c_str()), g_strdup(value.c_str()));
        }
        return result;
    }

    struct FoundItem {
        std::string label;
        std::map<std::string, std::string> attributes;
    };

    // Looks items up without a schema, as any other program would see them.
    std::vector<FoundItem> search(const std::map<std::string, std::string>& attributes) {
        GError* error = nullptr;
        const std::unique_ptr<GList, void (*)(GList*)> items(
            secret_service_search_sync(service.get(), nullptr, table(attributes).get(), SECRET_SEARCH_ALL,
                                       nullptr, &error),
            [](GList* list) { g_list_free_full(list, g_object_unref); });
        // A failed search is recorded but does not stop the test, and the caller then sees an
        // empty result.
        EXPECT_EQ(error, nullptr);
        std::vector<FoundItem> found;
        for (auto* entry = items.get(); entry != nullptr; entry = entry->next) {
            auto* item = SECRET_ITEM(entry->data);
            // The label is an allocated copy that must be freed with g_free, and the attribute
            // table is a reference that must be released.
            const std::unique_ptr<gchar, decltype(&g_free)> label(secret_item_get_label(item), g_free);
            const Table itemAttributes(secret_item_get_attributes(item), g_hash_table_unref);
            FoundItem result{.label = label.get(), .attributes = {}};
            GHashTableIter iterator;
            gpointer name = nullptr;
            gpointer value = nullptr;
            g_hash_table_iter_init(&iterator, itemAttributes.get());
            while (g_hash_table_iter_next(&iterator, &name, &value)) {
                // The iterator's pointers belong to itemAttributes, so the strings are copied
                // before that table goes away at the end of the round.
                result.attributes.emplace(static_cast<const char*>(name), static_cast<const char*>(value));
            }
            found.push_back(std::move(result));
        }
        return found;
    }

    // Calls a method on the Secret Service's root object. GLib consumes the floating arguments
    // variant, so callers pass a fresh g_variant_new result and never release it. A failure is
    // recorded and returns a null reply, so a caller that reads the reply must check it first.
    Variant call(const char* interface, const char* method, GVariant* arguments) {
        GError* error = nullptr;
        Variant reply(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.secrets",
                                                  "/org/freedesktop/secrets", interface, method, arguments,
                                                  nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error));
        const std::unique_ptr<GError, ErrorFree> owned(error);
        EXPECT_TRUE(reply) << method << ": " << (owned ? owned->message : "");
        return reply;
    }

    void lockLogin() {
        // The "^ao" format reads a null-terminated array of path strings, hence the closing
        // nullptr.
        const gchar* collections[] = {loginCollection, nullptr};
        call("org.freedesktop.Secret.Service", "Lock", g_variant_new("(^ao)", collections));
    }

    // gnome-keyring's unlock without a prompt, as PAM does it at login.
    void unlockLogin() {
        // The "plain" algorithm transfers secrets without encryption, so the password can be sent
        // below as its own bytes.
        const auto session = call("org.freedesktop.Secret.Service", "OpenSession",
                                  g_variant_new("(sv)", "plain", g_variant_new_string("")));
        // Ends only this helper, not the calling test, but keeps the null reply from being read
        // below.
        ASSERT_TRUE(session);
        const gchar* sessionPath = nullptr;
        // Skips the first value of the reply and borrows the session path with "&o". The path
        // points into the reply, so session must stay alive until the unlock call has been made.
        g_variant_get(session.get(), "(v&o)", nullptr, &sessionPath);
        auto* parameters = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1);
        auto* secret = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, std::strlen(password), 1);
        // The inner group is a Secret Service secret: session path, algorithm parameters, value
        // and content type. Each "@ay" takes over a variant built above, so neither needs
        // releasing.
        call("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
             g_variant_new("(o(o@ay@ays))", loginCollection, sessionPath, parameters, secret, "text/plain"));
    }

    // Points into the process environment, so it is never freed.
    const char* password = nullptr;
    std::unique_ptr<GDBusConnection, GObjectUnref> bus;
    std::unique_ptr<SecretService, GObjectUnref> service;
    SecretServiceKeychain keychain;
};

TEST_F(SecretServiceKeychainTest, storesItemsThatOtherProgramsRecognise) {
    keychain.set("co.tavrin.Orvell.channel.lastfm", "sessionKey", "key");

    const auto items = search({{"service", "co.tavrin.Orvell.channel.lastfm"}, {"account", "sessionKey"}});
    // Stops the test on any other count, because the checks below index the first item.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "co.tavrin.Orvell.channel.lastfm (sessionKey)");
    // Comparing the whole map also rules out extra attributes. libsecret adds "xdg:schema" itself,
    // from the name of the schema the keychain stores with.
    EXPECT_EQ(items[0].attributes, (std::map<std::string, std::string>{
                                       {"service", "co.tavrin.Orvell.channel.lastfm"},
                                       {"account", "sessionKey"},
                                       {"xdg:schema", "co.tavrin.Orvell.Keychain"},
                                   }));
}

TEST_F(SecretServiceKeychainTest, aValueThatIsNotTextIsAnErrorNotAnAbsence) {
    // The byte 0xff cannot occur in UTF-8, so validation must reject this value. The explicit
    // length of 3 keeps the final zero byte as part of it.
    const std::unique_ptr<SecretValue, decltype(&secret_value_unref)> binary(
        secret_value_new("\xff\xfe\x00", 3, "application/octet-stream"), secret_value_unref);
    // The item is stored without a schema, so the schema name is added by hand. Without it the
    // keychain's search would not match, and get would return nullopt instead of reaching the text
    // check.
    const auto attributes = table({{"service", "orvell.test.binary"},
                                   {"account", "token"},
                                   {"xdg:schema", "co.tavrin.Orvell.Keychain"}});
    GError* error = nullptr;
    ASSERT_TRUE(secret_service_store_sync(service.get(), nullptr, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                          "binary", binary.get(), nullptr, &error));

    EXPECT_EQ(failureOf([&] { keychain.get("orvell.test.binary", "token"); }),
              KeychainErrorCode::unexpectedData);
}

TEST_F(SecretServiceKeychainTest, aLockedKeyringFailsEveryOperationInsteadOfLookingEmpty) {
    keychain.set("orvell.test.locked", "accessToken", "token");
    lockLogin();

    const std::pair<const char*, std::function<void()>> operations[] = {
        {"get", [&] { keychain.get("orvell.test.locked", "accessToken"); }},
        {"set", [&] { keychain.set("orvell.test.locked", "accessToken", "new"); }},
        {"remove", [&] { keychain.remove("orvell.test.locked", "accessToken"); }},
        {"removeAll", [&] { keychain.removeAll("orvell.test.locked"); }},
    };
    // A get that returned nullopt, or a removal that quietly found nothing, would make failureOf
    // return nullopt and fail here under the operation's name.
    for (const auto& [name, operation] : operations) {
        EXPECT_EQ(failureOf(operation), KeychainErrorCode::interactionNotAllowed) << name;
    }

    // Reading the old value shows that neither the failed set nor the failed removals changed the
    // item. Unlocking also leaves the keyring usable for tests that run later against it.
    unlockLogin();
    EXPECT_EQ(keychain.get("orvell.test.locked", "accessToken"), "token");
}

} // namespace
} // namespace platform
