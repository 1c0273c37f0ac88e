/*
 * Provides the RC4 stream cipher and MD5 digests computed through OpenSSL's EVP interface, along
 * with helpers that render a digest as raw text or lowercase hex. MD5Digest wraps its bytes in a
 * memory stream and hands it to MD5OfStream, which reads the stream from the start in chunks.
 */
#include "pdf/document/LeafPDFEncrypt.h"

#include "pdf/document/LeafPDFExtra.h"

#include <openssl/evp.h>

#include <array>
#include <memory>

namespace pw::pdf {

std::string RC4Crypt(std::string_view key, std::string_view data)
{
    // With an empty key, the modulo below would divide by zero.
    if (key.empty())
        throw PDFError("RC4 with empty key");
    std::string result(data);
    std::array<unsigned char, 256> state{};
    for (int i = 0; i < 256; ++i)
        state[i] = static_cast<unsigned char>(i);
    unsigned j = 0;
    for (size_t i = 0; i < 256; ++i) {
        // The key bytes are used cyclically, so a 5-byte key is reused at i % 5.
        j = (j + state[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(state[i], state[j]);
    }
    unsigned x = 0;
    j = 0;
    for (char& c : result) {
        x = (x + 1) & 0xFF;
        j = (j + state[x]) & 0xFF;
        std::swap(state[x], state[j]);
        // Applying the same key twice returns the original bytes, so this one function both
        // encrypts and decrypts.
        c = static_cast<char>(static_cast<unsigned char>(c) ^ state[(state[x] + state[j]) & 0xFF]);
    }
    return result;
}

std::string MD5Digest(std::string_view data)
{
    // Known without hashing, so it holds even when the hashing service is unavailable.
    if (data.empty())
        return std::string("\xd4\x1d\x8c\xd9\x8f\x00\xb2\x04\xe9\x80\x09\x98\xec\xf8\x42\x7e", 16);
    TMemoryStream stream{std::string(data)};
    return MD5OfStream(stream);
}

std::string MD5DigestToText(std::string_view digest)
{
    // A digest shorter than 16 bytes is returned whole.
    return std::string(digest.substr(0, 16));
}

std::string MD5DigestToHex(std::string_view digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(digest.size() * 2);
    for (char c : digest) {
        const auto b = static_cast<unsigned char>(c);
        // The high nibble comes first, so the byte 0xAB becomes "ab".
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 0x0F]);
    }
    return hex;
}

std::string MD5OfStream(TStream& stream)
{
    // Any failure below returns an empty string rather than throwing.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        return {};
    // The hash always covers the whole stream, whatever its position was, and the stream is left
    // at its end.
    if (stream.Seek(0, TSeekOrigin::soBeginning) != 0)
        return {};
    // Chunks keep a large stream from being copied at once.
    std::array<char, 8000> chunk{};
    for (;;) {
        const int64_t got = stream.Read(chunk.data(), static_cast<int64_t>(chunk.size()));
        if (got <= 0)
            break;
        if (EVP_DigestUpdate(context.get(), chunk.data(), static_cast<size_t>(got)) != 1)
            return {};
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length < 16)
        return {};
    return std::string(reinterpret_cast<const char*>(digest.data()), 16);
}

} // namespace pw::pdf
