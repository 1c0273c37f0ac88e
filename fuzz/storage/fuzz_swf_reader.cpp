// Reads arbitrary bytes as an SWF movie and, when they pass, writes the movie
// back and reads it again: the stage must survive the round trip (the writer
// orders the rectangle, so only the magnitudes are compared). The header-only
// reader, which has no size limit, must agree with the full one.
#include "storage/StorageError.h"
#include "storage/uSWFStreamReader.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    pw::TSWFStreamReader reader;
    bool loaded = true;
    try {
        reader.LoadFromStream(in);
    } catch (const pw::StorageError&) {
        loaded = false;
    }
    QBuffer headerIn(&bytes);
    headerIn.open(QIODevice::ReadOnly);
    pw::TSWFStreamReader header;
    bool headerLoaded = true;
    try {
        header.LoadHeaderFromStream(headerIn);
    } catch (const pw::StorageError&) {
        headerLoaded = false;
    }
    // What the full reader takes, the header reader takes too, with the same
    // stage; the reverse fails only for movies above the full reader's limit.
    if (loaded && (!headerLoaded || header.IsValid() != reader.IsValid() || header.Width() != reader.Width() ||
                   header.Height() != reader.Height()))
        std::abort();
    if (!loaded || !reader.IsValid())
        return 0;
    QByteArray written;
    try {
        QBuffer out(&written);
        out.open(QIODevice::WriteOnly);
        reader.SaveToStream(out);
    } catch (const pw::StorageError&) {
        // A rectangle too wide for the writer's bit count.
        return 0;
    }
    QBuffer again(&written);
    again.open(QIODevice::ReadOnly);
    pw::TSWFStreamReader copy;
    copy.LoadFromStream(again);
    if (!copy.IsValid() || std::abs(copy.Width()) != std::abs(reader.Width()) ||
        std::abs(copy.Height()) != std::abs(reader.Height()) || copy.Body() != reader.Body())
        std::abort();
    return 0;
}
