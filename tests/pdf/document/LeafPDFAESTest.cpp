/*
 * Checks the AES-128 block cipher and its CBC modes against published vectors and against OpenSSL.
 * It also checks the padded AES helpers that add a random vector, including their output lengths
 * and how they handle damaged input, and checks the RC4 and MD5 routines against published
 * vectors. FromHex turns hex text into bytes and ToHex turns results back into lowercase hex, so
 * every expectation is compared either as hex or as raw bytes. A TLeafPDFAES128 object gets its
 * key either through SetKey before block calls or as an argument to EncryptCBC and DecryptCBC.
 */
#include "pdf/document/LeafPDFAES.h"
#include "pdf/document/LeafPDFEncrypt.h"
#include "pdf/document/LeafPDFExtra.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <memory>

using namespace pw::pdf;

namespace {

// Turns hex text into bytes, two characters per byte; an odd last character is ignored, since the
// loop only takes full pairs.
std::string FromHex(std::string_view hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// Uses MD5DigestToHex as a general hex encoder: the tests pass it outputs of 9, 16 and 32 bytes
// and compare the results with lowercase hex.
std::string ToHex(std::string_view bytes)
{
    return MD5DigestToHex(bytes);
}

// The same encryption by the system's library, as an independent oracle.
std::string OpenSSLEncryptCBC(const std::string& key, const std::string& iv, const std::string& data)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       reinterpret_cast<const unsigned char*>(iv.data()));
    // With padding off and whole-block input, EVP_EncryptUpdate emits every block and the result
    // has the input's length; the buffer keeps one block of spare room because the update call may
    // write up to a block more than it is given.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    std::string out(data.size() + 16, '\0');
    int n = 0;
    EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                      reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    // Trims the spare room down to the byte count the update call reports.
    out.resize(static_cast<size_t>(n));
    return out;
}

} // namespace

