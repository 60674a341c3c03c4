/*
 * Parses the bytes with libplist, then follows references from the root to an array object, its
 * elements and their text. Each lookup checks the node's type, and a null node or empty optional
 * passes through the following steps, so one failure anywhere gives nothing. The nodes belong to
 * the parsed tree, which is freed on return; the strings are copied out before that.
 */
#include "core/recognition/shazamlibrary/KeyedArchive.h"

#include <plist/plist.h>

#include <array>
#include <limits>
#include <memory>
#include <string_view>

namespace orvell {

namespace {

// unique_ptr does not call this for null, so a failed parse frees nothing.
struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistHandle = std::unique_ptr<void, PlistFree>;

constexpr std::array arrayClasses{std::string_view("NSArray"), std::string_view("NSMutableArray")};
constexpr std::array stringClasses{std::string_view("NSString"), std::string_view("NSMutableString")};

// Accepts null because a dictionary lookup gives null for a missing key, which lets callers test a
// lookup's result directly.
bool isType(plist_t node, plist_type type) {
    return node != nullptr && plist_get_node_type(node) == type;
}

std::optional<std::string> stringValue(plist_t node) {
    if (!isType(node, PLIST_STRING)) return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (text == nullptr) return std::nullopt;
    // Built with the length, so a zero byte inside the text does not end it, and the copy outlives
    // the tree.
    return std::string(text, length);
}

// Binary archives hold references as UID nodes; XML archives as {"CF$UID": n}, which some
// parsers leave as a dictionary.
std::optional<std::uint64_t> uidValue(plist_t node) {
    if (isType(node, PLIST_UID)) {
        std::uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return value;
    }
    // Exactly one entry is required, so a dictionary with more keys is never taken for a
    // reference.
    if (isType(node, PLIST_DICT) && plist_dict_get_size(node) == 1) {
        const plist_t number = plist_dict_get_item(node, "CF$UID");
        if (!isType(number, PLIST_UINT)) return std::nullopt;
        std::uint64_t value = 0;
        plist_get_uint_val(number, &value);
        return value;
    }
    return std::nullopt;
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, const std::optional<std::string>& name) {
    // An object whose class could not be read matches no list and is refused.
    if (!name) return false;
    for (const auto candidate : names) {
        if (candidate == *name) return true;
    }
    return false;
}

// The objects of one archive, reached by reference.
class ArchiveObjects {
public:
    explicit ArchiveObjects(plist_t objects) : objects_(objects) {}

    // Reference 0 is the archive's "$null", never a real object.
    plist_t resolve(plist_t reference) const {
        const auto index = uidValue(reference);
        // The index is compared at 64 bits before it is narrowed: cast first, 4294967297 would
        // become 1 and reach a wrong object. Refusing 0 matters because that entry is itself a
        // string, which string() would otherwise return as the text "$null".
        if (!index || *index == 0 || *index >= plist_array_get_size(objects_)) return nullptr;
        return plist_array_get_item(objects_, static_cast<std::uint32_t>(*index));
    }

    std::optional<std::string> className(plist_t object) const {
        if (!isType(object, PLIST_DICT)) return std::nullopt;
        // The class is a reference too: an object's "$class" leads to another entry of the same
        // list, and that entry holds the name.
        const plist_t classObject = resolve(plist_dict_get_item(object, "$class"));
        if (!isType(classObject, PLIST_DICT)) return std::nullopt;
        return stringValue(plist_dict_get_item(classObject, "$classname"));
    }

    // Plain strings are stored inline; mutable ones as an object holding "NS.string".
    std::optional<std::string> string(plist_t object) const {
        if (isType(object, PLIST_STRING)) return stringValue(object);
        if (!contains(stringClasses, className(object))) return std::nullopt;
        return stringValue(plist_dict_get_item(object, "NS.string"));
    }

    std::optional<std::vector<std::string>> stringArray(plist_t object) const {
        if (!contains(arrayClasses, className(object))) return std::nullopt;
        // "NS.objects" holds references, not values, so each element is resolved before its text
        // is read.
        const plist_t elements = plist_dict_get_item(object, "NS.objects");
        if (!isType(elements, PLIST_ARRAY)) return std::nullopt;
        std::vector<std::string> strings;
        const auto count = plist_array_get_size(elements);
        for (std::uint32_t index = 0; index < count; ++index) {
            auto element = string(resolve(plist_array_get_item(elements, index)));
            // One element that is no string refuses the whole array, so callers never get a
            // shortened list.
            if (!element) return std::nullopt;
            strings.push_back(std::move(*element));
        }
        return strings;
    }

private:
    plist_t objects_;
};

} // namespace

std::optional<std::vector<std::string>> unarchiveStringArray(std::span<const std::uint8_t> bytes) {
    // plist_from_memory takes a 32-bit length, so a larger size would be cut by the cast below.
    if (bytes.empty() || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()),
                      &parsed);
    // Takes ownership at once, so every early return below frees the tree. After a failed parse
    // `parsed` is null and the next check returns.
    const PlistHandle archive(parsed);
    if (!isType(parsed, PLIST_DICT)) return std::nullopt;
    // An absent or non-string "$archiver" gives an empty optional, which equals no text and is
    // refused as well.
    if (stringValue(plist_dict_get_item(parsed, "$archiver")) != "NSKeyedArchiver") return std::nullopt;
    const plist_t objects = plist_dict_get_item(parsed, "$objects");
    const plist_t top = plist_dict_get_item(parsed, "$top");
    if (!isType(objects, PLIST_ARRAY) || !isType(top, PLIST_DICT)) return std::nullopt;
    const ArchiveObjects archiveObjects(objects);
    // If "root" is reference 1, entry 1 must be an array object; a missing or bad reference
    // resolves to null, which stringArray() refuses.
    return archiveObjects.stringArray(archiveObjects.resolve(plist_dict_get_item(top, "root")));
}

} // namespace orvell
