// Copying pages of another document into this one, with their inherited
// values made explicit and every object they reach copied once.
#include "pdf/document/LeafPDFUnicode.h"
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFForm.h"
#include "pdf/document/PDFOptionalContent.h"
#include "pdf/document/PDFPageTree.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace pw::pdf {

namespace {

// Where an unselected source page is referred to, the copy refers to object 1.
constexpr int32_t ExcludedTarget = 1;

// One copy: objects travel as PDF text, parsed into the destination's store,
// with their references renumbered. An object met for the first time gets
// its destination number at once and is queued, so a deep chain of
// references is copied in a loop, not by recursion.
class TPageCopier {
public:
    TPageCopier(TPDFDocument& source, TPDFDocument& destination) : FSource(source), FDestination(destination) {}

    void MapObject(int32_t sourceNumber, int32_t destinationNumber) { FMap[sourceNumber] = destinationNumber; }
    void Exclude(int32_t sourceNumber) { FExcluded.insert(sourceNumber); }
    // The destination's number of a source object that the copy reached; 0 when it reached none.
    int32_t Copied(int32_t sourceNumber) const
    {
        const auto mapped = FMap.find(sourceNumber);
        return mapped != FMap.end() && !FExcluded.contains(sourceNumber) ? mapped->second : 0;
    }

    // Every entry of from, translated, set under the same key in into (except the skipped key).
    void CopyDictionaryEntries(TPDFDictionary& from, TPDFDictionary& into, std::string_view skippedKey = {})
    {
        for (int i = 0; i < from.Count(); ++i) {
            TPDFName* key = nullptr;
            TPDFObject* value = nullptr;
            if (!from.GetEntry(i, key, value) || key->GetValue() == skippedKey)
                continue;
            into.SetValue(key->GetValue(), Translate(value));
        }
        CopyQueued();
    }

private:
    // The object in the destination's store, its references renumbered.
    TPDFObject* Translate(TPDFObject* object)
    {
        TPDFStructure& store = FDestination.ObjectStore();
        if (!object)
            return store.NewNull();
        if (auto* stream = PDFCast<TPDFStream>(object)) {
            // The data as loaded: a protected source has already decrypted it.
            auto* dictionary = PDFCast<TPDFDictionary>(store.ParseObject(stream->GetDictionary()->WriteText()));
            if (!dictionary)
                dictionary = store.NewDictionary();
            dictionary->RemoveEntry("Length");
            Renumber(dictionary);
            TPDFStream* copy = store.NewStreamWithDictionary(dictionary, {});
            CopyRawData(*stream, *copy);
            return copy;
        }
        TPDFObject* copy = store.ParseObject(object->WriteText());
        if (!copy)
            return store.NewNull();
        Renumber(copy);
        return copy;
    }

    // Data that lies in the source's bytes as read is viewed there until the
    // copy is written, with a share in what keeps those bytes, so that a
    // large picture is not held again and outlives a discarded source. Data
    // the source made or decrypted is its own, and is copied.
    void CopyRawData(const TPDFStream& stream, TPDFStream& copy)
    {
        const std::string_view data = stream.GetRawData();
        const std::string_view bytes = FSource.Bytes();
        const bool inBytes = !data.empty() && !bytes.empty() && std::less_equal<>()(bytes.data(), data.data()) &&
                             std::less_equal<>()(data.data() + data.size(), bytes.data() + bytes.size());
        if (inBytes && FSource.BytesKeeper())
            copy.SetRawView(data, FSource.BytesKeeper());
        else
            copy.SetRawData(std::string(data));
    }

