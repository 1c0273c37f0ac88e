#pragma once

// The interactive form of a document: the /AcroForm dictionary with its
// field tree flattened into a list, as copying pages carries it over.

#include "pdf/document/PDFStructure.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pw::pdf {

class TPDFForm;

// A field kind, from /FT and the button flags.
enum TPDFFieldKind : int {
    pdfFieldUnknown = 0,
    pdfFieldText = 1,
    pdfFieldPushButton = 2,
    pdfFieldCheckBox = 3,
    pdfFieldRadioButton = 4,
    pdfFieldChoice = 5,
    pdfFieldSignature = 6,
    // A field of unknown kind that has children.
    pdfFieldGroup = 7,
};

class TPDFField {
public:
    static constexpr int32_t FlagRadio = 32768;
    static constexpr int32_t FlagPushButton = 65536;

    // Reads the kind, the rectangle (corners ordered) and the title.
    void Load(TPDFDictionary* dictionary);
    int Kind() const;
    // The value of key on the dictionary or, failing that, on its /Parent
    // chain; a chain that loops or runs too deep ends with a warning.
    static TPDFObject* InheritedValue(TPDFDictionary* dictionary, std::string_view key);

    TPDFDictionary* Dictionary = nullptr;
    TPDFIndRef* Reference = nullptr;
    TPDFField* Parent = nullptr;
    TPDFForm* Form = nullptr;
    bool HasChildren = false;
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    std::u16string Title;
    std::vector<std::string> Items;

private:
    int FKind = pdfFieldUnknown;
};

class TPDFForm {
public:
    using TResolve = std::function<TPDFObject*(TPDFIndRef* reference)>;

    // Reads /Fields into the flat field list, depth first, and gives the
    // form /CO and /DR when it lacks them.
    void Load(TPDFDictionary* dictionary);
    // Adds the field that reference leads to, and its kids; a field met a
    // second time (a /Kids loop) is passed over with a warning.
    void AddField(TPDFField* parent, TPDFIndRef* reference);

    TPDFDictionary* Dictionary() const { return FDictionary; }
    TPDFArray* Fields() const { return FFields; }
    TPDFArray* CalculationOrder() const { return FCO; }
    TPDFDictionary* DefaultResources() const { return FDR; }
    int FieldCount() const { return static_cast<int>(FFieldList.size()); }
    TPDFField* Field(int index) const { return FFieldList[static_cast<std::size_t>(index)].get(); }
    // None unless set: references are then resolved by the store.
    void SetResolve(TResolve resolve) { FResolve = std::move(resolve); }

private:
    TPDFObject* Resolve(TPDFObject* object) const;

    TPDFDictionary* FDictionary = nullptr;
    TPDFArray* FFields = nullptr;
    TPDFArray* FCO = nullptr;
    TPDFDictionary* FDR = nullptr;
    std::vector<std::unique_ptr<TPDFField>> FFieldList;
    std::unordered_set<const TPDFObject*> FSeen;
    TResolve FResolve;
};

} // namespace pw::pdf
