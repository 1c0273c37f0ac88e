/*
 * Loads an SWF movie from a file or device, keeps everything after the frame count as raw bytes,
 * and writes the movie back with a header rebuilt from the fields. Load reads the 8-byte fixed
 * header, then the frame rectangle and frame words, either straight from the stream or from the
 * first inflated bytes, and then the body under FMaxBodySize unless only the header is wanted.
 * SaveToStream serialises FRect again, so the size setters take effect there, and deflates the
 * frame header and body for a compressed movie. GetSWFSize and ResizeSWF check the file name first
 * and turn any StorageError into a failed result carrying its message.
 */
#include "storage/uSWFStreamReader.h"

#include "storage/StorageError.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace pw {

namespace {

constexpr int FixedHeaderSize = 8;
constexpr std::int64_t TwipsPerPixel = 20;

// The frame rectangle (at most 5 + 4 * 31 bits) and the two frame words.
constexpr std::uint32_t MaxFrameHeaderSize = 17 + 4;
// The size of every copy buffer and of the deflater's output buffer; the read loops keep one such
// array on the stack.
constexpr qint64 ChunkSize = 65536;

// Inflates the zlib stream that follows the fixed header on demand, giving
// at most the declared number of bytes, so that no more of the body is ever
// held than the caller asks for.
class TBodyInflater {
public:
    TBodyInflater(QIODevice& source, std::uint32_t expected) : FSource(source), FExpected(expected)
    {
        if (inflateInit(&FZ) != Z_OK)
            throw StorageError("Cannot start zlib");
    }
    ~TBodyInflater() { inflateEnd(&FZ); }
    TBodyInflater(const TBodyInflater&) = delete;
    TBodyInflater& operator=(const TBodyInflater&) = delete;

    // Up to count bytes into out; fewer only where the data ends.
    std::uint32_t Read(char* out, std::uint32_t count)
    {
        // Clamps the request to the bytes still owed, so no more than the declared length is ever
        // returned; once FProduced reaches FExpected every call returns 0, which is what ends the
        // callers' loops.
        count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, FExpected - FProduced));
        std::uint32_t done = 0;
        while (done < count && !FEnded) {
            // Input is refilled only once zlib has used all of the last block; a read of 0 or an
            // error marks the source ended, after which inflate still runs on whatever it holds.
            if (FZ.avail_in == 0 && !FInputEnded) {
                const qint64 got = FSource.read(FInput, sizeof FInput);
                if (got <= 0) {
                    FInputEnded = true;
                } else {
                    FZ.next_in = reinterpret_cast<Bytef*>(FInput);
                    FZ.avail_in = static_cast<uInt>(got);
                }
            }
            FZ.next_out = reinterpret_cast<Bytef*>(out + done);
            FZ.avail_out = count - done;
            const int rc = inflate(&FZ, Z_NO_FLUSH);
            // avail_out counts down from count - done, so count minus what is left is everything
            // written in this and the earlier rounds.
            done = count - FZ.avail_out;
            // Z_BUF_ERROR means no progress was possible; with the input ended that is the end of
            // the data, which CheckComplete later reports as a cut body, while without it the loop
            // just fetches another block.
            if (rc == Z_STREAM_END || (rc == Z_BUF_ERROR && FInputEnded))
                FEnded = true;
            else if (rc != Z_OK && rc != Z_BUF_ERROR)
                throw StorageError("Damaged compressed SWF body");
        }
        FProduced += done;
        return done;
    }

    // A movie shorter than its header says is cut, even when only its
    // header is wanted.
    void CheckComplete() const
    {
        if (FProduced != FExpected)
            throw StorageError("Truncated compressed SWF body");
    }

private:
    QIODevice& FSource;
    const std::uint32_t FExpected;
    std::uint64_t FProduced = 0;
    bool FInputEnded = false;
    bool FEnded = false;
    z_stream FZ{};
    char FInput[16384];
};

