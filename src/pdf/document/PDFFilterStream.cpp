#include "pdf/document/PDFFilterStream.h"

#include "pdf/document/PDFFileMap.h"

#include "pdf/document/PDFObjects.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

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

// A zlib stream (RFC 1950) inflated by ISA-L as it is read. Damaged data is
// inflated again by zlib up to the fault, which keeps every byte before it
// as DecompressText does (ISA-L drops the last ones it held).
class TInflateSource final : public TPDFByteSource {
public:
    TInflateSource(TPDFContext& context, std::string_view input, std::string owned, std::size_t limit,
                   int64_t objectNumber)
        : FContext(&context), FOwned(std::move(owned)), FInput(FOwned.empty() ? input : std::string_view(FOwned)),
          FLimit(limit), FObjectNumber(objectNumber), FState(std::make_unique<inflate_state>())
    {
        isal_inflate_init(FState.get());
        FState->crc_flag = ISAL_ZLIB;
        FEnded = FInput.empty();
    }
    ~TInflateSource() override
    {
        if (FZlib)
            inflateEnd(FZlib.get());
    }

    std::size_t Read(uint8_t* out, std::size_t count) override
    {
        std::size_t done = 0;
        while (done < count && !FEnded) {
            if (FProduced >= FLimit) {
                EndAtLimit();
                break;
            }
            const std::size_t want =
                std::min({count - done, FLimit - FProduced, std::size_t(std::numeric_limits<uint32_t>::max())});
            done += Inflate(out + done, want);
        }
        return done;
    }

    void Finish() override
    {
        std::vector<uint8_t> scratch;
        while (!FEnded) {
            if (FProduced >= FLimit) {
                EndAtLimit();
                break;
            }
            scratch.resize(Piece);
            Inflate(scratch.data(), std::min(Piece, FLimit - FProduced));
        }
    }

private:
    std::size_t Inflate(uint8_t* out, std::size_t want)
    {
        if (FZlib)
            return InflateByZlib(out, want);
        bool fed = false;
        if (FState->avail_in == 0 && FOffset < FInput.size()) {
            const std::size_t take = std::min<std::size_t>(FInput.size() - FOffset, std::size_t(1) << 30);
            FState->next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(FInput.data() + FOffset));
            FState->avail_in = uint32_t(take);
            FOffset += take;
            fed = true;
        }
        const uint32_t inBefore = FState->avail_in;
        FState->next_out = out;
        FState->avail_out = uint32_t(want);
        const int rc = isal_inflate(FState.get());
        const std::size_t produced = want - FState->avail_out;
        FProduced += produced;
        LetGoOfInflated(reinterpret_cast<const char*>(FState->next_in));
        if (rc == ISAL_INCORRECT_CHECKSUM) {
            FContext->Warn("Flate data fails its Adler-32 check" + Kept(), FObjectNumber);
            FEnded = true;
        } else if (rc != ISAL_DECOMP_OK) {
            return produced + StartZlib(out + produced, want - produced);
        } else if (FState->block_state == ISAL_BLOCK_FINISH) {
            FEnded = true;
        } else if (produced == 0 && FState->avail_in == 0 && FOffset >= FInput.size()) {
            FContext->Warn("Flate data ends early" + Kept(), FObjectNumber);
            FEnded = true;
        } else if (produced == 0 && !fed && FState->avail_in == inBefore) {
            // No step forward at all: nothing more comes of this data.
            FContext->Warn("Flate data damaged (no progress)" + Kept(), FObjectNumber);
            FEnded = true;
        }
        return produced;
    }

    // Output that reaches the limit is cut there, with a warning unless the data ends with it.
    void EndAtLimit()
    {
        uint8_t byte = 0;
        const std::size_t limit = FLimit;
        FLimit = std::numeric_limits<std::size_t>::max();
        std::size_t more = 0;
        while (!FEnded && more == 0)
            more = Inflate(&byte, 1);
        if (more > 0)
            FContext->Warn("Flate data cut at the limit of " + std::to_string(limit) + " bytes", FObjectNumber);
        FLimit = limit;
        FEnded = true;
    }

    // zlib from the start, past the bytes already given, then on in their place.
    std::size_t StartZlib(uint8_t* out, std::size_t want)
    {
        FZlib = std::make_unique<z_stream>();
        if (inflateInit(FZlib.get()) != Z_OK) {
            FZlib.reset();
            FEnded = true;
            return 0;
        }
        FOffset = 0;
        std::size_t skip = FProduced;
        FProduced = 0;
        std::vector<uint8_t> scratch(Piece);
        while (skip > 0 && !FEnded) {
            const std::size_t n = InflateByZlib(scratch.data(), std::min(skip, Piece));
            skip -= n;
        }
        return FEnded ? 0 : InflateByZlib(out, want);
    }

    std::size_t InflateByZlib(uint8_t* out, std::size_t want)
    {
        if (want == 0)
            return 0;
        z_stream& zs = *FZlib;
        if (zs.avail_in == 0 && FOffset < FInput.size()) {
            const std::size_t take = std::min<std::size_t>(FInput.size() - FOffset, std::size_t(1) << 30);
            zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(FInput.data() + FOffset));
            zs.avail_in = uInt(take);
            FOffset += take;
        }
        zs.next_out = out;
        zs.avail_out = uInt(std::min<std::size_t>(want, std::numeric_limits<uInt>::max()));
        const uInt before = zs.avail_out;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const std::size_t produced = before - zs.avail_out;
        FProduced += produced;
        if (rc == Z_STREAM_END) {
            FEnded = true;
        } else if (rc == Z_OK) {
        } else if (rc == Z_BUF_ERROR && zs.avail_in == 0 && FOffset < FInput.size()) {
        } else if (rc == Z_BUF_ERROR && zs.avail_in == 0) {
            FContext->Warn("Flate data ends early" + Kept(), FObjectNumber);
            FEnded = true;
        } else if (rc == Z_DATA_ERROR && zs.msg && std::string_view(zs.msg) == "incorrect data check") {
            FContext->Warn("Flate data fails its Adler-32 check" + Kept(), FObjectNumber);
            FEnded = true;
        } else if (rc == Z_MEM_ERROR) {
            FEnded = true;
            throw std::bad_alloc();
        } else {
            FContext->Warn(std::string("Flate data damaged (") + (zs.msg ? zs.msg : "error " + std::to_string(rc)) +
                               ")" + Kept(),
                           FObjectNumber);
            FEnded = true;
        }
        return produced;
    }

    // The file's pages that the inflater has passed leave memory as it goes,
    // so that a large picture's data is not all held while it is drawn.
    void LetGoOfInflated(const char* read)
    {
        if (!FOwned.empty() || std::size_t(read - FInput.data()) < FLetGo + LetGoStep)
            return;
        TPDFFileMap::LetGo(FInput.data() + FLetGo, read);
        FLetGo = std::size_t(read - FInput.data());
    }

    std::string Kept() const { return "; kept the " + std::to_string(FProduced) + " bytes inflated"; }

    TPDFContext* FContext;
    std::string FOwned;
    std::string_view FInput;
    std::size_t FLimit;
    int64_t FObjectNumber;
    std::unique_ptr<inflate_state> FState;
    std::unique_ptr<z_stream> FZlib;
    std::size_t FOffset = 0;
    std::size_t FProduced = 0;
    // Where the input's pages have been let go up to.
    std::size_t FLetGo = 0;
    static constexpr std::size_t LetGoStep = std::size_t(1) << 20;
    bool FEnded = false;
};

