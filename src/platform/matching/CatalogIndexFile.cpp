/*
 * Lays the eight arrays of a catalogue index out behind a fixed header and maps them back without
 * copying them. Writing sums the arrays as they go out, adds the header once offsets and checksums
 * are known, and renames the synced file into place. Opening judges the header field by field,
 * turns its extents into spans of the mapping and builds a CatalogIndex that shares ownership of
 * that mapping. The sum of the arrays is left to a callable returned with the index. The order of
 * the arrays, the header's layout and the checksum together make up the format, so changing one of
 * them calls for a new version.
 */
#include "platform/matching/CatalogIndexFile.h"

#include "platform/matching/MappedFile.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::array<char, 8> tag = {'O', 'R', 'V', 'L', 'I', 'N', 'D', 'X'};
// Arrays start on a cache line, so that lookups read each from as few lines as in memory.
constexpr std::uint64_t arrayAlignment = 64;
// The header's size and the numbers arrays go by depend on this count: arraysOf, partsOf and
// wholeAtOpen must agree on them when an array is added.
constexpr std::size_t arrayCount = 8;
// The arrays of item and bucket starts, in the order arraysOf lists them.
constexpr std::array<std::size_t, 5> wholeAtOpen = {0, 2, 4, 5, 6};

// Where an array lies, in bytes from the start of the file, without the padding after it. An array
// of 100 bytes at 192 has the extent {192, 100}, and the next one starts at 320.
struct Extent {
    std::uint64_t offset;
    std::uint64_t bytes;
};

// Native byte order and widths: a file from another kind of machine reads as another version.
struct Header {
    std::array<char, 8> tag;
    std::uint32_t version;
    std::uint32_t heldArrays;
    std::int64_t revision;
    std::uint64_t itemCount;
    // Tells apart catalogues whose revision and item count happen to be equal.
    std::uint64_t identifiersChecksum;
    std::uint64_t fileSize;
    std::uint64_t arraysChecksum;
    std::array<Extent, arrayCount> arrays;
    // Of every byte before it.
    std::uint64_t headerChecksum;
};
// The header goes to the file and comes back as raw bytes, which needs a trivially copyable type.
static_assert(std::is_trivially_copyable_v<Header>);
// A file of another version is recognised by the bytes right after its tag, so the version has to
// stay there whatever else in the header moves.
static_assert(offsetof(Header, version) == sizeof(tag));

// Rounded up to a multiple of 64. With 56 bytes before the extents, 128 of extents and 8 of
// checksum the header takes 192, already a multiple, so the first array starts at 192.
constexpr std::uint64_t firstArrayOffset =
    (sizeof(Header) + arrayAlignment - 1) / arrayAlignment * arrayAlignment;

// A fast 64-bit checksum over four interleaved lanes (the rounds of xxHash64), which finds torn
// writes and flipped bits in hundreds of megabytes in a fraction of a second.
class Checksum {
public:
    // The sum depends on the sequence of bytes and not on how calls divide it, so write can add
    // whole arrays where checkArrays adds pieces of them. Bytes that do not fill a 32-byte stripe
    // wait in pending_: after two calls of 20 bytes, the second has used 12 to complete a stripe
    // and leaves 8 pending.
    void add(std::span<const std::byte> bytes) {
        // An empty span may hold a null pointer, which memcpy must not be given even for no bytes.
        if (bytes.empty()) return;
        length_ += bytes.size();
        if (pendingSize_ > 0) {
            const auto taken = std::min(bytes.size(), pending_.size() - pendingSize_);
            std::memcpy(pending_.data() + pendingSize_, bytes.data(), taken);
            pendingSize_ += taken;
            bytes = bytes.subspan(taken);
            if (pendingSize_ < pending_.size()) return;
            addStripe(pending_.data());
            pendingSize_ = 0;
        }
        while (bytes.size() >= pending_.size()) {
            addStripe(bytes.data());
            bytes = bytes.subspan(pending_.size());
        }
        if (!bytes.empty()) std::memcpy(pending_.data(), bytes.data(), bytes.size());
        pendingSize_ = bytes.size();
    }