// Compresses what it is given into one zlib stream on the device, a chunk
// at a time, so that no compressed copy of the movie is held.
class TBodyDeflater {
public:
    explicit TBodyDeflater(QIODevice& target) : FTarget(target)
    {
        if (deflateInit(&FZ, Z_DEFAULT_COMPRESSION) != Z_OK)
            throw StorageError("Cannot start zlib");
    }
    ~TBodyDeflater() { deflateEnd(&FZ); }
    TBodyDeflater(const TBodyDeflater&) = delete;
    TBodyDeflater& operator=(const TBodyDeflater&) = delete;

    void Write(const QByteArray& data)
    {
        // Feeds deflate one chunk at a time so each count fits zlib's uInt; e.g. 150000 bytes go
        // as 65536, 65536 and 18928.
        for (qint64 offset = 0; offset < data.size(); offset += ChunkSize)
            Run(data.constData() + offset, std::min<qint64>(ChunkSize, data.size() - offset), Z_NO_FLUSH);
    }
    void Finish() { Run(nullptr, 0, Z_FINISH); }

private:
    // Drains deflate into FOutput and writes whatever each round produced; a full output buffer
    // means more may be pending, so the loop repeats, and with Z_FINISH it goes on until zlib
    // reports Z_STREAM_END, so the stream's trailer is on the device when Finish returns.
    void Run(const char* data, qint64 count, int flush)
    {
        FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        FZ.avail_in = static_cast<uInt>(count);
        int rc = Z_OK;
        do {
            FZ.next_out = reinterpret_cast<Bytef*>(FOutput);
            FZ.avail_out = sizeof FOutput;
            rc = deflate(&FZ, flush);
            if (rc == Z_STREAM_ERROR)
                throw StorageError("Cannot compress SWF body");
            const qint64 produced = static_cast<qint64>(sizeof FOutput - FZ.avail_out);
            if (produced > 0 && FTarget.write(FOutput, produced) != produced)
                throw StorageError("Cannot write SWF data");
        } while (FZ.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }

    QIODevice& FTarget;
    z_stream FZ{};
    char FOutput[ChunkSize];
};

// The size comes as text so the running check in ReadPlainBody, which knows no total, can pass an
// empty string and still get a whole sentence.
StorageError BodyTooLarge(const std::string& size, std::uint64_t limit)
{
    return StorageError("The movie's body" + size + " is larger than the limit of " + std::to_string(limit) + " bytes");
}

StorageError BodyTooLarge(std::uint64_t size, std::uint64_t limit)
{
    return BodyTooLarge(" of " + std::to_string(size) + " bytes", limit);
}

// Little-endian, as the SWF length field is stored: 0x01020304 appends the bytes 04 03 02 01.
void PutU32(QByteArray& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The far edge is the near edge plus 20 twips per pixel, computed in 64 bits so the product cannot
// overflow; e.g. origin 0 and 550 pixels give 11000, origin 100 and 10 pixels give 300. A negative
// size is refused.
std::int32_t ToTwipsEdge(std::int32_t origin, int pixels)
{
    const std::int64_t edge = static_cast<std::int64_t>(origin) + static_cast<std::int64_t>(pixels) * TwipsPerPixel;
    // Keeps the edge storable in a 31-bit signed RECT field.
    constexpr std::int64_t Limit = (std::int64_t(1) << 30) - 1;
    if (pixels < 0 || edge > Limit || edge < -Limit)
        throw StorageError("SWF stage size out of range");
    return static_cast<std::int32_t>(edge);
}

// The checks both tools make before touching a file; empty when it passes.
QString CheckSource(const QString& fileName)
{
    // A missing path and a directory fail first; then any suffix other than swf, in any letter
    // case, is refused whatever the file holds.
    const QFileInfo info(fileName);
    if (!info.exists() || !info.isFile())
        return fileName + QStringLiteral(" do not exist.");
    if (info.suffix().compare(QStringLiteral("swf"), Qt::CaseInsensitive) != 0)
        return fileName + QStringLiteral(" is not a SWF File.");
    return {};
}

QString NotAMovie(const QString& fileName)
{
    return fileName + QStringLiteral(" is not a valid SWF movie.");
}

} // namespace

TSWFStreamReader::TSWFStreamReader(const QString& fileName)
{
    Reset();
    if (!fileName.isEmpty())
        LoadFromFile(fileName);
}

// Every field goes back to a fresh reader's value except FMaxBodySize, which is left alone so a
// limit set before loading still applies.
void TSWFStreamReader::Reset()
{
    FSignature.clear();
    FValid = false;
    FCompressed = false;
    std::memcpy(FSignatureBytes, "FWS", 3);
    FVersion = 8;
    FFileLength = 0;
    FRect = {};
    FFrameRate = 0;
    FFrameCount = 0;
    FBody.clear();
    FHeaderOnly = false;
}

void TSWFStreamReader::LoadFromFile(const QString& fileName)
{
    LoadFile(fileName, false);
}

void TSWFStreamReader::LoadFromStream(QIODevice& stream)
{
    Load(stream, false);
}

void TSWFStreamReader::LoadHeaderFromFile(const QString& fileName)
{
    LoadFile(fileName, true);
}

void TSWFStreamReader::LoadHeaderFromStream(QIODevice& stream)
{
    Load(stream, true);
}

void TSWFStreamReader::LoadFile(const QString& fileName, bool headerOnly)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw StorageError("Cannot open SWF file: \"" + fileName.toStdString() + "\"");
    Load(file, headerOnly);
}

