#include "pdf/document/PDFFilterStream.h"

#include "pdf/document/PDFFileMap.h"

#include "pdf/document/PDFObjects.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

namespace pw::pdf {

namespace {

constexpr std::size_t Piece = std::size_t(64) << 10;

// Bytes held elsewhere, or owned.
class TViewSource final : public TPDFByteSource {
public:
    explicit TViewSource(std::string_view data) : FData(data) {}
    explicit TViewSource(std::string owned) : FOwned(std::move(owned)), FData(FOwned) {}
    std::size_t Read(uint8_t* out, std::size_t count) override
    {
        const std::size_t n = std::min(count, FData.size() - FAt);
        if (n == 0)
            return 0;
        std::memcpy(out, FData.data() + FAt, n);
        FAt += n;
        return n;
    }

private:
    std::string FOwned;
    std::string_view FData;
    std::size_t FAt = 0;
};

// Bits of the data from a bit position on, least significant first, as
// deflate packs them.
class TBitReader {
public:
    TBitReader(std::string_view data, uint64_t bit) : FData(data), FBit(bit) {}
    // False where the data ends first.
    bool Get(int count, uint32_t& value)
    {
        value = 0;
        for (int i = 0; i < count; ++i, ++FBit) {
            if ((FBit >> 3) >= FData.size())
                return false;
            value |= uint32_t((uint8_t(FData[FBit >> 3]) >> (FBit & 7)) & 1) << i;
        }
        return true;
    }
    void ToByte() { FBit = (FBit + 7) & ~uint64_t(7); }

private:
    std::string_view FData;
    uint64_t FBit;
};

// A canonical Huffman code: the number of codes of each length, and the
// symbols in code order.
struct THuffman {
    uint16_t Counts[16] = {};
    uint16_t Symbols[320] = {};

    // True for a complete code: every bit string starts a code. zlib refuses
    // over-subscribed codes and every incomplete one but a code of one symbol.
    bool Build(const uint8_t* lengths, int n)
    {
        std::fill(std::begin(Counts), std::end(Counts), uint16_t(0));
        for (int i = 0; i < n; ++i)
            ++Counts[lengths[i]];
        uint16_t offsets[16] = {};
        int left = 1;
        for (int length = 1; length < 16; ++length) {
            left = left * 2 - Counts[length];
            if (left < 0)
                return false;
            offsets[length] = uint16_t(length > 1 ? offsets[length - 1] + Counts[length - 1] : 0);
        }
        for (int i = 0; i < n; ++i)
            if (lengths[i] != 0)
                Symbols[offsets[lengths[i]]++] = uint16_t(i);
        return left == 0;
    }