TEST(LeafPDFAES, BlockCipherMeetsFIPS197)
{
    const struct {
        const char* Key;
        const char* Plain;
        const char* Cipher;
    } vectors[] = {
        {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    };
    // A fresh object per vector, keyed with SetKey, encrypts one block and decrypts it back, so
    // both directions are checked with the same key schedule.
    for (const auto& v : vectors) {
        TLeafPDFAES128 aes;
        aes.SetKey(FromHex(v.Key));
        const std::string plain = FromHex(v.Plain);
        std::string cipher(16, '\0');
        aes.EncryptBlock(reinterpret_cast<const uint8_t*>(plain.data()), reinterpret_cast<uint8_t*>(cipher.data()));
        EXPECT_EQ(ToHex(cipher), v.Cipher);
        std::string back(16, '\0');
        aes.DecryptBlock(reinterpret_cast<const uint8_t*>(cipher.data()), reinterpret_cast<uint8_t*>(back.data()));
        EXPECT_EQ(back, plain);
    }
}

TEST(LeafPDFAES, CBCMeetsSP800_38A)
{
    const std::string key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const std::string iv = FromHex("000102030405060708090a0b0c0d0e0f");
    const std::string plain = FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                                      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const std::string expected = FromHex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                                         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    TLeafPDFAES128 aes;
    std::string cipher;
    // The four blocks share one vector and are chained, so a wrong chaining step shows from the
    // second block on even when the first block matches.
    aes.EncryptCBC(key, iv, cipher, plain);
    EXPECT_EQ(ToHex(cipher), ToHex(expected));
    std::string back;
    aes.DecryptCBC(key, iv, back, cipher);
    EXPECT_EQ(back, plain);

    // Many blocks under another key agree with the system's implementation.
    std::string data;
    // 592 bytes make 37 whole blocks, which the unpadded OpenSSL oracle needs; i * 7 + 3 narrowed
    // to char runs through every byte value because 7 is odd and 592 exceeds 256.
    for (int i = 0; i < 16 * 37; ++i)
        data.push_back(static_cast<char>(i * 7 + 3));
    const std::string otherKey = FromHex("f0e1d2c3b4a5968778695a4b3c2d1e0f");
    // The same object is reused under a new key, so EncryptCBC has to take its key from the
    // argument and not from the earlier call.
    aes.EncryptCBC(otherKey, iv, cipher, data);
    EXPECT_EQ(cipher, OpenSSLEncryptCBC(otherKey, iv, data));
}

TEST(LeafPDFAES, RoundTripsWithRandomVectorAndPadding)
{
    const std::string key = FromHex("00112233445566778899aabbccddeeff");
    // 15 and 17 sit on either side of one block, and 16 checks that a whole block still gets a
    // full block of padding.
    for (size_t length : {0u, 1u, 15u, 16u, 17u, 1000u}) {
        std::string plain;
        for (size_t i = 0; i < length; ++i)
            plain.push_back(static_cast<char>(i));
        const std::string sealed = AESEncryptCBC(key, plain);
        // Sealed size is the 16-byte vector plus the text padded up to the next whole block,
        // always adding at least one byte: 0 gives 16+16=32, 15 gives 32, 16 gives 16+32=48, 1000
        // gives 16+1008=1024.
        EXPECT_EQ(sealed.size(), 16 + (length / 16 + 1) * 16) << length;
        EXPECT_EQ(AESDecryptCBC(key, sealed), plain) << length;
    }
    EXPECT_EQ(AESEncryptCBC(key, "").size(), 32u);
    // Two encryptions of the same text differ in their vectors.
    EXPECT_NE(AESEncryptCBC(key, "same").substr(0, 16), AESEncryptCBC(key, "same").substr(0, 16));
}

TEST(LeafPDFAES, DecryptionOfDamagedData)
{
    const std::string key(16, 'k');
    try {
        // An empty key is refused with this exact message, even though 32 bytes would hold a
        // vector and one block.
        AESDecryptCBC("", std::string(32, 'x'));
        FAIL() << "no error";
    } catch (const PDFError& e) {
        EXPECT_STREQ(e.what(), "AES Decryption with empty key");
    }
    // Data no longer than one block holds at most the vector and no cipher text, so decryption
    // returns empty without throwing; the same holds for the 5-byte input.
    EXPECT_EQ(AESDecryptCBC(key, std::string(16, 'v')), "");
    EXPECT_EQ(AESDecryptCBC(key, "short"), "");
    // A 9-byte key is refused on encryption with PDFError.
    EXPECT_THROW(AESEncryptCBC("short key", "x"), PDFError);

    // A trailing partial block is dropped and the padding read from the last
    // whole block.
    const std::string sealed = AESEncryptCBC(key, "hello");
    // sealed is 32 bytes, so the 35-byte input is read as the vector, one cipher block and three
    // stray bytes.
    EXPECT_EQ(AESDecryptCBC(key, sealed + "xyz"), "hello");

    // A padding byte larger than the data leaves nothing; 0 cuts nothing.
    const std::string iv(16, '\0');
    TLeafPDFAES128 aes;
    // Each block is encrypted raw, with a zero vector and no padding, and the vector is prepended
    // by hand so that AESDecryptCBC sees its usual layout; the last plain byte then acts as the
    // padding count.
    for (const auto& [last, expectedSize] : {std::pair{char(0x7F), size_t(0)}, std::pair{char(0), size_t(16)}}) {
        std::string block(15, 'a');
        block.push_back(last);
        std::string cipher;
        aes.EncryptCBC(key, iv, cipher, block);
        EXPECT_EQ(AESDecryptCBC(key, iv + cipher).size(), expectedSize);
    }
}

TEST(LeafPDFEncrypt, RC4MeetsPublishedVectors)
{
    EXPECT_EQ(ToHex(RC4Crypt("Key", "Plaintext")), "bbf316e8d940af0ad3");
    EXPECT_EQ(ToHex(RC4Crypt("Wiki", "pedia")), "1021bf0420");
    EXPECT_EQ(ToHex(RC4Crypt("Secret", "Attack at dawn")), "4543cb48deea40ac797757fb1333");

    // RFC 6229: keystream bytes 0-15 and 16-31 for a 40-bit and a 128-bit key.
    const std::string zeros(32, '\0');
    EXPECT_EQ(ToHex(RC4Crypt(FromHex("0102030405"), zeros)),
              "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919");
    EXPECT_EQ(ToHex(RC4Crypt(FromHex("0102030405060708090a0b0c0d0e0f10"), zeros).substr(0, 16)),
              "9ac7cc9a609d1ef7b2932899cde41b97");

    const std::string data = "round trip \x00\xff data";
    // RC4 XORs the data with a keystream fixed by the key, so applying it twice with the same key
    // restores the input.
    EXPECT_EQ(RC4Crypt("k", RC4Crypt("k", data)), data);
    // An empty key throws PDFError.
    EXPECT_THROW(RC4Crypt("", data), PDFError);
}

TEST(LeafPDFEncrypt, MD5MeetsRFC1321)
{
    const struct {
        const char* Text;
        const char* Digest;
    } vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901"
         "234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& v : vectors) {
        const std::string digest = MD5Digest(v.Text);
        EXPECT_EQ(digest.size(), 16u);
        EXPECT_EQ(MD5DigestToHex(digest), v.Digest) << v.Text;
        // MD5DigestToText hands back the raw 16-byte digest unchanged, so it equals the digest it
        // was given.
        EXPECT_EQ(MD5DigestToText(digest), digest);
    }
}

TEST(LeafPDFEncrypt, MD5OfStreamReadsFromTheStartInChunks)
{
    // 100000 bytes span many read chunks, and the byte pattern changes along the data, so a chunk
    // that is skipped or read twice changes the digest.
    std::string big(100000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i % 251);
    std::string oneShot(16, '\0');
    // Reference digest of the whole buffer, made in one OpenSSL call.
    EVP_Digest(big.data(), big.size(), reinterpret_cast<unsigned char*>(oneShot.data()), nullptr, EVP_md5(), nullptr);
    TMemoryStream stream(big);
    // Starting at 500 shows that MD5OfStream rewinds to the beginning; the second call starts
    // wherever the first left the stream and must give the same digest.
    stream.Seek(500, TSeekOrigin::soBeginning);
    EXPECT_EQ(MD5OfStream(stream), oneShot);
    EXPECT_EQ(MD5OfStream(stream), oneShot);
}