void TSWFStreamReader::Load(QIODevice& stream, bool headerOnly)
{
    Reset();
    const QByteArray fixed = stream.read(FixedHeaderSize);
    // Fewer than four bytes or a signature other than FWS or CWS returns with the reader invalid
    // instead of raising; only a recognised signature followed by a short fixed header counts as
    // damage.
    if (fixed.size() < 4)
        return;
    const bool plain = fixed.startsWith("FWS");
    const bool packed = fixed.startsWith("CWS");
    if (!plain && !packed)
        return;
    if (fixed.size() < FixedHeaderSize)
        throw StorageError("Truncated SWF header");

    FSignature = QString::fromLatin1(fixed.left(3));
    std::memcpy(FSignatureBytes, fixed.constData(), 3);
    // Byte 3 is the version; bytes 4 to 7 are the little-endian total length of the uncompressed
    // movie, fixed header included.
    FVersion = static_cast<std::uint8_t>(fixed[3]);
    FFileLength = 0;
    for (int i = 0; i < 4; ++i)
        FFileLength |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(fixed[4 + i])) << (8 * i);

    if (plain) {
        // The rectangle's length depends on its own bit-count field, so up to 21 bytes are peeked,
        // parsed from a buffer, and only the bytes actually used are skipped, leaving the stream
        // on the first body byte.
        const qint64 frameHeaderSize = ReadFrameHeader(stream.peek(MaxFrameHeaderSize));
        stream.skip(frameHeaderSize);
        if (!headerOnly)
            ReadPlainBody(stream, frameHeaderSize);
    } else {
        if (FFileLength < FixedHeaderSize)
            throw StorageError("SWF file length smaller than its header");
        const std::uint32_t expected = FFileLength - FixedHeaderSize;
        // Refused before anything is inflated: the length is the file's claim.
        if (!headerOnly && expected > FMaxBodySize)
            throw BodyTooLarge(expected, FMaxBodySize);
        TBodyInflater inflater(stream, expected);
        // Asks for the largest frame header, or the whole body when it is shorter; a short result
        // means the inflated data ended early, and CheckComplete raises before the header is
        // parsed. E.g. expected 13 with only 10 bytes inflated leaves FProduced at 10 and throws.
        QByteArray head(static_cast<qsizetype>(std::min(expected, MaxFrameHeaderSize)), Qt::Uninitialized);
        if (inflater.Read(head.data(), static_cast<std::uint32_t>(head.size())) <
            static_cast<std::uint32_t>(head.size()))
            inflater.CheckComplete();
        const qint64 frameHeaderSize = ReadFrameHeader(head);
        char chunk[ChunkSize];
        // Header only: the rest is inflated into a scratch chunk and dropped, so the declared
        // length is still verified with no body held and no size limit.
        if (headerOnly) {
            while (inflater.Read(chunk, sizeof chunk) > 0) {
            }
        } else {
            // head can hold bytes past the frame count; they are the start of the body. E.g. a
            // 13-byte frame header leaves 8 of the 21 bytes.
            FBody = head.mid(frameHeaderSize);
            while (const std::uint32_t got = inflater.Read(chunk, sizeof chunk))
                FBody.append(chunk, got);
        }
        inflater.CheckComplete();
    }
    // Set only after everything has been read, so a load that throws leaves the reader invalid as
    // Reset left it.
    FCompressed = packed;
    FValid = true;
    FHeaderOnly = headerOnly;
}

