// Outlines, destinations, named destinations and the interactive form.
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/PDFNameTree.h"
#include "pdf/document/PDFPageTree.h"

#include <algorithm>
#include <cstdint>

namespace pw::pdf {

namespace {

// Parent number recorded for the first top-level item, marking it as reached from the outline root
// rather than from another item.
constexpr int32_t OutlineRootLink = -1;

TPDFDictionary* ItemDictionary(TPDFIndRef* item)
{
    return item ? PDFCast<TPDFDictionary>(item->Resolve()) : nullptr;
}

// Resolves one level only, so a reference that leads to another reference is returned still
// unresolved.
TPDFObject* FollowOnce(TPDFObject* object)
{
    if (auto* reference = PDFCast<TPDFIndRef>(object))
        return reference->Resolve();
    return object;
}

} // namespace

TPDFIndRef* TPDFDocument::GetOutlinesRoot()
{
    // A catalog /Outlines that is not a reference to an untyped or Outlines-typed dictionary is
    // replaced by a new empty one. Even a read can therefore change the catalog.
    TPDFDictionary* catalog = GetCatalog();
    if (auto* reference = PDFCast<TPDFIndRef>(catalog->GetValue("Outlines"))) {
        auto* root = PDFCast<TPDFDictionary>(reference->Resolve());
        if (root && (root->GetTypeName().empty() || root->GetTypeName() == "Outlines"))
            return reference;
    }
    TPDFIndRef* reference = AddIndirectRef(FStore->NewDictionary());
    catalog->SetValue("Outlines", reference);
    return reference;
}

TPDFIndRef* TPDFDocument::FirstOutline()
{
    // Each walk starts with an empty map. For every item reached, the map keeps the item and link
    // ('F' for /First, 'N' for /Next) through which it was first reached.
    FOutlineLinks.clear();
    FOutlineLimitWarned = false;
    try {
        TPDFDictionary* root = ItemDictionary(GetOutlinesRoot());
        auto* first = root ? PDFCast<TPDFIndRef>(root->GetValue("First")) : nullptr;
        if (!first)
            return nullptr;
        FOutlineLinks.emplace(first->ReferencedNumber(), std::make_pair(OutlineRootLink, 'F'));
        return first;
    } catch (const PDFError& error) {
        FContext->Warn(std::string("Outline not read: ") + error.what());
    }
    return nullptr;
}

TPDFIndRef* TPDFDocument::FirstChildOutline(TPDFIndRef* item)
{
    return LinkedOutline(item, 'F');
}

TPDFIndRef* TPDFDocument::NextOutline(TPDFIndRef* item)
{
    return LinkedOutline(item, 'N');
}

TPDFIndRef* TPDFDocument::LinkedOutline(TPDFIndRef* item, char link)
{
    try {
        TPDFDictionary* dictionary = ItemDictionary(item);
        auto* target = dictionary ? PDFCast<TPDFIndRef>(dictionary->GetValue(link == 'F' ? "First" : "Next")) : nullptr;
        if (!target)
            return nullptr;
        // A known target is returned again only when it is reached through the same item and link,
        // as when one branch is walked twice. If item 7's /Next leads back to item 5, first
        // reached from the root, the walk ends there with a warning.
        const auto via = std::make_pair(item->ReferencedNumber(), link);
        auto known = FOutlineLinks.find(target->ReferencedNumber());
        if (known != FOutlineLinks.end()) {
            if (known->second == via)
                return target;
            FContext->Warn("Outline item " + std::to_string(target->ReferencedNumber()) +
                               " is reached a second time; the outline ends there",
                           item->ReferencedNumber());
            return nullptr;
        }
        // A negative limit counts as 0, which lets FirstOutline still return the first item while
        // every further link returns none. With a limit of 3, the first item and two more are
        // reached.
        const auto limit = static_cast<std::size_t>(std::max(0, FContext->Limits().OutlineItemLimit));
        if (FOutlineLinks.size() >= limit) {
            // Warned once per walk; FirstOutline clears the flag.
            if (!FOutlineLimitWarned)
                FContext->Warn("The outline has more than " + std::to_string(limit) + " items; the rest is left out",
                               item->ReferencedNumber());
            FOutlineLimitWarned = true;
            return nullptr;
        }
        FOutlineLinks.emplace(target->ReferencedNumber(), via);
        return target;
    } catch (const PDFError& error) {
        FContext->Warn(std::string("Outline not read: ") + error.what(), item ? item->ReferencedNumber() : -1);
    }
    return nullptr;
}

std::u16string TPDFDocument::OutlineTitle(TPDFIndRef* item)
{
    try {
        TPDFDictionary* dictionary = ItemDictionary(item);
        if (auto* title = dictionary ? PDFCast<TPDFString>(dictionary->GetValue("Title", true)) : nullptr)
            return title->GetText();
    } catch (const PDFError& error) {
        FContext->Warn(std::string("Outline title not read: ") + error.what(), item->ReferencedNumber());
    }
    return {};
}

TPDFObject* TPDFDocument::OutlineDest(TPDFIndRef* item)
{
    TPDFDictionary* dictionary = ItemDictionary(item);
    return dictionary ? dictionary->GetValue("Dest", true) : nullptr;
}

TPDFDictionary* TPDFDocument::OutlineAction(TPDFIndRef* item)
{
    TPDFDictionary* dictionary = ItemDictionary(item);
    return dictionary ? PDFCast<TPDFDictionary>(dictionary->GetValue("A", true)) : nullptr;
}

int32_t TPDFDocument::OutlineItemPage(TPDFIndRef* item)
{
    try {
        // A direct /Dest wins over the action's /D. A result of 0 means no page was found.
        TPDFObject* destination = OutlineDest(item);
        if (!destination)
            destination = ActionDestination(OutlineAction(item));
        return destination ? DestinationPage(destination) : 0;
    } catch (const PDFError& error) {
        FContext->Warn(std::string("Outline destination not read: ") + error.what(), item->ReferencedNumber());
    }
    return 0;
}

TPDFObject* TPDFDocument::ActionDestination(TPDFDictionary* action)
{
    return action ? action->GetValue("D", true) : nullptr;
}

TPDFArray* TPDFDocument::ResolveDestination(TPDFObject* destination)
{
    // An array is used as it is, and a dictionary gives its /D. A string or name is looked up, and
    // the result is followed once more and handled in the same two ways.
    destination = FollowOnce(destination);
    if (auto* array = PDFCast<TPDFArray>(destination))
        return array;
    if (auto* dictionary = PDFCast<TPDFDictionary>(destination))
        return PDFCast<TPDFArray>(dictionary->GetValue("D", true));
    TPDFObject* named = nullptr;
    if (auto* text = PDFCast<TPDFString>(destination))
        named = FindNamedDestination(text->GetValue());
    else if (auto* name = PDFCast<TPDFName>(destination))
        named = FindNamedDestination(name->GetValue());
    named = FollowOnce(named);
    if (auto* array = PDFCast<TPDFArray>(named))
        return array;
    if (auto* dictionary = PDFCast<TPDFDictionary>(named))
        return PDFCast<TPDFArray>(dictionary->GetValue("D", true));
    return nullptr;
}

int32_t TPDFDocument::DestinationPage(TPDFObject* destination)
{
    TPDFArray* array = ResolveDestination(destination);
    if (!array || array->Count() == 0)
        return 0;
    int32_t page = 0;
    // A numeric first item is a 0-based page index, so 4 means page 5. The array's first item is
    // overwritten with a reference to that page, which changes the destination in place. INT32_MAX
    // gives 0, avoiding overflow.
    if (auto* index = PDFCast<TPDFNumeric>(array->GetItem(0))) {
        page = index->GetInteger() < INT32_MAX ? index->GetInteger() + 1 : 0;
        TPDFDictionary* target = FPageTree->GetPageDictionary(page);
        if (target && target->IsIndirect())
            array->SetItem(0, FStore->NewIndRef(target->ObjectNumber(), target->Generation()));
    }
    // Reached both with an original reference and with one just written. A number whose page was
    // not found, or was not indirect, falls through to the range check below.
    if (auto* reference = PDFCast<TPDFIndRef>(array->GetItem(0))) {
        // Positions come from the walked tree, so a /Count that lies cannot misplace them.
        return PageNumberOfPage(PDFCast<TPDFDictionary>(reference->Resolve()));
    }
    return page >= 1 && page <= FPageTree->PageCount() ? page : 0;
}

int32_t TPDFDocument::PageIndexOfPageRef(TPDFIndRef* page)
{
    // The index is 0-based. A null or unknown page gives 0, the same as the first page.
    const int32_t number = page ? PageNumberOfPage(PDFCast<TPDFDictionary>(page->Resolve())) : 0;
    return number > 0 ? number - 1 : 0;
}

TPDFObject* TPDFDocument::FindNamedDestination(std::string_view name)
{
    TPDFDictionary* catalog = GetCatalog();
    // The catalog's /Dests dictionary is searched before the /Names tree.
    if (auto* dests = PDFCast<TPDFDictionary>(catalog->GetValue("Dests", true)))
        if (TPDFObject* found = dests->GetValue(name, true))
            return found;
    TPDFDictionary* tree = GetNamesTree("Dests");
    // The cached tree is rebuilt only when the /Dests tree root has changed.
    if (!FDestsTree || FDestsTree->Root() != tree)
        FDestsTree = std::make_unique<TPDFNameTree>(tree);
    return FollowOnce(FDestsTree->Lookup(name));
}

bool TPDFDocument::LoadForm()
{
    // Looked for once. A missing form keeps returning false until CreateForm clears the flag.
    if (!FFormLookedFor) {
        FFormLookedFor = true;
        if (auto* dictionary = PDFCast<TPDFDictionary>(GetCatalog()->GetValue("AcroForm", true))) {
            FForm = std::make_unique<TPDFForm>();
            FForm->Load(dictionary);
        }
    }
    return FForm != nullptr;
}

void TPDFDocument::CreateForm()
{
    TPDFDictionary* catalog = GetCatalog();
    // Any existing /AcroForm entry is kept as it is, whatever its value.
    if (catalog->GetValue("AcroForm"))
        return;
    TPDFDictionary* form = FStore->NewDictionary();
    form->SetValue("Fields", FStore->NewArray());
    catalog->SetValue("AcroForm", AddIndirectRef(form));
    // Cleared, so the next LoadForm reads the new dictionary.
    FForm.reset();
    FFormLookedFor = false;
}

} // namespace pw::pdf
