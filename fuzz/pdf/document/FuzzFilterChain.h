#pragma once

// The filter chain that the first bytes of a filter target's input choose:
// the number of filters less one (modulo 4), then for each filter its name's
// index in FilterNames and a shape byte; an even shape gives a parameters
// dictionary, read from the bytes that follow (Predictor index, Colors,
// BitsPerComponent index, Columns, EarlyChange), an odd one gives null.
// Bytes past the end read as 0.

#include "pdf/document/PDFStructure.h"

#include <cstddef>
#include <cstdint>

namespace pw::fuzz {

inline constexpr const char* FilterNames[] = {
    "FlateDecode", "LZWDecode", "ASCII85Decode", "ASCIIHexDecode", "Fl", "A85", "RunLengthDecode", "DCTDecode", "AHx",
    "LZW",         "RL",        "Crypt"};
inline constexpr int Predictors[] = {1, 2, 10, 11, 12, 13, 14, 15, 3, 0, -1, 1000};
inline constexpr int Bits[] = {8, 1, 2, 4, 16, 0, 3, 32};

struct TInput {
    const uint8_t* Data;
    size_t Size;
    size_t Pos = 0;
    uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
};

// The /Filter and /DecodeParms arrays of the chain.
inline void ReadFilterChain(TInput& in, pw::pdf::TPDFStructure& store, pw::pdf::TPDFArray*& filters,
                            pw::pdf::TPDFArray*& parms)
{
    const int count = in.Byte() % 4 + 1;
    filters = store.NewArray();
    parms = store.NewArray();
    for (int i = 0; i < count; ++i) {
        filters->Add(store.NewName(FilterNames[in.Byte() % 12]));
        const uint8_t shape = in.Byte();
        if (shape & 1) {
            parms->Add(store.NewNull());
            continue;
        }
        pw::pdf::TPDFDictionary* p = store.NewDictionary();
        p->SetValue("Predictor", store.NewNumeric(Predictors[in.Byte() % 12]));
        p->SetValue("Colors", store.NewNumeric((shape & 2) ? in.Byte() % 5 : in.Byte() * 1000003.0));
        p->SetValue("BitsPerComponent", store.NewNumeric(Bits[in.Byte() % 8]));
        p->SetValue("Columns", store.NewNumeric((shape & 4) ? in.Byte() % 40 : double(in.Byte()) * in.Byte() * 9973));
        p->SetValue("EarlyChange", store.NewNumeric(in.Byte() % 3));
        parms->Add(p);
    }
}

} // namespace pw::fuzz