// head is taken by value because QBuffer needs a writable array; the buffer position after the two
// words is the frame header's length, which the caller uses to skip the stream or split head.
qint64 TSWFStreamReader::ReadFrameHeader(QByteArray head)
{
    QBuffer buffer(&head);
    buffer.open(QIODevice::ReadOnly);
    TBitsEngine bits(&buffer);
    FRect = bits.ReadRect();
    FFrameRate = bits.ReadWord();
    FFrameCount = bits.ReadWord();
    return buffer.pos();
}

void TSWFStreamReader::ReadPlainBody(QIODevice& stream, qint64 frameHeaderSize)
{
    // The limit counts the frame header too, as it does for a compressed movie.
    const auto frameHeader = static_cast<std::uint64_t>(frameHeaderSize);
    // On a random-access device the whole remainder is checked before anything is read; the max
    // keeps a position past the reported size from wrapping the subtraction. E.g. size 1000,
    // position 21 and a 13-byte frame header count 992 bytes.
    if (!stream.isSequential()) {
        const std::uint64_t size = static_cast<std::uint64_t>(std::max<qint64>(stream.size(), stream.pos())) -
                                   static_cast<std::uint64_t>(stream.pos()) + frameHeader;
        if (size > FMaxBodySize)
            throw BodyTooLarge(size, FMaxBodySize);
    }
    char chunk[ChunkSize];
    for (;;) {
        const qint64 got = stream.read(chunk, sizeof chunk);
        if (got <= 0)
            break;
        // Sequential devices, and devices that turn out larger than reported, are caught here
        // chunk by chunk against the same total.
        if (frameHeader + static_cast<std::uint64_t>(FBody.size()) + static_cast<std::uint64_t>(got) > FMaxBodySize)
            throw BodyTooLarge(std::string(), FMaxBodySize);
        FBody.append(chunk, got);
    }
}

// Rebuilt from FRect and the frame words, so its length can differ from the one read when the new
// edges need more bits per field.
QByteArray TSWFStreamReader::SerializeFrameHeader() const
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    TBitsEngine bits(&buffer);
    bits.WriteRect(FRect);
    for (const std::uint16_t word : {FFrameRate, FFrameCount}) {
        buffer.putChar(static_cast<char>(word & 0xFF));
        buffer.putChar(static_cast<char>(word >> 8));
    }
    return out;
}

