#pragma once

// The marked-content sequences (BMC or BDC ... EMC) of one content and the
// optional content among them: a /OC sequence whose group or membership
// dictionary is off hides what the content shows up to its EMC, the
// sequences nested in it included. The renderer and the text extractor
// follow a content's sequences through one of these, so that a page's
// picture and its text hide the same.

#include <cstddef>
#include <string_view>

namespace pw::pdf {

class TPDFDictionary;
class TPDFObject;
class TPDFOptionalContent;
struct TPDFOperand;

class TPDFMarkedContent {
public:
    // BMC (no properties) or BDC with its properties operand, in a content
    // whose resources (may be none) name the property lists. False when an
    // /OC sequence names properties that the resources lack: it hides nothing.
    bool Begin(std::string_view tag, const TPDFOperand* properties, const TPDFDictionary* resources,
               const TPDFOptionalContent& optional);
    // EMC. False when no sequence is open: the EMC changes nothing.
    bool End();
    // Inside a hidden sequence.
    bool Hidden() const { return FHiddenFrom != NotHidden; }

    // The group or membership dictionary that the properties of a /OC
    // sequence name in the resources' /Properties (the later of two
    // /Properties entries, as the parser keeps it); none for a property
    // list written in the content, which cannot refer to a group.
    static const TPDFObject* OptionalMarker(const TPDFOperand& properties, const TPDFDictionary* resources);

private:
    static constexpr std::size_t NotHidden = std::size_t(-1);
    // Open sequences, and the depth at which the hidden one began.
    std::size_t FDepth = 0;
    std::size_t FHiddenFrom = NotHidden;
};

} // namespace pw::pdf