    // The next symbol; -1 where the data ends.
    int Decode(TBitReader& bits) const
    {
        int code = 0, first = 0, index = 0;
        for (int length = 1; length < 16; ++length) {
            uint32_t bit = 0;
            if (!bits.Get(1, bit))
                return -1;
            code |= int(bit);
            if (code - first < Counts[length])
                return Symbols[index + code - first];
            index += Counts[length];
            first = (first + Counts[length]) << 1;
            code <<= 1;
        }
        return -1;
    }
};

// Whether zlib takes the header of the deflate block at a bit position as
// it is (a stored block's lengths, the codes of a dynamic one), and whether
// the block is the last. Within a block taken so, zlib and ISA-L inflate the
// same bytes; ISA-L takes some headers that zlib refuses (incomplete codes,
// too many symbols), and would keep bytes that zlib does not. Codes that zlib
// takes but that are incomplete are not taken here: such blocks go to zlib.
bool ZlibTakesBlock(std::string_view data, uint64_t bit, bool& last)
{
    TBitReader in(data, bit);
    uint32_t final = 0, type = 0;
    if (!in.Get(1, final) || !in.Get(2, type))
        return false;
    last = final != 0;
    if (type == 1)
        return true;
    if (type == 0) {
        in.ToByte();
        uint32_t length = 0, complement = 0;
        return in.Get(16, length) && in.Get(16, complement) && (length ^ 0xFFFF) == complement;
    }
    if (type != 2)
        return false;
    uint32_t literals = 0, distances = 0, lengthCodes = 0;
    if (!in.Get(5, literals) || !in.Get(5, distances) || !in.Get(4, lengthCodes))
        return false;
    literals += 257;
    distances += 1;
    lengthCodes += 4;
    if (literals > 286 || distances > 30)
        return false;
    static constexpr uint8_t Order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t codeLengths[19] = {};
    for (uint32_t i = 0; i < lengthCodes; ++i) {
        uint32_t length = 0;
        if (!in.Get(3, length))
            return false;
        codeLengths[Order[i]] = uint8_t(length);
    }
    THuffman lengthCode;
    if (!lengthCode.Build(codeLengths, 19))
        return false;
    uint8_t lengths[286 + 30] = {};
    const uint32_t total = literals + distances;
    for (uint32_t n = 0; n < total;) {
        const int symbol = lengthCode.Decode(in);
        if (symbol < 0)
            return false;
        if (symbol < 16) {
            lengths[n++] = uint8_t(symbol);
            continue;
        }
        uint32_t extra = 0, repeat = 0;
        uint8_t value = 0;
        if (symbol == 16) {
            if (n == 0 || !in.Get(2, extra))
                return false;
            value = lengths[n - 1];
            repeat = 3 + extra;
        } else if (symbol == 17) {
            if (!in.Get(3, extra))
                return false;
            repeat = 3 + extra;
        } else {
            if (!in.Get(7, extra))
                return false;
            repeat = 11 + extra;
        }
        if (n + repeat > total)
            return false;
        std::fill_n(lengths + n, repeat, value);
        n += repeat;
    }
    THuffman code;
    return lengths[256] != 0 && code.Build(lengths, int(literals)) && code.Build(lengths + literals, int(distances));
}

// The zlib header as zlib reads it: deflate, a window of at most 32K, the
// check, and no preset dictionary.
bool ZlibTakesHeader(std::string_view data)
{
    if (data.size() < 2)
        return false;
    const unsigned method = uint8_t(data[0]), flags = uint8_t(data[1]);
    return (method * 256 + flags) % 31 == 0 && (method & 15) == 8 && (method >> 4) <= 7 && (flags & 0x20) == 0;
}

// A zlib stream (RFC 1950) inflated as it is read, with the bytes and the
// warnings of DecompressText. ISA-L inflates it a block at a time, each
// block once zlib's rules take its header; whatever else comes (damage, a
// failed check, data cut short, a header left to zlib, output at the limit
// that may not end there) is inflated again by zlib from the start, past the
// bytes already given, and zlib says what happened.
class TInflateSource final : public TPDFByteSource {
public:
    TInflateSource(TPDFContext& context, std::string_view input, std::size_t limit, int64_t objectNumber, bool mapped)
        : FContext(&context), FInput(input), FLimit(limit), FObjectNumber(objectNumber), FMapped(mapped)
    {
        if (FInput.empty() || FLimit == 0 || !ZlibTakesHeader(FInput))
            ToZlib(nullptr, 0);
    }

    std::size_t Read(uint8_t* out, std::size_t count) override
    {
        std::size_t done = 0;
        while (done < count && !Ended()) {
            if (FZlib) {
                done += FZlib->Read(out + done, count - done);
            } else if (FProduced == FLimit) {
                EndAtLimit();
            } else {
                const std::size_t want = std::min({count - done, FLimit - FProduced, std::size_t(1) << 30});
                done += Inflate(out + done, want);
            }
        }
        return done;
    }

    void Finish() override
    {
        std::vector<uint8_t> scratch;
        while (!Ended()) {
            scratch.resize(Piece);
            Read(scratch.data(), Piece);
        }
    }

private:
    enum class TStep : uint8_t { Inflated, BlockDone, Failed };

    bool Ended() const { return FZlib ? FZlib->Ended() : FEnded; }

    // ISA-L's output of one piece; a piece in which ISA-L fails keeps
    // nothing, since ISA-L may have written bytes past the fault.
    std::size_t Inflate(uint8_t* out, std::size_t want)
    {
        if (!FInBlock) {
            if (FLastDone) {
                if (!ChecksumMatches())
                    return ToZlib(out, want);
                FEnded = true;
                return 0;
            }
            if (!StartBlock())
                return ToZlib(out, want);
        }
        TStep step = TStep::Failed;
        const std::size_t produced = Step(out, want, step);
        if (step == TStep::Failed)
            return ToZlib(out, want);
        FProduced += produced;
        FAdler = isal_adler32(FAdler, out, produced);
        Remember(out, produced);
        if (step == TStep::BlockDone)
            EndBlock();
        return produced;
    }

