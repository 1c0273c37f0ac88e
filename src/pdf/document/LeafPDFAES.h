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
    void SetKey(std::string_view Key);
    void EncryptBlock(const uint8_t* Input, uint8_t* Output);
    void DecryptBlock(const uint8_t* Input, uint8_t* Output);
    // CBC over the whole 16-byte blocks of Data; a trailing partial block is left out of Result.
    void EncryptCBC(std::string_view Key, std::string_view IV, std::string& Result, std::string_view Data);
    void DecryptCBC(std::string_view Key, std::string_view IV, std::string& Result, std::string_view Data);

private:
    // Sets the key, checks the vector and sizes Result for the whole blocks; returns their length.
    size_t StartCBC(std::string_view Key, std::string_view IV, std::string& Result, size_t DataSize);
    void AddRoundKey(int Round);
    void SubBytes();
    void InvSubBytes();
    void ShiftRows();
    void InvShiftRows();
    void MixColumns();
    void InvMixColumns();
    void ExpandKey();
    static uint32_t SubWord(uint32_t Word);
    static uint32_t RotWord(uint32_t Word);

    std::array<uint8_t, 16> key_{};
    std::array<uint32_t, 44> roundKeys_{};
    // Byte i of a block is row i mod 4, column i div 4.
    std::array<uint8_t, 16> state_{};
};

// A fresh random 16-byte vector followed by the CBC encryption of Plain and its padding.
std::string AESEncryptCBC(std::string_view Key, std::string_view Plain);
// Decrypts Data whose first 16 bytes are the vector and removes the padding.
std::string AESDecryptCBC(std::string_view Key, std::string_view Data);

} // namespace pw::pdf