    // Mixes the lanes, the length and the pending bytes without changing the state. The lanes are
    // joined and the tail is folded in more simply than in xxHash64, so the result differs from
    // that of a library's xxHash64, which cannot stand in for it in existing files.
    std::uint64_t value() const {
        auto hash = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) +
                    std::rotl(lanes_[3], 18);
        hash ^= length_;
        for (std::size_t byte = 0; byte < pendingSize_; ++byte)
            hash = std::rotl(hash ^ (static_cast<std::uint64_t>(pending_[byte]) * prime5), 11) * prime1;
        hash ^= hash >> 33;
        hash *= prime2;
        hash ^= hash >> 29;
        hash *= prime3;
        return hash ^ (hash >> 32);
    }

private:
    static constexpr std::uint64_t prime1 = 0x9E3779B185EBCA87ULL;
    static constexpr std::uint64_t prime2 = 0xC2B2AE3D27D4EB4FULL;
    static constexpr std::uint64_t prime3 = 0x165667B19E3779F9ULL;
    static constexpr std::uint64_t prime5 = 0x27D4EB2F165667C5ULL;

    // Takes 32 bytes, eight to a lane: lane 2 reads bytes 16 to 23. The copy through memcpy allows
    // a stripe at any address, since a piece may start anywhere in its buffer.
    void addStripe(const std::byte* stripe) {
        for (std::size_t lane = 0; lane < lanes_.size(); ++lane) {
            std::uint64_t value = 0;
            std::memcpy(&value, stripe + lane * sizeof(value), sizeof(value));
            lanes_[lane] = std::rotl(lanes_[lane] + value * prime2, 31) * prime1;
        }
    }

    std::array<std::uint64_t, 4> lanes_{prime1 + prime2, prime2, 0, 0 - prime1};
    std::array<std::byte, 32> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t length_ = 0;
};

std::uint64_t checksumOf(std::span<const std::byte> bytes) {
    Checksum checksum;
    checksum.add(bytes);
    return checksum.value();
}

// Covers the bytes before the checksum field itself, so it has to be computed after the other
// fields are set.
std::uint64_t headerChecksumOf(const Header& header) {
    return checksumOf(std::as_bytes(std::span(&header, 1)).first(offsetof(Header, headerChecksum)));
}

// Depends on the order of the items, because the index names an item by its position. The byte
// added after each identifier marks its end; without it the identifiers "ab", "c" would give the
// same sum as "a", "bc".
std::uint64_t identifiersChecksumOf(const std::vector<CatalogItem>& items) {
    Checksum checksum;
    for (const auto& item : items) {
        checksum.add(std::as_bytes(std::span(item.identifier)));
        checksum.add(std::as_bytes(std::span("", 1)));
    }
    return checksum.value();
}

// The place in this list is the array's number in the header. partsOf reads the arrays back by the
// same numbers, the last two as 64-bit values and the others as 32-bit ones.
std::array<std::span<const std::byte>, arrayCount> arraysOf(const CatalogIndexParts& parts) {
    return {std::as_bytes(parts.fingerprintStarts),   std::as_bytes(parts.fingerprints),
            std::as_bytes(parts.bucketStarts),        std::as_bytes(parts.postings),
            std::as_bytes(parts.landmarks.starts),    std::as_bytes(parts.landmarks.bucketStarts),
            std::as_bytes(parts.landmarks.bitStarts), std::as_bytes(parts.landmarks.bits)};
}

// Views the bytes as values in place, so they must start at an address aligned for Value, which
// the 64-byte alignment of offsets provides within a mapping, and must outlive the span. 400 bytes
// give 100 values of 32 bits; 402 bytes throw, which open reports as damage.
template <typename Value>
std::span<const Value> valuesOf(std::span<const std::byte> bytes) {
    if (bytes.size() % sizeof(Value) != 0) throw std::invalid_argument("An array ends inside a value");
    return {reinterpret_cast<const Value*>(bytes.data()), bytes.size() / sizeof(Value)};
}

CatalogIndexParts partsOf(const std::array<std::span<const std::byte>, arrayCount>& arrays) {
    return {valuesOf<std::uint32_t>(arrays[0]),
            valuesOf<std::uint32_t>(arrays[1]),
            valuesOf<std::uint32_t>(arrays[2]),
            valuesOf<std::uint32_t>(arrays[3]),
            {valuesOf<std::uint32_t>(arrays[4]), valuesOf<std::uint32_t>(arrays[5]),
             valuesOf<std::uint64_t>(arrays[6]), valuesOf<std::uint64_t>(arrays[7])}};
}