    // One call of ISA-L within the block. Failed: an error, or the data ends
    // inside the block.
    std::size_t Step(uint8_t* out, std::size_t want, TStep& step)
    {
        inflate_state& state = *FState;
        state.next_out = out;
        state.avail_out = uint32_t(want);
        for (;;) {
            if (state.avail_in == 0) {
                const std::size_t at = std::size_t(reinterpret_cast<const char*>(state.next_in) - FInput.data());
                state.avail_in = uint32_t(std::min<std::size_t>(FInput.size() - at, std::size_t(1) << 30));
            }
            const uint32_t inBefore = state.avail_in;
            const int rc = isal_inflate(&state);
            const std::size_t produced = want - state.avail_out;
            LetGoOfInflated(reinterpret_cast<const char*>(state.next_in));
            if (rc != ISAL_DECOMP_OK) {
                step = TStep::Failed;
            } else if (state.block_state == ISAL_BLOCK_FINISH) {
                step = TStep::BlockDone;
            } else if (state.avail_out > 0 && (state.avail_in == 0 || state.avail_in == inBefore)) {
                // Room left and the input used up: go on where more is fed, else the data ends here.
                const bool more =
                    state.avail_in == 0 && reinterpret_cast<const char*>(state.next_in) < FInput.data() + FInput.size();
                if (more && produced == 0)
                    continue;
                step = more ? TStep::Inflated : TStep::Failed;
            } else {
                step = TStep::Inflated;
            }
            return produced;
        }
    }

    // ISA-L from the block's first bit, with the output so far as its
    // history, told that the block is the last so that it stops at its end.
    bool StartBlock()
    {
        bool last = false;
        // Many small blocks cost more to start one by one than zlib takes for them.
        if ((FBlocks >= 32 && FProduced / FBlocks < SmallBlock) || !ZlibTakesBlock(FInput, FBit, last))
            return false;
        ++FBlocks;
        if (!FState) {
            FState = std::make_unique<inflate_state>();
            FWindow = std::make_unique<uint8_t[]>(WindowRoom);
        }
        inflate_state& state = *FState;
        isal_inflate_init(&state);
        state.crc_flag = ISAL_DEFLATE;
        const std::size_t history = std::min(FWindowUsed, HistorySize);
        if (history > 0 &&
            isal_inflate_set_dict(&state, FWindow.get() + FWindowUsed - history, uint32_t(history)) != COMP_OK)
            return false;
        const std::size_t byte = std::size_t(FBit >> 3);
        const int shift = int(FBit & 7);
        state.read_in = (uint8_t(FInput[byte]) >> shift) | 1u;
        state.read_in_length = 8 - shift;
        state.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(FInput.data() + byte + 1));
        state.avail_in = 0;
        FLast = last;
        FInBlock = true;
        return true;
    }

    void EndBlock()
    {
        const inflate_state& state = *FState;
        FBit =
            uint64_t(reinterpret_cast<const char*>(state.next_in) - FInput.data()) * 8 - uint64_t(state.read_in_length);
        FInBlock = false;
        FLastDone = FLast;
    }

    // The Adler-32 check after the last block, on the next byte boundary.
    bool ChecksumMatches() const
    {
        const std::size_t at = std::size_t((FBit + 7) >> 3);
        if (at > FInput.size() || FInput.size() - at < 4)
            return false;
        uint32_t stored = 0;
        for (int i = 0; i < 4; ++i)
            stored = stored << 8 | uint8_t(FInput[at + i]);
        return stored == FAdler;
    }

    // The last 32K of output, for the blocks after this one.
    void Remember(const uint8_t* bytes, std::size_t count)
    {
        if (count >= HistorySize) {
            std::memcpy(FWindow.get(), bytes + count - HistorySize, HistorySize);
            FWindowUsed = HistorySize;
            return;
        }
        if (FWindowUsed + count > WindowRoom) {
            const std::size_t keep = std::min(FWindowUsed, HistorySize);
            std::memmove(FWindow.get(), FWindow.get() + FWindowUsed - keep, keep);
            FWindowUsed = keep;
        }
        std::memcpy(FWindow.get() + FWindowUsed, bytes, count);
        FWindowUsed += count;
    }