void TSWFStreamReader::SaveToStream(QIODevice& stream) const
{
    if (FHeaderOnly)
        throw StorageError("Only the header of this SWF movie was read; it cannot be written back");
    const QByteArray frameHeader = SerializeFrameHeader();
    // The stored length is that of the uncompressed movie even for CWS, since it is counted before
    // deflating; it must fit the 32-bit header field.
    const std::uint64_t length =
        static_cast<std::uint64_t>(frameHeader.size()) + static_cast<std::uint64_t>(FBody.size()) + FixedHeaderSize;
    if (length > std::numeric_limits<std::uint32_t>::max())
        throw StorageError("SWF movie too large");

    QByteArray head;
    std::uint8_t version = FVersion;
    if (FCompressed) {
        head.append("CWS", 3);
        // Compressed movies need at least version 6.
        version = std::max<std::uint8_t>(version, 6);
    } else {
        head.append("FWS", 3);
    }
    head.append(static_cast<char>(version));
    PutU32(head, static_cast<std::uint32_t>(length));
    if (stream.write(head) != head.size())
        throw StorageError("Cannot write SWF data");

    if (FCompressed) {
        // The deflater writes straight after the fixed header, so the movie never exists
        // compressed in memory.
        TBodyDeflater deflater(stream);
        deflater.Write(frameHeader);
        deflater.Write(FBody);
        deflater.Finish();
    } else if (stream.write(frameHeader) != frameHeader.size() || stream.write(FBody) != FBody.size()) {
        throw StorageError("Cannot write SWF data");
    }
}

void TSWFStreamReader::SaveToFile(const QString& fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw StorageError("Cannot create SWF file: \"" + fileName.toStdString() + "\"");
    SaveToStream(file);
    // commit replaces the target only after every write succeeded; when SaveToStream throws, the
    // QSaveFile is destroyed uncommitted and its temporary file is discarded.
    if (!file.commit())
        throw StorageError("Cannot write SWF file: \"" + fileName.toStdString() + "\"");
}

int TSWFStreamReader::Width() const
{
    // The difference is taken in 64 bits since two edges can differ by more than an int holds;
    // division truncates, so 11019 twips gives 550 pixels.
    return static_cast<int>((static_cast<std::int64_t>(FRect.Right) - FRect.Left) / TwipsPerPixel);
}

int TSWFStreamReader::Height() const
{
    return static_cast<int>((static_cast<std::int64_t>(FRect.Bottom) - FRect.Top) / TwipsPerPixel);
}

// Only the far edge moves; Left and Top stay as read, so the stage keeps its origin.
void TSWFStreamReader::SetWidth(int width)
{
    FRect.Right = ToTwipsEdge(FRect.Left, width);
    Changed();
}

void TSWFStreamReader::SetHeight(int height)
{
    FRect.Bottom = ToTwipsEdge(FRect.Top, height);
    Changed();
}

TSWFToolResult GetSWFSize(const QString& fileName, int& width, int& height)
{
    if (QString problem = CheckSource(fileName); !problem.isEmpty())
        return {false, problem};
    try {
        TSWFStreamReader reader;
        reader.LoadHeaderFromFile(fileName);
        // An unrecognised signature loads without throwing, so validity has to be tested here.
        if (!reader.IsValid())
            return {false, NotAMovie(fileName)};
        width = reader.Width();
        height = reader.Height();
        return {true, {}};
    } catch (const StorageError& e) {
        return {false, fileName + QStringLiteral(": ") + QString::fromStdString(e.what())};
    }
}

TSWFToolResult ResizeSWF(const QString& sourceFile, const QString& targetFile, int width, int height,
                         std::uint64_t maxBodySize)
{
    if (QString problem = CheckSource(sourceFile); !problem.isEmpty())
        return {false, problem};
    try {
        // The whole movie is in memory before the target is touched, so the
        // source may be the target.
        TSWFStreamReader reader;
        reader.SetMaxBodySize(maxBodySize);
        reader.LoadFromFile(sourceFile);
        if (!reader.IsValid())
            return {false, NotAMovie(sourceFile)};
        // Either setter can throw for an out-of-range size, which still happens before the target
        // is opened.
        reader.SetWidth(width);
        reader.SetHeight(height);
        reader.SaveToFile(targetFile);
        return {true, {}};
    } catch (const StorageError& e) {
        return {false, sourceFile + QStringLiteral(": ") + QString::fromStdString(e.what())};
    }
}

} // namespace pw
