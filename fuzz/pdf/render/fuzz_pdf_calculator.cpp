// Parses arbitrary text as a PostScript calculator function and evaluates it
// at a few inputs; the first byte chooses how many inputs and outputs.
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFStructure.h"
#include "pdf/render/LeafPDFFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte packs both counts: its low two bits give 1 to 4 inputs and the next two bits
    // give 1 to 4 outputs, so a byte of 11 gives 11 % 4 + 1 = 4 inputs and 11 / 4 % 4 + 1 = 3
    // outputs.
    const int inputs = size > 0 ? data[0] % 4 + 1 : 1;
    const int outputs = size > 0 ? data[0] / 4 % 4 + 1 : 1;
    std::string_view program(reinterpret_cast<const char*>(data), size);
    // That byte is dropped, so the rest is the program text; an empty input leaves an empty
    // program with one input and one output.
    if (!program.empty())
        program.remove_prefix(1);
    pw::pdf::TPDFStructure store;
    auto* dictionary = store.NewDictionary();
    std::vector<double> domain, range;
    // Each input spans [-10, 10], so every point evaluated below lies inside the domain.
    for (int i = 0; i < inputs; ++i) {
        domain.push_back(-10);
        domain.push_back(10);
    }
    for (int i = 0; i < outputs; ++i) {
        range.push_back(0);
        range.push_back(1);
    }
    dictionary->SetValue("FunctionType", store.NewNumeric(4));
    dictionary->SetValue("Domain", store.NewRealArray(domain));
    dictionary->SetValue("Range", store.NewRealArray(range));
    auto* stream = store.NewStreamWithDictionary(dictionary, std::string(program));
    auto function = pw::pdf::CreatePDFFunction(stream);
    // A type 4 dictionary with a well-formed Domain and Range must give a function object whatever
    // the program text holds.
    if (!function)
        __builtin_trap();
    pw::pdf::TPDFDoubleArray in(static_cast<std::size_t>(inputs), 0.0), out;
    for (double x : {0.0, 0.5, 1.0, -3.25}) {
        std::fill(in.begin(), in.end(), x);
        function->Evaluate(in, out);
        // Evaluation must fill one value for each Range pair, even for a broken program.
        if (out.size() != std::size_t(outputs))
            __builtin_trap();
    }
    return 0;
}
