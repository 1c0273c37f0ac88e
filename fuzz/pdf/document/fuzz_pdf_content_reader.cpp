// Reads arbitrary bytes as a page's content: once whole, and once as two
// streams split in the middle under small limits, with a client that visits
// every operand and every inline image and checks that what it is handed
// lies inside the content.
#include "pdf/document/PDFContentReader.h"
#include "pdf/document/PDFObjects.h"
#include "pdf/document/PDFStructure.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

using namespace pw::pdf;

namespace {

class TVisitor : public TPDFContentClient {
public:
    explicit TVisitor(TPDFContext& context) : FStore(context) {}

    void Operator(TPDFContentOperator op, TPDFOperands& operands) override
    {
        if (ContentOperatorInfo(op).Operator != op)
            std::abort();
        for (std::size_t i = 0; i < operands.Count(); ++i) {
            Visit(operands[i]);
            (void)operands.Number(i);
            (void)operands.Bytes(i);
            if (operands[i].IsArray() || operands[i].IsDictionary())
                (void)operands.ToObject(i, FStore);
        }
        // Some operators leave their operands, as a client may.
        if (op == TPDFContentOperator::SetCacheDevice || op == TPDFContentOperator::ShowText)
            operands.Take(0);
        FStore.Reset();
    }

    void InlineImage(const TPDFInlineImage& image) override
    {
        if (!image.Dictionary || image.Position >= image.DataPosition || !Inside(image.Data))
            std::abort();
        (void)image.Dictionary->WriteText();
    }

    void UnknownOperator(std::string_view keyword, TPDFOperands& operands) override
    {
        if (!Inside(keyword))
            std::abort();
        operands.Take(operands.Count() / 2);
    }

    const TPDFContentReader* Reader = nullptr;

private:
    bool Inside(std::string_view part) const
    {
        const std::string_view content = Reader->Content();
        return part.empty() ||
               (part.data() >= content.data() && part.data() + part.size() <= content.data() + content.size());
    }

    void Visit(const TPDFOperand& operand)
    {
        if (operand.Kind != TPDFOperandKind::Missing && !Inside(operand.Text))
            std::abort();
        std::size_t count = 0;
        for (const TPDFOperand& item : operand.Items()) {
            Visit(item);
            ++count;
        }
        if (count != operand.Count)
            std::abort();
    }

    TPDFStructure FStore;
};

void Read(std::string_view content, const std::vector<std::string_view>* streams, const TPDFLimits& limits)
{
    TPDFContext context(limits);
    TVisitor visitor(context);
    TPDFContentReader reader(context, visitor);
    visitor.Reader = &reader;
    if (streams) {
        reader.Run(*streams);
        if (reader.Content() != TPDFContentReader::JoinStreams(*streams))
            std::abort();
    } else {
        reader.Run(content);
    }
    // Every operator takes at least one byte of the content.
    if (reader.OperatorCount() > reader.Content().size() + 1)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    Read(content, nullptr, TPDFLimits());

    TPDFLimits small;
    small.ContentOperandLimit = 64;
    small.ContentOperatorLimit = 1000;
    small.ParseDepthLimit = 16;
    const std::vector<std::string_view> streams = {content.substr(0, size / 2), content.substr(size / 2)};
    Read(content, &streams, small);
    return 0;
}