    // The output has reached the limit: zlib warns unless the data ends
    // right there, cleanly.
    void EndAtLimit()
    {
        uint8_t byte = 0;
        for (;;) {
            if (!FInBlock) {
                if (FLastDone) {
                    if (!ChecksumMatches())
                        break;
                    FEnded = true;
                    return;
                }
                if (!StartBlock())
                    break;
            }
            TStep step = TStep::Failed;
            const std::size_t more = Step(&byte, 1, step);
            if (step == TStep::Failed)
                break;
            if (more > 0) {
                FContext->Warn(TPDFZlibInflater::CutAtLimit(FLimit), FObjectNumber);
                FEnded = true;
                return;
            }
            if (step != TStep::BlockDone)
                break;
            EndBlock();
        }
        ToZlib(nullptr, 0);
    }

    // zlib from the start, past the bytes already given, then on in their place.
    std::size_t ToZlib(uint8_t* out, std::size_t want)
    {
        FZlib = std::make_unique<TPDFZlibInflater>(*FContext, FInput, FLimit, FObjectNumber);
        std::vector<uint8_t> scratch(std::min(FProduced, Piece));
        for (std::size_t skip = FProduced; skip > 0 && !FZlib->Ended();)
            skip -= FZlib->Read(scratch.data(), std::min(skip, Piece));
        return want > 0 ? FZlib->Read(out, want) : 0;
    }

    // The file's pages that the inflater has passed leave memory as it goes,
    // so that a large picture's data is not all held while it is drawn.
    void LetGoOfInflated(const char* read)
    {
        if (!FMapped || std::size_t(read - FInput.data()) < FLetGo + LetGoStep)
            return;
        TPDFFileMap::LetGo(FInput.data() + FLetGo, read);
        FLetGo = std::size_t(read - FInput.data());
    }

    static constexpr std::size_t HistorySize = std::size_t(32) << 10;
    static constexpr std::size_t WindowRoom = 2 * HistorySize;
    static constexpr std::size_t SmallBlock = 4096;
    static constexpr std::size_t LetGoStep = std::size_t(1) << 20;