    void Renumber(TPDFObject* copy)
    {
        std::vector<TPDFObject*> pending{copy};
        while (!pending.empty()) {
            TPDFObject* item = pending.back();
            pending.pop_back();
            if (auto* reference = PDFCast<TPDFIndRef>(item)) {
                reference->SetReferencedNumber(Target(reference->ReferencedNumber()));
                reference->SetReferencedGeneration(0);
            } else if (auto* array = PDFCast<TPDFArray>(item)) {
                for (int i = 0; i < array->Count(); ++i)
                    pending.push_back(array->GetItem(i));
            } else if (auto* dictionary = PDFCast<TPDFDictionary>(item)) {
                for (int i = 0; i < dictionary->Count(); ++i) {
                    TPDFName* key = nullptr;
                    TPDFObject* value = nullptr;
                    if (dictionary->GetEntry(i, key, value))
                        pending.push_back(value);
                }
            } else if (auto* stream = PDFCast<TPDFStream>(item)) {
                pending.push_back(stream->GetDictionary());
            }
        }
    }

    int32_t Target(int32_t sourceNumber)
    {
        if (FExcluded.contains(sourceNumber))
            return ExcludedTarget;
        if (auto mapped = FMap.find(sourceNumber); mapped != FMap.end())
            return mapped->second;
        // Numbered before it is copied, so that cycles end here.
        TPDFIndObj* placeholder = FDestination.AddIndirectObject(FDestination.ObjectStore().NewNull());
        FMap[sourceNumber] = placeholder->ObjectNumber();
        FQueue.emplace_back(sourceNumber, placeholder);
        return placeholder->ObjectNumber();
    }

    void CopyQueued()
    {
        while (!FQueue.empty()) {
            auto [sourceNumber, target] = FQueue.front();
            FQueue.pop_front();
            TPDFObject* copy = Translate(FSource.GetObject(sourceNumber));
            copy->SetIndirect(target->ObjectNumber(), target->Generation());
            target->SetObject(copy);
        }
    }

    TPDFDocument& FSource;
    TPDFDocument& FDestination;
    std::unordered_map<int32_t, int32_t> FMap;
    std::unordered_set<int32_t> FExcluded;
    std::deque<std::pair<int32_t, TPDFIndObj*>> FQueue;
};

// The source's optional-content configuration cut down to the groups that
// the copied pages reach, which the copy has made objects of already: its
// default configuration's entries as far as they name those groups, so that
// the copy shows and hides what its pages did. Alternative configurations
// are left out.
class TOptionalContentCopier {
public:
    TOptionalContentCopier(const TPageCopier& pages, TPDFStructure& store) : FPages(pages), FStore(store) {}

    // The destination's /OCProperties; none when the pages reach no group.
    TPDFDictionary* Copy(const TPDFDictionary& properties)
    {
        TPDFArray* groups = Groups(properties.GetValue("OCGs"));
        if (!groups)
            return nullptr;
        TPDFDictionary* copy = FStore.NewDictionary();
        copy->SetValue("OCGs", groups);
        TPDFDictionary* config = FStore.NewDictionary();
        if (const auto* from = PDFCast<TPDFDictionary>(PDFDereference(properties.GetValue("D")))) {
            for (const char* key : {"Name", "Creator", "BaseState", "Intent", "ListMode"})
                if (TPDFObject* value = Plain(from->GetValue(key), 0))
                    config->SetValue(key, value);
            for (const char* key : {"ON", "OFF", "Locked"})
                if (TPDFArray* list = Groups(from->GetValue(key)))
                    config->SetValue(key, list);
            if (TPDFArray* order = Order(from->GetValue("Order"), 0))
                config->SetValue("Order", order);
            if (TPDFArray* radio = RadioGroups(from->GetValue("RBGroups")))
                config->SetValue("RBGroups", radio);
            if (TPDFArray* automatic = Usage(from->GetValue("AS")))
                config->SetValue("AS", automatic);
        }
        copy->SetValue("D", config);
        return copy;
    }

private:
    // Deepest /Order nesting copied, and most items of it read (an array
    // may name itself, or another twice, at every level); beyond, the rest
    // is left out.
    static constexpr int DepthLimit = 32;
    static constexpr int OrderItemLimit = 10000;

    // A reference to a group that the copy reached, to the copy; none for anything else.
    TPDFIndRef* Group(const TPDFObject* item) const
    {
        const auto* reference = PDFCast<TPDFIndRef>(item);
        const int32_t copied = reference ? FPages.Copied(reference->ReferencedNumber()) : 0;
        return copied > 0 ? FStore.NewIndRef(copied, 0) : nullptr;
    }

