#pragma once

// RC4 and MD5 for protected documents and document identifiers.

#include <string>
#include <string_view>

namespace pw::pdf {

class TStream;

// Encrypts or decrypts (the same operation) Data with a key of 1 to 256 bytes.
std::string RC4Crypt(std::string_view key, std::string_view data);

// The 16-byte MD5 digest of a byte text.
std::string MD5Digest(std::string_view data);
std::string MD5DigestToText(std::string_view digest);
// 32 lower-case hexadecimal digits, first byte first.
std::string MD5DigestToHex(std::string_view digest);
// The digest of the stream's whole content, read from its start; empty on failure.
std::string MD5OfStream(TStream& stream);

} // namespace pw::pdf
