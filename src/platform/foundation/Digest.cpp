/*
 * Computes SHA-256 and MD5 digests with OpenSSL and writes them as hexadecimal text; both public
 * functions share hexDigest and differ in the algorithm and the name used in the error.
 */
#include "platform/foundation/Digest.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace platform {

namespace {

std::string hexDigest(std::string_view bytes, const EVP_MD* algorithm, std::string_view name) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, algorithm, nullptr) != 1) {
        throw std::runtime_error(std::string(name) + " digest failed");
    }
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int index = 0; index < length; ++index) {
        // High four bits first, so the byte 0xAF is written "af" and leading zeros are kept.
        hex += hexDigits[digest[index] >> 4];
        hex += hexDigits[digest[index] & 0x0F];
    }
    return hex;
}

} // namespace

std::string sha256Hex(std::string_view bytes) {
    return hexDigest(bytes, EVP_sha256(), "SHA-256");
}

std::string md5Hex(std::string_view bytes) {
    return hexDigest(bytes, EVP_md5(), "MD5");
}

} // namespace platform