// Runs up to the end-of-data byte 128 or the end of the data, as DecodeRunLength.
class TRunLengthSource final : public TPDFByteSource {
public:
    TRunLengthSource(std::string_view input, std::string owned, std::size_t limit)
        : FOwned(std::move(owned)), FInput(FOwned.empty() ? input : std::string_view(FOwned)), FLimit(limit)
    {
    }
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
    std::string FOwned;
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
    TLZWSource(TPDFContext& context, std::string_view input, std::string owned, std::size_t limit, bool earlyChange)
        : FOwned(std::move(owned)), FDecoder(context)
    {
        FDecoder.Limit = std::min(FDecoder.Limit, limit);
        FDecoder.EarlyChange = earlyChange;
        FDecoder.Start(FOwned.empty() ? input : std::string_view(FOwned));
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
    std::string FOwned;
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

std::unique_ptr<TPDFByteSource> OpenFilterStream(TPDFContext& context, std::string_view raw,
                                                 const std::vector<TPDFFilterStep>& steps, std::size_t limit,
                                                 int64_t objectNumber)
{
    if (steps.empty())
        return std::make_unique<TViewSource>(raw);
    limit = std::min(limit, context.Limits().DecodedStreamLimit);
    const TPDFFilterStep& last = steps.back();
    if (limit == 0 ||
        (last.Filter != TPDFFilter::Flate && last.Filter != TPDFFilter::RunLength && last.Filter != TPDFFilter::LZW))
        return std::make_unique<TViewSource>(DecodeFilterChain(context, std::string(raw), steps, limit, objectNumber));
    // The stages in front of the last one, decoded whole.
    std::string front;
    if (steps.size() > 1) {
        front = DecodeFilterChain(context, std::string(raw),
                                  std::vector<TPDFFilterStep>(steps.begin(), steps.end() - 1), limit, objectNumber);
        if (front.empty())
            return std::make_unique<TViewSource>(std::string_view());
    }
    if (last.Filter == TPDFFilter::RunLength)
        return std::make_unique<TRunLengthSource>(raw, std::move(front), limit);
    const TPDFFlateParms parms = FlateParmsOf(last.Parms);
    const bool predicted = parms.Predictor >= 2 && parms.Columns > 0 && parms.Colors > 0 && parms.BitsPerComponent > 0;
    if (last.Filter == TPDFFilter::LZW) {
        const bool earlyChange = !last.Parms || last.Parms->GetInteger("EarlyChange", 1) == 1;
        auto decoded = std::make_unique<TLZWSource>(context, raw, std::move(front), limit, earlyChange);
        if (!predicted)
            return decoded;
        return std::make_unique<TPredictorSource>(std::move(decoded), parms, limit, TPDFPartialRow::Keep);
    }
    auto inflated = std::make_unique<TInflateSource>(context, raw, std::move(front), limit, objectNumber);
    if (!last.Parms || !predicted)
        return inflated;
    return std::make_unique<TPredictorSource>(std::move(inflated), parms, limit, TPDFPartialRow::Drop);
}

} // namespace pw::pdf