// Owns the descriptor of a file being written. The destructor closes it silently, for when an
// exception cuts the writing short; a finished file goes through close, which reports errors.
class WrittenFile {
public:
    explicit WrittenFile(const std::filesystem::path& path)
        : path_(path), descriptor_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
        if (descriptor_ < 0) fail();
    }
    ~WrittenFile() {
        if (descriptor_ >= 0) ::close(descriptor_);
    }
    WrittenFile(const WrittenFile&) = delete;
    WrittenFile& operator=(const WrittenFile&) = delete;

    // Writes at a given offset, so the header can follow the arrays it describes. pwrite may take
    // fewer bytes than asked, in which case the loop goes on after those written; an interrupted
    // call is repeated.
    void writeAt(std::uint64_t offset, std::span<const std::byte> bytes) {
        while (!bytes.empty()) {
            const auto written =
                ::pwrite(descriptor_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) fail();
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            offset += static_cast<std::uint64_t>(written);
        }
    }

    // Waits until the contents are on the disk, so that the rename never puts an empty file in place
    // after a crash.
    void close() {
        // The descriptor is closed even when the sync fails, and is marked as gone before fail can
        // throw, so that the destructor does not close it a second time.
        const bool synced = ::fsync(descriptor_) == 0;
        const bool closed = ::close(descriptor_) == 0;
        descriptor_ = -1;
        if (!synced || !closed) fail();
    }

private:
    [[noreturn]] void fail() const {
        throw std::system_error(errno, std::generic_category(), path_.string());
    }

    std::filesystem::path path_;
    int descriptor_;
};

// The checksum of the arrays as the mapped file holds them, read in pieces through its descriptor
// rather than the mapping, which would keep every page of the file resident; truncated when the
// file ends early, nothing when stopped.
std::optional<CatalogIndexFile::Refusal> checkArrays(const MappedFile& file,
                                                     const std::array<Extent, arrayCount>& arrays,
                                                     std::uint64_t expected, const std::stop_token& stop) {
    using Refusal = CatalogIndexFile::Refusal;
    std::vector<std::byte> buffer(std::size_t{4} << 20);
    Checksum checksum;
    for (const auto& [offset, size] : arrays)
        for (std::uint64_t done = 0; done < size;) {
            // Asked before each piece, so a stop waits for at most one read of 4 MiB.
            if (stop.stop_requested()) return std::nullopt;
            const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
            const auto piece = std::span(buffer).first(wanted);
            if (file.read(offset + done, piece) != wanted) return Refusal::truncated;
            checksum.add(piece);
            done += wanted;
        }
    return checksum.value() == expected ? Refusal::none : Refusal::damaged;
}

// Leaves the check empty as well as the index, so a caller must look at the index before calling
// the check.
CatalogIndexFile::Opening refused(CatalogIndexFile::Refusal refusal) {
    return {nullptr, refusal, {}};
}

} // namespace

std::filesystem::path CatalogIndexFile::pathFor(const std::filesystem::path& catalogue) {
    auto path = catalogue;
    path += suffix;
    return path;
}

std::filesystem::path CatalogIndexFile::temporaryPathFor(const std::filesystem::path& indexFile) {
    auto path = indexFile;
    path += ".partial";
    return path;
}