    // The groups of a list (or a single group) that the copy reached; none when it reached none.
    TPDFArray* Groups(const TPDFObject* list) const
    {
        TPDFArray* groups = FStore.NewArray();
        if (const auto* array = PDFCast<TPDFArray>(PDFDereference(list))) {
            for (int i = 0; i < array->Count(); ++i)
                if (TPDFIndRef* group = Group(array->GetItem(i)))
                    groups->Add(group);
        } else if (TPDFIndRef* group = Group(list)) {
            groups->Add(group);
        }
        return groups->Count() > 0 ? groups : nullptr;
    }

    // A viewer's tree of groups: a group followed by an array of the groups
    // below it, or an array with a label first. A branch that keeps no
    // group goes, its label with it; the groups below a group that goes
    // take its place.
    TPDFArray* Order(const TPDFObject* order, int depth) const
    {
        const auto* array = PDFCast<TPDFArray>(PDFDereference(order));
        if (!array || depth >= DepthLimit)
            return nullptr;
        TPDFArray* copy = FStore.NewArray();
        bool grouped = false;
        bool parentLeft = false;
        for (int i = 0; i < array->Count() && ++FOrderItems <= OrderItemLimit; ++i) {
            const TPDFObject* item = array->GetItem(i);
            const bool reference = PDFCast<TPDFIndRef>(item) != nullptr;
            const bool below = parentLeft;
            parentLeft = false;
            if (TPDFIndRef* group = Group(item)) {
                copy->Add(group);
                grouped = true;
            } else if (PDFCast<TPDFString>(PDFDereference(item))) {
                if (TPDFObject* label = Plain(item, 0))
                    copy->Add(label);
            } else if (TPDFArray* branch = Order(item, depth + 1)) {
                if (below) {
                    for (int k = 0; k < branch->Count(); ++k)
                        copy->Add(branch->GetItem(k));
                } else {
                    copy->Add(branch);
                }
                grouped = true;
            } else {
                parentLeft = reference;
            }
        }
        return grouped ? copy : nullptr;
    }

    TPDFArray* RadioGroups(const TPDFObject* list) const
    {
        const auto* array = PDFCast<TPDFArray>(PDFDereference(list));
        TPDFArray* copy = FStore.NewArray();
        for (int i = 0; array && i < array->Count(); ++i)
            if (TPDFArray* groups = Groups(array->GetItem(i)))
                copy->Add(groups);
        return copy->Count() > 0 ? copy : nullptr;
    }

    // The usage applications whose groups the copy reached.
    TPDFArray* Usage(const TPDFObject* list) const
    {
        const auto* array = PDFCast<TPDFArray>(PDFDereference(list));
        TPDFArray* copy = FStore.NewArray();
        for (int i = 0; array && i < array->Count(); ++i) {
            const auto* application = PDFCast<TPDFDictionary>(PDFDereference(array->GetItem(i)));
            TPDFArray* groups = application ? Groups(application->GetValue("OCGs")) : nullptr;
            if (!groups)
                continue;
            TPDFDictionary* entry = FStore.NewDictionary();
            for (const char* key : {"Event", "Category"})
                if (TPDFObject* value = Plain(application->GetValue(key), 0))
                    entry->SetValue(key, value);
            entry->SetValue("OCGs", groups);
            copy->Add(entry);
        }
        return copy->Count() > 0 ? copy : nullptr;
    }

    // A name, string, number or boolean, or an array of them, copied; none
    // for anything else, whose references would not fit the destination.
    TPDFObject* Plain(const TPDFObject* value, int depth) const
    {
        value = PDFDereference(value);
        if (!value || depth > 1)
            return nullptr;
        if (const auto* array = PDFCast<TPDFArray>(value)) {
            TPDFArray* copy = FStore.NewArray();
            for (int i = 0; i < array->Count(); ++i)
                if (TPDFObject* item = Plain(array->GetItem(i), depth + 1))
                    copy->Add(item);
            return copy;
        }
        const char tag = value->Tag();
        if (tag != TPDFName::KindTag && tag != TPDFString::KindTag && tag != TPDFNumeric::KindTag &&
            tag != TPDFBoolean::KindTag)
            return nullptr;
        return FStore.ParseObject(value->WriteText());
    }

