// Opens an arbitrary file as a document and works its page tree: counts the
// pages, selects each of the first ones with its size, resources, inherited
// boxes and content, finds its number back, walks the outline to the pages
// it points to, loads the form, copies the first page into a new document,
// adds a page and deletes the first, and saves; the saved files must open
// again.
#include "pdf/document/PDFDocument.h"
#include "pdf/document/PDFPageTree.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pw::pdf::TPDFContext context;
    pw::pdf::TPDFDocument document(context);
    if (!document.LoadFromString(std::string(reinterpret_cast<const char*>(data), size)))
        return 0;
    pw::pdf::TPDFPageTree& tree = document.PageTree();
    const int32_t count = document.PageCount();
    for (int32_t n = 1; n <= std::min(count, 64); ++n) {
        tree.SelectPage(n);
        (void)tree.PageWidth();
        (void)tree.PageHeight();
        (void)tree.GetResources();
        (void)tree.JoinedContent().size();
        for (const char* key : {"MediaBox", "CropBox", "Rotate"})
            (void)pw::pdf::InheritedPageValue(tree.SelectedPageDictionary(), key);
        if (document.PageNumberOfPage(tree.SelectedPageDictionary()) != n)
            __builtin_trap();
    }
    // The outline as the import walks it; cycles and the item limit end it.
    std::vector<pw::pdf::TPDFIndRef*> pending;
    if (pw::pdf::TPDFIndRef* first = document.FirstOutline())
        pending.push_back(first);
    std::size_t items = 0;
    while (!pending.empty()) {
        pw::pdf::TPDFIndRef* item = pending.back();
        pending.pop_back();
        if (++items > std::size_t(context.Limits().OutlineItemLimit) + 1)
            __builtin_trap();
        (void)document.OutlineTitle(item);
        const int32_t page = document.OutlineItemPage(item);
        if (page < 0 || page > count)
            __builtin_trap();
        if (pw::pdf::TPDFIndRef* next = document.NextOutline(item))
            pending.push_back(next);
        if (pw::pdf::TPDFIndRef* child = document.FirstChildOutline(item))
            pending.push_back(child);
    }
    (void)document.LoadForm();
    // The first page copied into a one-page document, which must open again.
    if (count > 0 && document.HighestObjectNumber() <= 200000) {
        pw::pdf::TPDFDocument copy(context);
        copy.NewDocument();
        if (copy.CopyPages(document, "1")) {
            pw::pdf::TPDFDocument reopened(context);
            if (!reopened.LoadFromString(copy.SaveToString()) || reopened.PageCount() != 1)
                __builtin_trap();
        }
    }
    if (document.HighestObjectNumber() > 200000)
        return 0;
    tree.AddPages(count + 1, 1, 200, 300);
    // New objects take the numbers after the highest one in the file, which a
    // dangling reference of the tree may already name: only the new page is sure.
    if (document.PageCount() < 1)
        __builtin_trap();
    tree.DeletePages(1, 1);
    const std::string saved = document.SaveToString();
    if (saved.empty())
        return 0;
    pw::pdf::TPDFDocument reopened(context);
    if (!reopened.LoadFromString(saved))
        __builtin_trap();
    return 0;
}