    TPDFContext* FContext;
    std::string_view FInput;
    std::size_t FLimit;
    int64_t FObjectNumber;
    bool FMapped;
    std::unique_ptr<inflate_state> FState;
    std::unique_ptr<TPDFZlibInflater> FZlib;
    // The last output, HistorySize bytes of it at most in use.
    std::unique_ptr<uint8_t[]> FWindow;
    std::size_t FWindowUsed = 0;
    // Where the next block starts: after the two bytes of the zlib header.
    uint64_t FBit = 16;
    std::size_t FBlocks = 0;
    std::size_t FProduced = 0;
    uint32_t FAdler = 1;
    // Where the input's pages have been let go up to.
    std::size_t FLetGo = 0;
    bool FInBlock = false;
    bool FLast = false;
    bool FLastDone = false;
    bool FEnded = false;
};

// Runs up to the end-of-data byte 128 or the end of the data, as DecodeRunLength.
class TRunLengthSource final : public TPDFByteSource {
public:
    TRunLengthSource(std::string_view input, std::size_t limit) : FInput(input), FLimit(limit) {}
    std::size_t Read(uint8_t* out, std::size_t count) override
    {
        std::size_t done = 0;
        while (done < count && FProduced < FLimit && !FEnded) {
            const std::size_t room = std::min(count - done, FLimit - FProduced);
            if (FLiteral > 0) {
                const std::size_t n = std::min({FLiteral, room, FInput.size() - FAt});
                if (n > 0)
                    std::memcpy(out + done, FInput.data() + FAt, n);
                FAt += n;
                FLiteral -= n;
                done += n;
                FProduced += n;
                if (FLiteral > 0 && FAt >= FInput.size())
                    FEnded = true;
                continue;
            }
            if (FRepeat > 0) {
                const std::size_t n = std::min(FRepeat, room);
                std::memset(out + done, FByte, n);
                FRepeat -= n;
                done += n;
                FProduced += n;
                continue;
            }
            if (FAt >= FInput.size()) {
                FEnded = true;
                break;
            }
            const unsigned length = uint8_t(FInput[FAt++]);
            if (length < 128) {
                FLiteral = length + 1u;
            } else if (length > 128 && FAt < FInput.size()) {
                FByte = uint8_t(FInput[FAt++]);
                FRepeat = 257u - length;
            } else {
                FEnded = true;
            }
        }
        return done;
    }

private:
    std::string_view FInput;
    std::size_t FLimit;
    std::size_t FAt = 0;
    std::size_t FProduced = 0;
    std::size_t FLiteral = 0;
    std::size_t FRepeat = 0;
    uint8_t FByte = 0;
    bool FEnded = false;
};

// LZW decoded a piece at a time.
class TLZWSource final : public TPDFByteSource {
public:
    TLZWSource(TPDFContext& context, std::string_view input, std::size_t limit, bool earlyChange) : FDecoder(context)
    {
        FDecoder.Limit = std::min(FDecoder.Limit, limit);
        FDecoder.EarlyChange = earlyChange;
        FDecoder.Start(input);
    }
    std::size_t Read(uint8_t* out, std::size_t count) override
    {
        std::size_t done = 0;
        while (done < count) {
            if (FAt == FDecoder.Output().size()) {
                FDecoder.Consume(FAt);
                FAt = 0;
                FDecoder.Pump(Piece);
                if (FDecoder.Output().empty())
                    break;
            }
            const std::size_t n = std::min(count - done, FDecoder.Output().size() - FAt);
            std::memcpy(out + done, FDecoder.Output().data() + FAt, n);
            FAt += n;
            done += n;
        }
        return done;
    }

private:
    TPDFLZWDecompressor FDecoder;
    std::size_t FAt = 0;
};

// A TIFF (2) or PNG (10 and above) predictor undone a row at a time, as
// UndoPredictor undoes it: a trailing incomplete row is dropped (after
// Flate) or undone as far as it goes (after LZW).
class TPredictorSource final : public TPDFByteSource {
public:
    TPredictorSource(std::unique_ptr<TPDFByteSource> upstream, const TPDFFlateParms& parms, std::size_t limit,
                     TPDFPartialRow partialRow)
        : FUpstream(std::move(upstream)), FKeepPartial(partialRow == TPDFPartialRow::Keep), FPNG(parms.Predictor >= 10),
          FBytesPerPixel(PredictorBytesPerPixel(parms.Predictor, parms.Colors, parms.BitsPerComponent)),
          FType(parms.Predictor == 2 ? 1 : 0)
    {
        uint64_t bits = 0;
        // A row longer than the limit never comes whole: all the data is one part row.
        const bool tooLong = __builtin_mul_overflow(uint64_t(parms.Colors) * uint64_t(parms.BitsPerComponent),
                                                    uint64_t(parms.Columns), &bits) ||
                             (bits + 7) / 8 > limit;
        FRowBytes = tooLong ? limit : std::size_t((bits + 7) / 8);
        FLength = FRowBytes;
        FEnded = FRowBytes == 0 || (tooLong && !FKeepPartial);
    }
    std::size_t Read(uint8_t* out, std::size_t count) override
    {
        std::size_t done = 0;
        while (done < count) {
            if (FServed == FLength || !FHaveRow) {
                if (FEnded || !NextRow())
                    break;
            }
            const std::size_t n = std::min(count - done, FLength - FServed);
            std::memcpy(out + done, Row() + FServed, n);
            FServed += n;
            done += n;
        }
        return done;
    }
    void Finish() override { FUpstream->Finish(); }

private:
    uint8_t* Row() { return FRows[FCurrent].data() + (FPNG ? 1 : 0); }

    bool NextRow()
    {
        const std::size_t whole = FRowBytes + (FPNG ? 1 : 0);
        std::vector<uint8_t>& raw = FRows[1 - FCurrent];
        // The row's room grows with the data that comes, not with what the parameters claim.
        std::size_t got = 0;
        while (got < whole) {
            const std::size_t want = std::min(whole - got, Piece);
            if (raw.size() < got + want)
                raw.resize(got + want);
            const std::size_t n = FUpstream->Read(raw.data() + got, want);
            got += n;
            if (n < want)
                break;
        }
        FLength = FRowBytes;
        if (got < whole) {
            FEnded = true;
            // A PNG row of its type byte alone holds no data.
            if (!FKeepPartial || got <= (FPNG ? 1u : 0u))
                return false;
            FLength = got - (FPNG ? 1 : 0);
        }
        const uint8_t* prior = FHaveRow ? Row() : nullptr;
        FCurrent = 1 - FCurrent;
        UndoPredictorRow(Row(), prior, FLength, FBytesPerPixel, FPNG ? raw[0] : FType);
        FHaveRow = true;
        FServed = 0;
        return true;
    }

