#pragma once

// Which optional content shows: the groups' states in the document's
// default configuration (/OCProperties /D: /BaseState, /ON, /OFF, and the
// viewing usage of the groups that its /AS names for the View event), and
// membership dictionaries over them (/OCGs with a /P policy, or a /VE
// expression). Without a configuration a group shows unless its own usage
// turns it off for viewing.

#include <unordered_set>

namespace pw::pdf {

class TPDFArray;
class TPDFDictionary;
class TPDFObject;

// Visibility expressions nest at most this deep, and one is evaluated in at
// most so many steps (shared parts counted each time); beyond, a part counts as shown.
inline constexpr int PDFVisibilityDepthLimit = 64;
inline constexpr int PDFVisibilityStepLimit = 10000;

// The catalog's /OCProperties, which decide what optional content shows; none when it has none.
const TPDFDictionary* PDFOptionalContentProperties(const TPDFDictionary* catalog);

class TPDFOptionalContent {
public:
    // properties is the catalog's /OCProperties; none when it has none.
    explicit TPDFOptionalContent(const TPDFDictionary* properties = nullptr);

    // Whether content marked with a group or a membership dictionary (or a
    // reference to one) shows; anything else shows.
    bool Visible(const TPDFObject* object) const;
    // Whether an object that may carry an /OC entry (a Form or Image
    // XObject, an annotation or its appearance) shows.
    bool Shows(const TPDFDictionary& object) const;
    // The state of one group.
    bool GroupOn(const TPDFDictionary& group) const;

private:
    bool MembershipVisible(const TPDFDictionary& membership) const;
    bool Expression(const TPDFObject* object, int depth, int& steps) const;
    void Collect(const TPDFObject* list, std::unordered_set<const TPDFDictionary*>& into) const;
    static bool ViewStateOff(const TPDFDictionary& group);

    bool FConfigured = false;
    bool FBaseOn = true;
    std::unordered_set<const TPDFDictionary*> FOn;
    std::unordered_set<const TPDFDictionary*> FOff;
    // Groups whose viewing usage sets their state.
    std::unordered_set<const TPDFDictionary*> FByUsage;
};

} // namespace pw::pdf
