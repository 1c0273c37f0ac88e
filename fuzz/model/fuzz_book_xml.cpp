// Book XML from a project file is outside data: reading it must end in a
// book or a ModelError, and whatever was read must save in both forms.

#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "model/MBook.h"
#include "model/ModelError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pw::TMBook book;
    try {
        book.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const pw::ModelError&) {
    }
    (void)book.SaveToBytes(pw::bsmProject);
    (void)book.SaveToBytes(pw::bsmPlayer);
    return 0;
}
