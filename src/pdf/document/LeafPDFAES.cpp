/*
 * Implements AES-128 block encryption and decryption, with CBC chaining and padded one-shot
 * helpers built on them. The S-box, its inverse and the GF(2^8) multiplication tables are computed
 * at compile time from XTime and Multiply. SetKey expands the 16-byte key into 44 round-key words,
 * and every block passes through the shared FState, so one object holds one key and works on one
 * block at a time. The CBC methods set the key themselves through StartCBC, and AESEncryptCBC and
 * AESDecryptCBC add a random vector and padding around them.
 */
#include "pdf/document/LeafPDFAES.h"

#include "pdf/document/PDFError.h"

#include <openssl/rand.h>

#include <algorithm>

namespace pw::pdf {

namespace {

// Multiplies by 2 in GF(2^8): shift left and, if the top bit fell off, reduce with 0x1B. For
// example, 0x80 becomes 0x100, which truncates to 0x00, and XOR with 0x1B gives 0x1B.
constexpr uint8_t XTime(uint8_t x)
{
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

// Shift-and-add multiplication: for each set bit of b, the current doubling of a is XORed in. For
// example, Multiply(a, 3) is a ^ XTime(a).
constexpr uint8_t Multiply(uint8_t a, uint8_t b)
{
    uint8_t product = 0;
    while (b) {
        if (b & 1)
            product ^= a;
        a = XTime(a);
        b >>= 1;
    }
    return product;
}

// n must be 1 to 7; at 0 the right shift by 8 would bring x back in and give x unchanged. Only 1
// to 4 are used here.
constexpr uint8_t RotateLeft(uint8_t x, int n)
{
    return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

// The tables of FIPS-197, computed at compile time from their definitions.
constexpr std::array<uint8_t, 256> MakeSBox()
{
    // Powers of the generator 3 give the multiplicative inverses: inverse(3^k) = 3^(255 - k).
    std::array<uint8_t, 256> power{};
    // logarithm[0] stays 0 and is never read, because 0 has no inverse and is special-cased below.
    std::array<uint8_t, 256> logarithm{};
    uint8_t p = 1;
    for (int k = 0; k < 255; ++k) {
        power[k] = p;
        logarithm[p] = static_cast<uint8_t>(k);
        // p ^ XTime(p) is p times 3, so the loop visits all 255 nonzero bytes once.
        p = static_cast<uint8_t>(p ^ XTime(p));
    }
    std::array<uint8_t, 256> box{};
    for (int x = 0; x < 256; ++x) {
        // For x = 1, the logarithm is 0 and (255 - 0) % 255 = 0, so the inverse is power[0] = 1.
        // Zero maps to 0, so box[0] is 0x63.
        const uint8_t inverse = x == 0 ? 0 : power[(255 - logarithm[x]) % 255];
        box[x] = static_cast<uint8_t>(inverse ^ RotateLeft(inverse, 1) ^ RotateLeft(inverse, 2) ^
                                      RotateLeft(inverse, 3) ^ RotateLeft(inverse, 4) ^ 0x63);
    }
    return box;
}

// Used by SubBytes and by SubWord during key expansion.
constexpr std::array<uint8_t, 256> S_BOX = MakeSBox();

constexpr std::array<uint8_t, 256> MakeInverseSBox()
{
    std::array<uint8_t, 256> box{};
    // S_BOX is a permutation, so each slot of the inverse is written exactly once.
    for (int x = 0; x < 256; ++x)
        box[S_BOX[x]] = static_cast<uint8_t>(x);
    return box;
}

constexpr std::array<uint8_t, 256> INV_S_BOX = MakeInverseSBox();

constexpr std::array<uint8_t, 256> MakeMultiplyTable(uint8_t factor)
{
    std::array<uint8_t, 256> table{};
    for (int x = 0; x < 256; ++x)
        table[x] = Multiply(static_cast<uint8_t>(x), factor);
    return table;
}

// Factors 2 and 3 serve MixColumns; 9, 11, 13 and 14 serve InvMixColumns.
constexpr std::array<uint8_t, 256> MUL_2 = MakeMultiplyTable(2);
constexpr std::array<uint8_t, 256> MUL_3 = MakeMultiplyTable(3);
constexpr std::array<uint8_t, 256> MUL_9 = MakeMultiplyTable(9);
constexpr std::array<uint8_t, 256> MUL_11 = MakeMultiplyTable(11);
constexpr std::array<uint8_t, 256> MUL_13 = MakeMultiplyTable(13);
constexpr std::array<uint8_t, 256> MUL_14 = MakeMultiplyTable(14);

// Each constant is the previous one doubled in GF(2^8), in the top byte of the word, so 0x80 is
// followed by 0x1B.
constexpr std::array<uint32_t, 10> ROUND_CONSTANTS = {0x01000000, 0x02000000, 0x04000000, 0x08000000, 0x10000000,
                                                      0x20000000, 0x40000000, 0x80000000, 0x1B000000, 0x36000000};

// Views characters as unsigned bytes; callers read only as many bytes as they have checked the
// view holds.
const uint8_t* BytesOf(std::string_view text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

void CheckKey(std::string_view key)
{
    if (key.size() != 16)
        throw PDFError("AES-128 needs a key of 16 bytes");
}

} // namespace

// The key is checked before anything changes, so a wrong length leaves the old round keys in
// place.
void TLeafPDFAES128::SetKey(std::string_view key)
{
    CheckKey(key);
    std::copy_n(BytesOf(key), 16, FKey.begin());
    ExpandKey();
}

uint32_t TLeafPDFAES128::SubWord(uint32_t word)
{
    return (static_cast<uint32_t>(S_BOX[word >> 24]) << 24) |
           (static_cast<uint32_t>(S_BOX[(word >> 16) & 0xFF]) << 16) |
           (static_cast<uint32_t>(S_BOX[(word >> 8) & 0xFF]) << 8) | S_BOX[word & 0xFF];
}

uint32_t TLeafPDFAES128::RotWord(uint32_t word)
{
    return (word << 8) | (word >> 24);
}

void TLeafPDFAES128::ExpandKey()
{
    for (int i = 0; i < 4; ++i) {
        // The first four words are the key itself, read big-endian, four bytes per word.
        FRoundKeys[i] = (static_cast<uint32_t>(FKey[4 * i]) << 24) | (static_cast<uint32_t>(FKey[4 * i + 1]) << 16) |
                        (static_cast<uint32_t>(FKey[4 * i + 2]) << 8) | FKey[4 * i + 3];
    }
    for (int i = 4; i < 44; ++i) {
        uint32_t temp = FRoundKeys[i - 1];
        // Every fourth word is rotated, substituted and XORed with a round constant: i = 4 uses
        // 0x01000000, and i = 40 uses 0x36000000.
        if (i % 4 == 0)
            temp = SubWord(RotWord(temp)) ^ ROUND_CONSTANTS[i / 4 - 1];
        FRoundKeys[i] = FRoundKeys[i - 4] ^ temp;
    }
}

void TLeafPDFAES128::AddRoundKey(int round)
{
    for (int column = 0; column < 4; ++column) {
        // The word's high byte goes to row 0 of the column, which matches FState's layout of row i
        // mod 4, column i div 4.
        const uint32_t word = FRoundKeys[round * 4 + column];
        FState[column * 4] ^= static_cast<uint8_t>(word >> 24);
        FState[column * 4 + 1] ^= static_cast<uint8_t>(word >> 16);
        FState[column * 4 + 2] ^= static_cast<uint8_t>(word >> 8);
        FState[column * 4 + 3] ^= static_cast<uint8_t>(word);
    }
}

void TLeafPDFAES128::SubBytes()
{
    for (uint8_t& b : FState)
        b = S_BOX[b];
}

void TLeafPDFAES128::InvSubBytes()
{
    for (uint8_t& b : FState)
        b = INV_S_BOX[b];
}

void TLeafPDFAES128::ShiftRows()
{
    // The copy is needed because writing in place would overwrite bytes that later columns still
    // read.
    const std::array<uint8_t, 16> old = FState;
    for (int row = 1; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            FState[column * 4 + row] = old[((column + row) % 4) * 4 + row];
    }
}

void TLeafPDFAES128::InvShiftRows()
{
    const std::array<uint8_t, 16> old = FState;
    for (int row = 1; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            FState[((column + row) % 4) * 4 + row] = old[column * 4 + row];
    }
}

void TLeafPDFAES128::MixColumns()
{
    for (int column = 0; column < 4; ++column) {
        uint8_t* c = &FState[column * 4];
        // The column is copied out first because each new byte depends on all four old ones.
        const uint8_t a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3];
        c[0] = MUL_2[a0] ^ MUL_3[a1] ^ a2 ^ a3;
        c[1] = a0 ^ MUL_2[a1] ^ MUL_3[a2] ^ a3;
        c[2] = a0 ^ a1 ^ MUL_2[a2] ^ MUL_3[a3];
        c[3] = MUL_3[a0] ^ a1 ^ a2 ^ MUL_2[a3];
    }
}

void TLeafPDFAES128::InvMixColumns()
{
    for (int column = 0; column < 4; ++column) {
        uint8_t* c = &FState[column * 4];
        const uint8_t a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3];
        c[0] = MUL_14[a0] ^ MUL_11[a1] ^ MUL_13[a2] ^ MUL_9[a3];
        c[1] = MUL_9[a0] ^ MUL_14[a1] ^ MUL_11[a2] ^ MUL_13[a3];
        c[2] = MUL_13[a0] ^ MUL_9[a1] ^ MUL_14[a2] ^ MUL_11[a3];
        c[3] = MUL_11[a0] ^ MUL_13[a1] ^ MUL_9[a2] ^ MUL_14[a3];
    }
}

void TLeafPDFAES128::EncryptBlock(const uint8_t* input, uint8_t* output)
{
    // The whole input is copied into FState before output is written, so input and output may be
    // the same buffer.
    std::copy_n(input, 16, FState.begin());
    AddRoundKey(0);
    for (int round = 1; round < 10; ++round) {
        SubBytes();
        ShiftRows();
        MixColumns();
        AddRoundKey(round);
    }
    // The final round leaves out MixColumns.
    SubBytes();
    ShiftRows();
    AddRoundKey(10);
    std::copy_n(FState.begin(), 16, output);
}

void TLeafPDFAES128::DecryptBlock(const uint8_t* input, uint8_t* output)
{
    std::copy_n(input, 16, FState.begin());
    // The round keys are applied in reverse, and in each round AddRoundKey comes before
    // InvMixColumns, mirroring the encryption steps.
    AddRoundKey(10);
    for (int round = 9; round > 0; --round) {
        InvShiftRows();
        InvSubBytes();
        AddRoundKey(round);
        InvMixColumns();
    }
    InvShiftRows();
    InvSubBytes();
    AddRoundKey(0);
    std::copy_n(FState.begin(), 16, output);
}

size_t TLeafPDFAES128::StartCBC(std::string_view key, std::string_view iv, std::string& result, size_t dataSize)
{
    // The key is checked before the vector, so a bad key throws first.
    SetKey(key);
    if (iv.size() != 16)
        throw PDFError("AES needs an initialisation vector of 16 bytes");
    // Rounds down to whole blocks: a dataSize of 37 gives 32.
    const size_t length = dataSize - dataSize % 16;
    result.assign(length, '\0');
    return length;
}

void TLeafPDFAES128::EncryptCBC(std::string_view key, std::string_view iv, std::string& result, std::string_view data)
{
    const size_t length = StartCBC(key, iv, result, data.size());
    std::array<uint8_t, 16> chain{};
    std::copy_n(BytesOf(iv), 16, chain.begin());
    auto* out = reinterpret_cast<uint8_t*>(result.data());
    for (size_t at = 0; at < length; at += 16) {
        std::array<uint8_t, 16> block{};
        for (int i = 0; i < 16; ++i)
            block[i] = static_cast<uint8_t>(BytesOf(data)[at + i] ^ chain[i]);
        EncryptBlock(block.data(), out + at);
        std::copy_n(out + at, 16, chain.begin());
    }
}

void TLeafPDFAES128::DecryptCBC(std::string_view key, std::string_view iv, std::string& result, std::string_view data)
{
    const size_t length = StartCBC(key, iv, result, data.size());
    const uint8_t* chain = BytesOf(iv);
    auto* out = reinterpret_cast<uint8_t*>(result.data());
    for (size_t at = 0; at < length; at += 16) {
        const uint8_t* cipher = BytesOf(data) + at;
        DecryptBlock(cipher, out + at);
        for (int i = 0; i < 16; ++i)
            out[at + i] ^= chain[i];
        // chain points into data, not into result, so the previous ciphertext block is still
        // intact when the next block XORs with it.
        chain = cipher;
    }
}

std::string AESEncryptCBC(std::string_view key, std::string_view plain)
{
    CheckKey(key);
    // A predictable vector would weaken CBC, so it comes from the system's generator.
    std::string iv(16, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), 16) != 1)
        throw PDFError("No random bytes for the AES initialisation vector");
    // The padding is always 1 to 16 bytes, each holding the count. A 5-byte plain gets 11 bytes of
    // 0x0B, and a 16-byte plain gets a full block of 0x10, so no block is ever dropped.
    const size_t padding = 16 - plain.size() % 16;
    std::string padded(plain);
    padded.append(padding, static_cast<char>(padding));
    std::string cipher;
    TLeafPDFAES128 aes;
    aes.EncryptCBC(key, iv, cipher, padded);
    // The output is 16 bytes of vector, then the same number of bytes as padded.
    return iv + cipher;
}

std::string AESDecryptCBC(std::string_view key, std::string_view data)
{
    // Only an empty key is rejected here; any other wrong length throws from SetKey inside
    // DecryptCBC.
    if (key.empty())
        throw PDFError("AES Decryption with empty key");
    // Data of 16 bytes or fewer holds at most the vector and no block, so the result is empty.
    if (data.size() <= 16)
        return {};
    // Only whole blocks are decrypted; a partial block at the end is dropped.
    std::string plain;
    TLeafPDFAES128 aes;
    aes.DecryptCBC(key, data.substr(0, 16), plain, data.substr(16));
    // Data of 17 to 31 bytes leaves no whole block.
    if (plain.empty())
        return plain;
    const auto padding = static_cast<unsigned char>(plain.back());
    // The last byte gives the number of bytes to drop. If it exceeds the length, all bytes are
    // dropped, and a value of 0 drops none.
    plain.resize(padding > plain.size() ? 0 : plain.size() - padding);
    return plain;
}

} // namespace pw::pdf
