// Project XML comes from project files and theme files: reading it must end
// in settings or a ModelError, and whatever was read must save again.

#include <cstddef>
#include <cstdint>

#include <QBuffer>
#include <QByteArray>

#include "model/ModelError.h"
#include "model/PWProject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pw::TPWProject project;
    QBuffer in;
    in.setData(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    in.open(QIODevice::ReadOnly);
    try {
        project.LoadFromStream(in);
    } catch (const pw::ModelError&) {
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    project.SaveToStream(out);
    return 0;
}
