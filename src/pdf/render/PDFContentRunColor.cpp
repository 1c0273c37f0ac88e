// Colour of a content run: every space, device ones included, goes through
// the colour-space objects of the resolver.

#include "pdf/render/PDFContentRun.h"

#include "pdf/document/PDFStructure.h"
#include "pdf/render/PDFColorSpace.h"

namespace pw::pdf {

bool TPDFContentRun::ColorOf(TPDFColorSpace& space, const std::vector<double>& values, TColor& color)
{
    if (space.Family() == TPDFColorFamily::Pattern || space.Components() <= 0)
        return false;
    if (values.size() != std::size_t(space.Components()))
        return false;
    color = space.ToColor(values.data());
    return true;
}

std::shared_ptr<TPDFColorSpace> TPDFContentRun::FindColorSpace(const std::string& name)
{
    if (auto found = FSpaces.find(name); found != FSpaces.end())
        return found->second;
    std::shared_ptr<TPDFColorSpace> space = FResolver.Resolve(FScratch.NewName(name), FResources);
    // A name that makes no space is looked up once; later uses keep the current space.
    FSpaces.emplace(name, space);
    return space;
}

void TPDFContentRun::SetColorSpace(bool stroke, const std::string& name)
{
    // Content whose colour is given (a glyph after d1, an uncoloured
    // pattern's cell) keeps its space and paint as well.
    if (FColorLocked)
        return;
    std::shared_ptr<TPDFColorSpace> space = FindColorSpace(name);
    if (!space)
        return;
    // A new space starts from its initial colour.
    TColor color = 0;
    if (ColorOf(*space, space->InitialColor(), color))
        (stroke ? FState.StrokeColor : FState.FillColor) = color;
    (stroke ? FState.StrokeSpace : FState.FillSpace) = std::move(space);
    // A Pattern space starts from no pattern, which paints nothing.
    (stroke ? FState.StrokePaint : FState.FillPaint).reset();
}

void TPDFContentRun::SetDeviceColor(bool stroke, int components, TPDFOperands& operands)
{
    if (FColorLocked) {
        operands.Take(0);
        return;
    }
    std::shared_ptr<TPDFColorSpace>& current = stroke ? FState.StrokeSpace : FState.FillSpace;
    const TPDFColorFamily family = components == 1   ? TPDFColorFamily::DeviceGray
                                   : components == 3 ? TPDFColorFamily::DeviceRGB
                                                     : TPDFColorFamily::DeviceCMYK;
    if (!current || current->Family() != family)
        current = FResolver.DeviceSpace(components);
    (stroke ? FState.StrokePaint : FState.FillPaint).reset();
    std::vector<double> values(std::size_t(components), 0.0);
    for (int i = 0; i < components; ++i)
        values[std::size_t(i)] = operands.Number(std::size_t(i));
    ColorOf(*current, values, stroke ? FState.StrokeColor : FState.FillColor);
}

void TPDFContentRun::SetColor(bool stroke, TPDFOperands& operands)
{
    if (FColorLocked) {
        operands.Take(0);
        return;
    }
    TPDFColorSpace* space = (stroke ? FState.StrokeSpace : FState.FillSpace).get();
    if (!space)
        return;
    if (space->Family() == TPDFColorFamily::Pattern) {
        SetPattern(stroke, operands, *space);
        return;
    }
    const std::size_t count = std::size_t(space->Components());
    // The last numbers handed over; too few read as 0 in front, as missing operands do.
    std::vector<double> values(count, 0.0);
    std::size_t numbers = 0;
    for (std::size_t i = operands.Count(); i-- > 0 && numbers < count;)
        if (operands[i].IsNumber())
            values[count - 1 - numbers++] = operands[i].Number;
    ColorOf(*space, values, stroke ? FState.StrokeColor : FState.FillColor);
}

} // namespace pw::pdf
