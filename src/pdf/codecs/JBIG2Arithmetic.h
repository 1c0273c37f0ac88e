#pragma once

// The MQ arithmetic decoder of JBIG2 (ISO/IEC 14492 Annex E) and the integer
// decoding procedures built on it (Annex A).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pw::pdf {

// One byte of state per context: the probability index (low 7 bits) and the
// more probable symbol (top bit).
using TJBIG2Contexts = std::vector<uint8_t>;

class TArithmeticDecoder {
public:
    // INITDEC on data; bytes beyond its end read as a marker.
    explicit TArithmeticDecoder(std::span<const uint8_t> data);
    int DecodeBit(uint8_t& context);
    // Bytes read so far, counting from the start of data.
    size_t Position() const { return FPos; }
    // Decisions decoded so far: the work this decoder has done.
    uint64_t Decisions() const { return FDecisions; }
    // True once far more 1 bits were fed past the data's end (or its marker)
    // than the last decisions of a coded segment can need.
    bool Exhausted() const { return FOnesFed > FeedsAtEnd; }

private:
    void ByteIn();
    uint8_t ByteAt(size_t pos) const { return pos < FData.size() ? FData[pos] : 0xFF; }

    static constexpr uint32_t FeedsAtEnd = 32;

    std::span<const uint8_t> FData;
    size_t FPos = 0;
    uint64_t FDecisions = 0;
    uint32_t FOnesFed = 0;
    uint32_t FC = 0;
    uint32_t FA = 0;
    int FCT = 0;
};

// Integer decoding with 512 contexts (IADH, IADW, IAEX, ...).
class TIntegerDecoder {
public:
    TIntegerDecoder() : FContexts(512, 0) {}
    void Reset() { std::fill(FContexts.begin(), FContexts.end(), 0); }
    // Nothing for the out-of-band value.
    std::optional<int32_t> Decode(TArithmeticDecoder& decoder);

private:
    TJBIG2Contexts FContexts;
};

// Symbol ID decoding with 2^(code length + 1) contexts.
class TIAIDDecoder {
public:
    explicit TIAIDDecoder(int codeLength = 0) { Reset(codeLength); }
    void Reset(int codeLength);
    uint32_t Decode(TArithmeticDecoder& decoder);
    int CodeLength() const { return FCodeLength; }

private:
    int FCodeLength = 0;
    TJBIG2Contexts FContexts;
};

} // namespace pw::pdf
