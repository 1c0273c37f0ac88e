#include "pdf/document/PDFOptionalContent.h"
#include "pdf/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace pw::pdf {
namespace {

using namespace pw::pdf::test;

const std::string Square = "BeginPath; MoveTo 0 0; LineTo 1 0; LineTo 1 1; LineTo 0 1; ClosePath; ";

// Groups 1 (On), 2 (Off) and 3 (Usage says off for viewing) as /On, /Off
// and /Usage of the resources' /Properties.
class OptionalContentTest : public RendererTest {
protected:
    void SetUp() override
    {
        FOn = Indirect(Dictionary("<< /Type /OCG /Name (on) >>"), 1);
        FOff = Indirect(Dictionary("<< /Type /OCG /Name (off) >>"), 2);
        FUsage = Indirect(Dictionary("<< /Type /OCG /Usage << /View << /ViewState /OFF >> >> >>"), 3);
        FResources = Dictionary("<< /Properties << >> /XObject << >> >>");
        Properties()->SetValue("On", FOn);
        Properties()->SetValue("Off", FOff);
        Properties()->SetValue("Usage", FUsage);
        FConfig = Dictionary("<< /D << /OFF [] >> >>");
        ConfigArray("OFF")->Add(FOff);
    }
    TPDFDictionary* Properties() { return PDFCast<TPDFDictionary>(FResources->GetValue("Properties")); }
    TPDFArray* ConfigArray(const char* key)
    {
        auto* d = PDFCast<TPDFDictionary>(FConfig->GetValue("D"));
        if (!d->GetValue(key))
            d->SetValue(key, FStore.NewArray());
        return PDFCast<TPDFArray>(d->GetValue(key));
    }
    std::string RunConfigured(std::string_view content, const TPDFDictionary* config)
    {
        TRecordingCanvas canvas;
        TPDFRenderer renderer(FContext);
        renderer.SetOptionalContent(config);
        EXPECT_TRUE(renderer.RunContent(canvas, {content}, FResources)) << renderer.ErrorText();
        EXPECT_EQ(canvas.Pushes, canvas.Pops);
        return canvas.Text();
    }
    // A membership dictionary over the groups with the policy, named /M.
    void Membership(const std::string& entries, const std::vector<TPDFIndRef*>& groups)
    {
        TPDFDictionary* membership = Dictionary("<< /Type /OCMD " + entries + " >>");
        TPDFArray* array = FStore.NewArray();
        for (TPDFIndRef* group : groups)
            array->Add(group);
        membership->SetValue("OCGs", array);
        Properties()->SetValue("M", membership);
    }

    TPDFIndRef* FOn = nullptr;
    TPDFIndRef* FOff = nullptr;
    TPDFIndRef* FUsage = nullptr;
    TPDFDictionary* FResources = nullptr;
    TPDFDictionary* FConfig = nullptr;
};

TEST_F(OptionalContentTest, HiddenSequencesPaintNothingButStillClip)
{
    PDFCast<TPDFDictionary>(FResources->GetValue("XObject"))
        ->SetValue("F", Indirect(Stream("0 0 1 1 re f", "<< /Subtype /Form >>"), 9));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/OC /Off BDC 0 0 1 1 re f EMC 0 0 m 1 1 l S",
         (Square + "EndPath; BeginPath; MoveTo 0 0; LineTo 1 1; Stroke")},
        {"/OC /On BDC 0 0 1 1 re f EMC", (Square + "Fill")},
        // An inner sequence ends, the hidden one goes on to its own EMC.
        {"/OC /Off BDC /Span BMC EMC /OC /On BDC EMC 0 0 1 1 re f EMC 0 0 1 1 re f",
         (Square + "EndPath; " + Square + "Fill")},
        // Inside a hidden one, a visible group shows nothing either.
        {"/OC /Off BDC /OC /On BDC 0 0 1 1 re f EMC EMC", (Square + "EndPath")},
        // The clip of hidden content still clips what follows.
        {"/OC /Off BDC 0 0 1 1 re W n EMC", (Square + "Clip 1; EndPath")},
        // Inline images and forms in hidden content are consumed, not drawn.
        {"/OC /Off BDC BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI /F Do EMC BI /W 1 /H 1 /CS /G /BPC 8 ID \x80 EI",
         "DrawGraphic 1x1 0 1 1 1 0 0"},
        // A tag other than /OC, and an unknown name, change nothing.
        {"/Span /Off BDC /OC /Nothing BDC 0 0 1 1 re f EMC EMC", (Square + "Fill")},
    };
    for (const auto& [content, expected] : cases)
        EXPECT_EQ(RunConfigured(content, FConfig), expected) << content;
    EXPECT_TRUE(Warned("Optional content /Nothing not found"));
    EXPECT_EQ(RunConfigured("EMC 0 0 1 1 re f", FConfig), Square + "Fill");
    EXPECT_TRUE(Warned("EMC without its BMC or BDC"));
}

