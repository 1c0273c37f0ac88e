#pragma once

// AES-128 in CBC mode with the initialisation vector carried in front of the data.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pw::pdf {

// One AES-128 cipher with a 16-byte key.
class TLeafPDFAES128 {
public:
    // Key must be 16 bytes long.
    void SetKey(std::string_view key);
    void EncryptBlock(const uint8_t* input, uint8_t* output);
    void DecryptBlock(const uint8_t* input, uint8_t* output);
    // CBC over the whole 16-byte blocks of Data; a trailing partial block is left out of Result.
    void EncryptCBC(std::string_view key, std::string_view iv, std::string& result, std::string_view data);
    void DecryptCBC(std::string_view key, std::string_view iv, std::string& result, std::string_view data);

private:
    // Sets the key, checks the vector and sizes Result for the whole blocks; returns their length.
    size_t StartCBC(std::string_view key, std::string_view iv, std::string& result, size_t dataSize);
    void AddRoundKey(int round);
    void SubBytes();
    void InvSubBytes();
    void ShiftRows();
    void InvShiftRows();
    void MixColumns();
    void InvMixColumns();
    void ExpandKey();
    static uint32_t SubWord(uint32_t word);
    static uint32_t RotWord(uint32_t word);

    std::array<uint8_t, 16> FKey{};
    std::array<uint32_t, 44> FRoundKeys{};
    // Byte i of a block is row i mod 4, column i div 4.
    std::array<uint8_t, 16> FState{};
};

// A fresh random 16-byte vector followed by the CBC encryption of Plain and its padding.
std::string AESEncryptCBC(std::string_view key, std::string_view plain);
// Decrypts Data whose first 16 bytes are the vector and removes the padding.
std::string AESDecryptCBC(std::string_view key, std::string_view data);

} // namespace pw::pdf