    std::unique_ptr<TPDFByteSource> FUpstream;
    bool FKeepPartial;
    bool FPNG;
    std::size_t FBytesPerPixel;
    int FType;
    std::size_t FRowBytes = 0;
    // The bytes of the row being served: fewer in a part row.
    std::size_t FLength = 0;
    std::vector<uint8_t> FRows[2];
    int FCurrent = 0;
    bool FHaveRow = false;
    std::size_t FServed = 0;
    bool FEnded = false;
};

// The data that the stages in front of the last one decoded, held while the
// last one reads it.
class THeldSource final : public TPDFByteSource {
public:
    THeldSource(std::unique_ptr<std::string> data, std::unique_ptr<TPDFByteSource> source)
        : FData(std::move(data)), FSource(std::move(source))
    {
    }
    std::size_t Read(uint8_t* out, std::size_t count) override { return FSource->Read(out, count); }
    void Finish() override { FSource->Finish(); }

private:
    std::unique_ptr<std::string> FData;
    std::unique_ptr<TPDFByteSource> FSource;
};

TPDFFlateParms FlateParmsOf(const TPDFDictionary* parms)
{
    TPDFFlateParms result;
    if (!parms)
        return result;
    result.Predictor = parms->GetInteger("Predictor", 1);
    result.Colors = parms->GetInteger("Colors", 1);
    result.BitsPerComponent = parms->GetInteger("BitsPerComponent", 8);
    result.Columns = parms->GetInteger("Columns", 1);
    return result;
}

} // namespace

namespace {

// The last step over its input, which the source may let go of as it reads
// when it is the file's own (mapped).
std::unique_ptr<TPDFByteSource> OpenLastStep(TPDFContext& context, std::string_view input, const TPDFFilterStep& last,
                                             std::size_t limit, int64_t objectNumber, bool mapped)
{
    if (last.Filter == TPDFFilter::RunLength)
        return std::make_unique<TRunLengthSource>(input, limit);
    const TPDFFlateParms parms = FlateParmsOf(last.Parms);
    const bool predicted = parms.Predictor >= 2 && parms.Columns > 0 && parms.Colors > 0 && parms.BitsPerComponent > 0;
    if (last.Filter == TPDFFilter::LZW) {
        const bool earlyChange = !last.Parms || last.Parms->GetInteger("EarlyChange", 1) == 1;
        auto decoded = std::make_unique<TLZWSource>(context, input, limit, earlyChange);
        if (!predicted)
            return decoded;
        return std::make_unique<TPredictorSource>(std::move(decoded), parms, limit, TPDFPartialRow::Keep);
    }
    auto inflated = std::make_unique<TInflateSource>(context, input, limit, objectNumber, mapped);
    if (!last.Parms || !predicted)
        return inflated;
    return std::make_unique<TPredictorSource>(std::move(inflated), parms, limit, TPDFPartialRow::Drop);
}

} // namespace

std::unique_ptr<TPDFByteSource> OpenFilterStream(TPDFContext& context, std::string_view raw,
                                                 const std::vector<TPDFFilterStep>& allSteps, std::size_t limit,
                                                 int64_t objectNumber)
{
    // The chain stops in front of an image codec, as DecodeFilterChain stops.
    const auto codec = std::find_if(allSteps.begin(), allSteps.end(),
                                    [](const TPDFFilterStep& step) { return IsPDFImageCodec(step.Filter); });
    const std::vector<TPDFFilterStep> steps(allSteps.begin(), codec);
    if (steps.empty())
        return std::make_unique<TViewSource>(raw);
    const TPDFFilter last = steps.back().Filter;
    if (std::min(limit, context.Limits().DecodedStreamLimit) == 0 ||
        (last != TPDFFilter::Flate && last != TPDFFilter::RunLength && last != TPDFFilter::LZW))
        return std::make_unique<TViewSource>(DecodeFilterChain(context, std::string(raw), steps, limit, objectNumber));
    if (steps.size() == 1)
        return OpenLastStep(context, raw, steps.back(), std::min(limit, context.Limits().DecodedStreamLimit),
                            objectNumber, true);
    // The stages in front of the last one, decoded whole, with what they leave of the chain's budget.
    std::size_t lastLimit = 0;
    auto front = std::make_unique<std::string>(
        DecodeFilterChainFront(context, std::string(raw), steps, limit, objectNumber, lastLimit));
    if (lastLimit == 0)
        return std::make_unique<TViewSource>(std::move(*front));
    const std::string_view input = *front;
    auto source = OpenLastStep(context, input, steps.back(), lastLimit, objectNumber, false);
    return std::make_unique<THeldSource>(std::move(front), std::move(source));
}

} // namespace pw::pdf
