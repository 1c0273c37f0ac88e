#pragma once

#include "storage/uBitsEngine.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class QIODevice;

namespace pw {

// The largest movie (after its fixed 8-byte header, uncompressed) that the
// reader takes into memory unless told otherwise.
inline constexpr std::uint64_t DefaultSWFMaxBodySize = std::uint64_t(256) << 20;

// Reads an SWF movie's header ("FWS" plain, "CWS" with a zlib body), keeps
// everything after the frame count as opaque bytes and writes the movie
// back with a changed frame rectangle.
class TSWFStreamReader {
public:
    // An empty file name loads nothing.
    explicit TSWFStreamReader(const QString& fileName = QString());
    virtual ~TSWFStreamReader() = default;

    // Called by the size setters.
    virtual void Changed() {}

    // An unrecognised signature leaves the reader invalid with its initial
    // fields; damaged data (short header, truncated zlib body) and a movie
    // larger than MaxBodySize raise StorageError.
    void LoadFromFile(const QString& fileName);
    void LoadFromStream(QIODevice& stream);
    // The header fields only, with no size limit: a compressed body is
    // inflated through a small buffer and only its length is checked. The
    // reader cannot save what it loaded this way.
    void LoadHeaderFromFile(const QString& fileName);
    void LoadHeaderFromStream(QIODevice& stream);

    std::uint64_t MaxBodySize() const { return FMaxBodySize; }
    void SetMaxBodySize(std::uint64_t maxBodySize) { FMaxBodySize = maxBodySize; }
    // Writes through a temporary file beside the target, so a failed write
    // leaves an existing target as it was.
    void SaveToFile(const QString& fileName) const;
    void SaveToStream(QIODevice& stream) const;

    int Width() const;
    int Height() const;
    void SetWidth(int width);
    void SetHeight(int height);

    QString Signature() const { return FSignature; }
    bool IsValid() const { return FValid; }
    bool IsCompressed() const { return FCompressed; }
    std::uint8_t Version() const { return FVersion; }
    std::uint32_t FileLength() const { return FFileLength; }
    TSWFRect FrameRect() const { return FRect; }
    std::uint16_t FrameRate() const { return FFrameRate; }
    std::uint16_t FrameCount() const { return FFrameCount; }
    const QByteArray& Body() const { return FBody; }

private:
    void Reset();
    void LoadFile(const QString& fileName, bool headerOnly);
    void Load(QIODevice& stream, bool headerOnly);
    // The frame rectangle and the two frame words from the start of head;
    // returns how many bytes they took.
    qint64 ReadFrameHeader(QByteArray head);
    void ReadPlainBody(QIODevice& stream, qint64 frameHeaderSize);
    QByteArray SerializeFrameHeader() const;

    QString FSignature;
    bool FValid = false;
    bool FCompressed = false;
    char FSignatureBytes[3] = {'F', 'W', 'S'};
    std::uint8_t FVersion = 8;
    std::uint32_t FFileLength = 0;
    TSWFRect FRect;
    std::uint16_t FFrameRate = 0;
    std::uint16_t FFrameCount = 0;
    QByteArray FBody;
    std::uint64_t FMaxBodySize = DefaultSWFMaxBodySize;
    bool FHeaderOnly = false;
};

// The outcome of the SWF tools; Message is the text for the caller to show
// when Ok is false.
struct TSWFToolResult {
    bool Ok = false;
    QString Message;
};

// The stage size in pixels ((Xmax - Xmin) div 20, (Ymax - Ymin) div 20),
// from the header only, whatever the size of the movie. On failure width and
// height keep the caller's values.
TSWFToolResult GetSWFSize(const QString& fileName, int& width, int& height);

// Writes sourceFile to targetFile with Xmax = Xmin + width * 20 and
// Ymax = Ymin + height * 20; source and target may be the same file. The
// whole movie is held in memory, so one larger than maxBodySize is refused.
// On failure nothing is written.
TSWFToolResult ResizeSWF(const QString& sourceFile, const QString& targetFile, int width, int height,
                         std::uint64_t maxBodySize = DefaultSWFMaxBodySize);

} // namespace pw