    const TPageCopier& FPages;
    TPDFStructure& FStore;
    mutable int FOrderItems = 0;
};

// Sets the page's own value of key to its inherited one, or to fallback.
void MakeExplicit(TPDFDictionary& page, std::string_view key, TPDFObject* fallback)
{
    TPDFObject* value = InheritedPageValue(&page, key, false);
    page.SetValue(key, value ? value : fallback);
}

} // namespace

bool TPDFDocument::CopyPages(TPDFDocument& source, std::string_view range)
{
    if (&source == this || !FPageTree->Root())
        return false;
    try {
        const int32_t sourcePages = source.PageCount();
        TLeafPDFPageList selected;
        if (!ParsePageRange(range, 1, sourcePages, false, false, false, false, true, selected) || selected.empty())
            return false;

        const int32_t before = PageCount();
        FPageTree->AddPages(before + 1, static_cast<int32_t>(selected.size()), DefaultPageWidth, DefaultPageHeight);
        FPageTree->DeletePages(before, 1);
        // The copies follow the pages kept; a destination without pages had none to delete.
        const int32_t firstCopy = std::max(before, 1);

        TPageCopier copier(source, *this);
        std::unordered_set<int32_t> wanted(selected.begin(), selected.end());
        int32_t k = 0;
        for (int32_t n = 1; n <= sourcePages; ++n) {
            TPDFDictionary* page = source.PageTree().GetPageDictionary(n);
            if (!page)
                continue;
            if (!wanted.contains(n)) {
                copier.Exclude(page->ObjectNumber());
                continue;
            }
            TPDFDictionary* copy = FPageTree->GetPageDictionary(firstCopy + k++);
            if (copy)
                copier.MapObject(page->ObjectNumber(), copy->ObjectNumber());
        }

        TPDFStructure& from = source.ObjectStore();
        k = 0;
        for (int32_t n : selected) {
            TPDFDictionary* page = source.PageTree().GetPageDictionary(n);
            TPDFDictionary* copy = FPageTree->GetPageDictionary(firstCopy + k++);
            if (!page || !copy)
                continue;
            MakeExplicit(*page, "MediaBox", from.NewIntegerArray({0, 0, 612, 792}));
            MakeExplicit(*page, "CropBox", page->GetValue("MediaBox"));
            MakeExplicit(*page, "Rotate", from.NewNumeric(0));
            MakeExplicit(*page, "Resources", from.NewDictionary());
            TPDFObject* parent = copy->GetValue("Parent");
            // The copy's /Parent stays; the source's would drag its whole page tree along.
            copier.CopyDictionaryEntries(*page, *copy, "Parent");
            if (parent)
                copy->SetValue("Parent", parent);
        }

        if (source.LoadForm() && source.Form()) {
            CreateForm();
            if (LoadForm() && Form())
                copier.CopyDictionaryEntries(*source.Form()->Dictionary(), *Form()->Dictionary());
            // Read again with the copied fields on the next request.
            FForm.reset();
            FFormLookedFor = false;
        }
        // The copied pages' layers show and hide as in the source.
        if (const TPDFDictionary* properties = PDFOptionalContentProperties(source.GetCatalog()))
            if (TPDFDictionary* catalog = GetCatalog())
                if (TPDFDictionary* copied = TOptionalContentCopier(copier, *FStore).Copy(*properties))
                    catalog->SetValue("OCProperties", copied);
        FPageTree->Refresh();
        return true;
    } catch (const PDFError& error) {
        FContext->Warn(std::string("Pages not copied: ") + error.what());
    }
    return false;
}

} // namespace pw::pdf
