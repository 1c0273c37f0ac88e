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

constexpr int kFixedHeaderSize = 8;
constexpr std::int64_t kTwipsPerPixel = 20;

// Inflates the zlib stream that follows the fixed header, taking exactly
// expected bytes; the buffer grows with what actually arrives, so a forged
// length field cannot force a large allocation.
QByteArray InflateBody(QIODevice& stream, std::uint32_t expected)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw StorageError("Cannot start zlib");
    QByteArray out;
    char input[16384];
    char chunk[65536];
    bool streamEnd = false;
    int rc = Z_OK;
    while (static_cast<std::uint32_t>(out.size()) < expected && !streamEnd) {
        const qint64 got = stream.read(input, sizeof input);
        if (got <= 0)
            break;
        z.next_in = reinterpret_cast<Bytef*>(input);
        z.avail_in = static_cast<uInt>(got);
        // A full output buffer may leave output pending inside zlib even when
        // the input is used up, so go on until a call leaves room.
        do {
            const std::uint32_t want = std::min<std::uint32_t>(sizeof chunk, expected - out.size());
            z.next_out = reinterpret_cast<Bytef*>(chunk);
            z.avail_out = want;
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                inflateEnd(&z);
                throw StorageError("Damaged compressed SWF body");
            }
            const std::uint32_t produced = want - z.avail_out;
            out.append(chunk, produced);
            if (rc == Z_STREAM_END) {
                streamEnd = true;
                break;
            }
            if (rc == Z_BUF_ERROR && produced == 0)
                break;
        } while ((z.avail_in > 0 || z.avail_out == 0) && static_cast<std::uint32_t>(out.size()) < expected);
    }
    inflateEnd(&z);
    if (static_cast<std::uint32_t>(out.size()) != expected)
        throw StorageError("Truncated compressed SWF body");
    return out;
}

QByteArray Deflate(const QByteArray& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                  static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw StorageError("Cannot compress SWF body");
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

void PutU32(QByteArray& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::int32_t ToTwipsEdge(std::int32_t origin, int pixels)
{
    const std::int64_t edge = static_cast<std::int64_t>(origin) + static_cast<std::int64_t>(pixels) * kTwipsPerPixel;
    // Keeps the edge storable in a 31-bit signed RECT field.
    constexpr std::int64_t kLimit = (std::int64_t(1) << 30) - 1;
    if (pixels < 0 || edge > kLimit || edge < -kLimit)
        throw StorageError("SWF stage size out of range");
    return static_cast<std::int32_t>(edge);
}

// The checks both tools make before touching a file; empty when it passes.
QString CheckSource(const QString& fileName)
{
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

void TSWFStreamReader::Reset()
{
    signature_.clear();
    valid_ = false;
    compressed_ = false;
    std::memcpy(signatureBytes_, "FWS", 3);
    version_ = 8;
    fileLength_ = 0;
    rect_ = {};
    frameRate_ = 0;
    frameCount_ = 0;
    body_.clear();
}

void TSWFStreamReader::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw StorageError("Cannot open SWF file: \"" + fileName.toStdString() + "\"");
    LoadFromStream(file);
}

void TSWFStreamReader::LoadFromStream(QIODevice& stream)
{
    Reset();
    const QByteArray fixed = stream.read(kFixedHeaderSize);
    if (fixed.size() < 4)
        return;
    const bool plain = fixed.startsWith("FWS");
    const bool packed = fixed.startsWith("CWS");
    if (!plain && !packed)
        return;
    if (fixed.size() < kFixedHeaderSize)
        throw StorageError("Truncated SWF header");

    signature_ = QString::fromLatin1(fixed.left(3));
    std::memcpy(signatureBytes_, fixed.constData(), 3);
    version_ = static_cast<std::uint8_t>(fixed[3]);
    fileLength_ = 0;
    for (int i = 0; i < 4; ++i)
        fileLength_ |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(fixed[4 + i])) << (8 * i);

    if (plain) {
        ReadHeaderAndBody(stream);
    } else {
        if (fileLength_ < kFixedHeaderSize)
            throw StorageError("SWF file length smaller than its header");
        QByteArray inflated = InflateBody(stream, fileLength_ - kFixedHeaderSize);
        QBuffer buffer(&inflated);
        buffer.open(QIODevice::ReadOnly);
        ReadHeaderAndBody(buffer);
    }
    compressed_ = packed;
    valid_ = true;
}

void TSWFStreamReader::ReadHeaderAndBody(QIODevice& stream)
{
    TBitsEngine bits(&stream);
    rect_ = bits.ReadRect();
    frameRate_ = bits.ReadWord();
    frameCount_ = bits.ReadWord();
    body_ = stream.readAll();
}

QByteArray TSWFStreamReader::SerializeAfterFixedHeader() const
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    TBitsEngine bits(&buffer);
    bits.WriteRect(rect_);
    for (const std::uint16_t word : {frameRate_, frameCount_}) {
        buffer.putChar(static_cast<char>(word & 0xFF));
        buffer.putChar(static_cast<char>(word >> 8));
    }
    buffer.close();
    out.append(body_);
    return out;
}