void CatalogIndexFile::write(const std::filesystem::path& path, const CatalogIndex& index,
                             std::int64_t revision) {
    const auto temporary = temporaryPathFor(path);
    try {
        WrittenFile file(temporary);
        Header header{};
        header.tag = tag;
        header.version = version;
        header.heldArrays = arrayCount;
        header.revision = revision;
        header.itemCount = index.size();
        header.identifiersChecksum = identifiersChecksumOf(index.items());
        Checksum arraysChecksum;
        const std::array<std::byte, arrayAlignment> padding{};
        auto offset = firstArrayOffset;
        const auto arrays = arraysOf(index.parts());
        for (std::size_t number = 0; number < arrays.size(); ++number) {
            const auto& array = arrays[number];
            header.arrays[number] = {offset, array.size()};
            // Gaps between arrays are not written: the file system reads them as zeros once later
            // bytes are in place. They are in no checksum, neither here nor in checkArrays.
            file.writeAt(offset, array);
            arraysChecksum.add(array);
            offset += (array.size() + arrayAlignment - 1) / arrayAlignment * arrayAlignment;
        }
        header.fileSize = offset;
        header.arraysChecksum = arraysChecksum.value();
        header.headerChecksum = headerChecksumOf(header);
        const auto headerBytes = std::as_bytes(std::span(&header, 1));
        file.writeAt(0, headerBytes);
        // The padding after the last array, so that the file is as long as the header says.
        const auto lastEnd = header.arrays.back().offset + header.arrays.back().bytes;
        file.writeAt(lastEnd, std::span(padding).first(offset - lastEnd));
        file.close();
        // Both names lie in one directory, so the rename stays within a file system and replaces
        // an older index in one step.
        std::filesystem::rename(temporary, path);
    } catch (...) {
        // The file object is already destroyed and its descriptor closed here. A failure to remove
        // the file is ignored so that the first error is the one reported.
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

CatalogIndexFile::Opening CatalogIndexFile::open(const std::filesystem::path& path, std::int64_t revision,
                                                 std::vector<CatalogItem> items) {
    std::error_code ignored;
    std::filesystem::remove(temporaryPathFor(path), ignored);
    std::shared_ptr<const MappedFile> mapped;
    try {
        mapped = std::make_shared<const MappedFile>(path);
    } catch (const std::system_error&) {
        // Whatever keeps the file from being opened or mapped counts as missing, not just its
        // absence.
        return refused(Refusal::missing);
    }
    const auto bytes = mapped->bytes();
    Header header{};
    if (bytes.size() < sizeof(tag)) return refused(Refusal::truncated);
    // A file shorter than the header leaves the rest of it zero. The tag is judged before the
    // length, so a short file of another kind is told from an index cut inside its header.
    std::memcpy(&header, bytes.data(), std::min(bytes.size(), sizeof(header)));
    if (header.tag != tag) return refused(Refusal::unknownFormat);
    if (bytes.size() < sizeof(header)) return refused(Refusal::truncated);
    // Comes before the checksum, because another version may lay out the rest of its header
    // differently and would otherwise be taken for a damaged file.
    if (header.version != version) return refused(Refusal::otherVersion);
    if (header.headerChecksum != headerChecksumOf(header) || header.heldArrays != arrayCount)
        return refused(Refusal::damaged);
    if (header.fileSize > bytes.size()) return refused(Refusal::truncated);
    // The items are the caller's current listing. They are compared here, before they are moved
    // into the index below.
    if (header.revision != revision || header.itemCount != items.size() ||
        header.identifiersChecksum != identifiersChecksumOf(items))
        return refused(Refusal::stale);

    std::array<std::span<const std::byte>, arrayCount> arrays;
    for (std::size_t number = 0; number < arrayCount; ++number) {
        const auto [offset, size] = header.arrays[number];
        // The offset is compared first so that the subtraction cannot wrap around; adding offset
        // and size instead could overflow and let a huge size pass.
        if (offset % arrayAlignment != 0 || offset > header.fileSize || size > header.fileSize - offset)
            return refused(Refusal::damaged);
        arrays[number] = bytes.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    }
    // The index reads where each item and bucket starts whole as it opens, to see that they fit
    // together; read page by page from a disk, as lookups read the rest, they would take most of a
    // second.
    for (const auto number : wholeAtOpen)
        mapped->willNeed(arrays[number]);
    // The constructor and valuesOf throw std::invalid_argument when the arrays do not fit, which
    // becomes a refusal here. The index receives the mapping as its storage, and the check holds
    // it too, so either one can outlive the other.
    try {
        auto index = std::make_shared<const CatalogIndex>(std::move(items), partsOf(arrays), mapped);
        auto check = [mapped, extents = header.arrays, expected = header.arraysChecksum](
                         std::stop_token stop) { return checkArrays(*mapped, extents, expected, stop); };
        return {std::move(index), Refusal::none, std::move(check)};
    } catch (const std::invalid_argument&) {
        return refused(Refusal::damaged);
    }
}

} // namespace platform