TEST_F(OptionalContentTest, DefaultConfigurationDecides)
{
    const std::string hidden = Square + "EndPath", shown = Square + "Fill";
    const auto run = [&](const char* name, const TPDFDictionary* config) {
        return RunConfigured(std::string("/OC /") + name + " BDC 0 0 1 1 re f EMC", config);
    };
    // Listed OFF hides; the usage alone does not where a configuration exists.
    EXPECT_EQ(run("Off", FConfig), hidden);
    EXPECT_EQ(run("On", FConfig), shown);
    EXPECT_EQ(run("Usage", FConfig), shown);
    // Without a configuration the group's viewing usage decides.
    EXPECT_EQ(run("Off", nullptr), shown);
    EXPECT_EQ(run("Usage", nullptr), hidden);
    // BaseState OFF hides all but those listed ON.
    TPDFDictionary* base = Dictionary("<< /D << /BaseState /OFF /ON [] >> >>");
    PDFCast<TPDFArray>(PDFCast<TPDFDictionary>(base->GetValue("D"))->GetValue("ON"))->Add(FOn);
    EXPECT_EQ(run("On", base), shown);
    EXPECT_EQ(run("Usage", base), hidden);
    // The View event of /AS applies the usage of the groups it names.
    TPDFDictionary* automatic = Dictionary("<< /D << /AS [<< /Event /View /Category [/View] >>] >> >>");
    TPDFArray* as = PDFCast<TPDFArray>(PDFCast<TPDFDictionary>(automatic->GetValue("D"))->GetValue("AS"));
    TPDFArray* groups = FStore.NewArray();
    groups->Add(FUsage);
    PDFCast<TPDFDictionary>(as->GetItem(0))->SetValue("OCGs", groups);
    EXPECT_EQ(run("Usage", automatic), hidden);
    EXPECT_EQ(run("On", automatic), shown);
}

TEST_F(OptionalContentTest, MembershipPoliciesAndExpressions)
{
    struct TPolicy {
        std::string Entries;
        std::vector<TPDFIndRef*> Groups;
        bool Visible;
    };
    const std::vector<TPolicy> cases = {
        {"", {FOn, FOff}, true},
        {"/P /AnyOn", {FOff}, false},
        {"/P /AllOn", {FOn, FOff}, false},
        {"/P /AllOn", {FOn}, true},
        {"/P /AnyOff", {FOn, FOff}, true},
        {"/P /AnyOff", {FOn}, false},
        {"/P /AllOff", {FOff}, true},
        {"/P /AllOff", {FOn, FOff}, false},
        // No groups: no effect.
        {"/P /AllOff", {}, true},
        // An expression decides instead of the groups.
        {"/P /AnyOn /VE [/Not 2 0 R]", {FOff}, true},
        {"/VE [/And 1 0 R 2 0 R]", {FOn}, false},
        {"/VE [/Or 2 0 R [/Not [/And 1 0 R 2 0 R]]]", {}, true},
    };
    for (const TPolicy& c : cases) {
        Membership(c.Entries, c.Groups);
        EXPECT_EQ(RunConfigured("/OC /M BDC 0 0 1 1 re f EMC", FConfig), Square + (c.Visible ? "Fill" : "EndPath"))
            << c.Entries << " over " << c.Groups.size() << " groups";
    }
}

TEST_F(OptionalContentTest, ExpressionsThatShareTheirPartsStayBounded)
{
    // Each level names the one below twice: 2^60 evaluations without a bound.
    TPDFObject* below = FOff;
    for (int level = 0; level < 60; ++level) {
        TPDFArray* expression = FStore.NewArray();
        expression->Add(FStore.NewName("Or"));
        expression->Add(below);
        expression->Add(below);
        below = Indirect(expression, 100 + level);
    }
    TPDFOptionalContent optional(FConfig);
    TPDFDictionary* membership = Dictionary("<< /Type /OCMD >>");
    membership->SetValue("VE", below);
    // What it answers past the bound matters less than that it answers.
    optional.Visible(membership);
}

} // namespace
} // namespace pw::pdf