void TSWFStreamReader::SaveToStream(QIODevice& stream) const
{
    const QByteArray rest = SerializeAfterFixedHeader();
    const std::uint64_t length = static_cast<std::uint64_t>(rest.size()) + kFixedHeaderSize;
    if (length > std::numeric_limits<std::uint32_t>::max())
        throw StorageError("SWF movie too large");

    QByteArray head;
    std::uint8_t version = version_;
    if (compressed_) {
        head.append("CWS", 3);
        // Compressed movies need at least version 6.
        version = std::max<std::uint8_t>(version, 6);
    } else {
        head.append("FWS", 3);
    }
    head.append(static_cast<char>(version));
    PutU32(head, static_cast<std::uint32_t>(length));

    const QByteArray payload = compressed_ ? Deflate(rest) : rest;
    if (stream.write(head) != head.size() || stream.write(payload) != payload.size())
        throw StorageError("Cannot write SWF data");
}

void TSWFStreamReader::SaveToFile(const QString& fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw StorageError("Cannot create SWF file: \"" + fileName.toStdString() + "\"");
    SaveToStream(file);
    if (!file.commit())
        throw StorageError("Cannot write SWF file: \"" + fileName.toStdString() + "\"");
}

int TSWFStreamReader::Width() const
{
    return static_cast<int>((static_cast<std::int64_t>(rect_.Right) - rect_.Left) / kTwipsPerPixel);
}

int TSWFStreamReader::Height() const
{
    return static_cast<int>((static_cast<std::int64_t>(rect_.Bottom) - rect_.Top) / kTwipsPerPixel);
}

void TSWFStreamReader::SetWidth(int width)
{
    rect_.Right = ToTwipsEdge(rect_.Left, width);
    Changed();
}

void TSWFStreamReader::SetHeight(int height)
{
    rect_.Bottom = ToTwipsEdge(rect_.Top, height);
    Changed();
}

TSWFToolResult GetSWFSize(const QString& fileName, int& width, int& height)
{
    if (QString problem = CheckSource(fileName); !problem.isEmpty())
        return {false, problem};
    try {
        const TSWFStreamReader reader(fileName);
        if (!reader.IsValid())
            return {false, NotAMovie(fileName)};
        width = reader.Width();
        height = reader.Height();
        return {true, {}};
    } catch (const StorageError& e) {
        return {false, fileName + QStringLiteral(": ") + QString::fromStdString(e.what())};
    }
}

TSWFToolResult ResizeSWF(const QString& sourceFile, const QString& targetFile, int width, int height)
{
    if (QString problem = CheckSource(sourceFile); !problem.isEmpty())
        return {false, problem};
    try {
        // The whole movie is in memory before the target is touched, so the
        // source may be the target.
        TSWFStreamReader reader(sourceFile);
        if (!reader.IsValid())
            return {false, NotAMovie(sourceFile)};
        reader.SetWidth(width);
        reader.SetHeight(height);
        reader.SaveToFile(targetFile);
        return {true, {}};
    } catch (const StorageError& e) {
        return {false, sourceFile + QStringLiteral(": ") + QString::fromStdString(e.what())};
    }
}

} // namespace pw
