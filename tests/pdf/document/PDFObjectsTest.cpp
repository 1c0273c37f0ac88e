/*
 * Tests the PDF object model built through a TPDFStructure store. It covers how names, strings,
 * numbers, arrays, dictionaries and streams write as text, and how dictionaries and arrays are
 * edited and searched. Reference resolution goes through the store's ReferenceLookup callback.
 * Objects stay alive until Reset, and objects from another store are refused or copied. Output is
 * checked against the nesting limit, and text written by one store must parse back unchanged in
 * another.
 */
#include "pdf/document/PDFFilters.h"
#include "pdf/document/PDFStructure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>

using namespace pw::pdf;

namespace {

TEST(PDFObjects, NamesEscapeDelimitersWhiteSpaceAndHighBytes)
{
    TPDFStructure store;
    // Space and # are written as #20 and #23, because # itself starts an escape.
    EXPECT_EQ(store.NewName("A B#")->WriteText(), "/A#20B#23");
    EXPECT_EQ(store.NewName(std::string(1, char(200)))->WriteText(), "/#C8");
    EXPECT_EQ(store.NewName("")->WriteText(), "/");
    // The explicit length keeps the embedded NUL; delimiters, %, NUL and DEL are escaped, while ~
    // is written as is.
    EXPECT_EQ(store.NewName(std::string("a\0%()/<>[]{}\x7f~", 14))->WriteText(),
              "/a#00#25#28#29#2F#3C#3E#5B#5D#7B#7D#7F~");
}

TEST(PDFObjects, LiteralAndHexStrings)
{
    TPDFStructure store;
    // Parentheses and backslash get a backslash, and the carriage return becomes \r so it cannot
    // be read back as a line ending.
    EXPECT_EQ(store.NewString("(a)\\\r")->WriteText(), "(\\(a\\)\\\\\\r)");
    // Vertical tab has no escape in this writer and stays a raw byte.
    EXPECT_EQ(store.NewString("\b\t\n\f\v")->WriteText(), "(\\b\\t\\n\\f\v)");
    EXPECT_EQ(store.NewString(std::string("\x00\xAB", 2), TPDFString::ModeHex)->WriteText(), "<00AB>");
    EXPECT_EQ(store.NewString("", TPDFString::ModeHex)->WriteText(), "<>");
    // A byte without a byte order mark maps to the code point of the same value, so 0xE9 becomes
    // U+00E9.
    EXPECT_EQ(store.NewString("Caf\xE9")->GetText(), u"Caf\u00e9");
    // FE FF marks UTF-16BE, so the following bytes 00 41 decode to a single A.
    EXPECT_EQ(store.NewString(std::string("\xFE\xFF\x00\x41", 4), TPDFString::ModeHex)->GetText(), u"A");
}

TEST(PDFObjects, NumbersScalarsAndReferences)
{
    TPDFStructure store;
    struct Case {
        double value;
        const char* text;
    };
    // As many digits as reading the number back needs.
    for (const Case& c :
         {Case{1.00004, "1.00004"}, Case{-0.5, "-0.5"}, Case{123456789, "123456789"}, Case{2, "2"}, Case{0.5, "0.5"},
          Case{1e15, "1000000000000000"}, Case{-3.25, "-3.25"}, Case{0.00012, "0.00012"}})
        EXPECT_EQ(store.NewNumeric(c.value)->WriteText(), c.text) << c.value;
    // With 4 decimals, 1.00004 rounds to 1.0000 and the trailing zeros are dropped, leaving 1.
    store.SetNumberDecimals(4);
    EXPECT_EQ(store.NewNumeric(1.00004)->WriteText(), "1");

    EXPECT_EQ(store.NewNull()->WriteText(), "null");
    EXPECT_EQ(store.NewBoolean(true)->WriteText(), "true");
    EXPECT_EQ(store.NewBoolean(false)->WriteText(), "false");
    EXPECT_EQ(store.NewIndRef(12, 3)->WriteText(), "12 3 R");
}

TEST(PDFObjects, IntegerConversionRoundsHalfToEvenAndSaturates)
{
    TPDFStructure store;
    // Halves go to the even neighbour, out-of-range values clamp to the type's limits, and NaN
    // gives 0.
    EXPECT_EQ(store.NewNumeric(2.5)->GetInteger(), 2);
    EXPECT_EQ(store.NewNumeric(3.5)->GetInteger(), 4);
    EXPECT_EQ(store.NewNumeric(-2.5)->GetInteger(), -2);
    EXPECT_EQ(store.NewNumeric(1e300)->GetInteger(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(store.NewNumeric(-1e300)->GetInteger(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(store.NewNumeric(std::nan(""))->GetInteger(), 0);
    EXPECT_EQ(store.NewNumeric(1e300)->GetInt64(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(store.NewNumeric(5e9)->GetInt64(), 5000000000LL);
}

TEST(PDFObjects, ArrayTextBreaksLongLines)
{
    TPDFStructure store;
    EXPECT_EQ(store.NewArray()->WriteText(), "[ ]");
    EXPECT_EQ(store.NewIntegerArray({1, 2, 3})->WriteText(), "[ 1 2 3 ]");

    // Thirty references of six or seven characters each are too long for one line, so the writer
    // must break them.
    TPDFArray* refs = store.NewArray();
    for (int i = 1; i <= 30; ++i)
        refs->Add(store.NewIndRef(i * 10, 0));
    const std::string text = refs->WriteText();
    ASSERT_EQ(text.substr(0, 2), "[ ");
    ASSERT_EQ(text.back(), ']');
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    count = static_cast<int>(all.size());
    // Every line but the last is expected to stop only after passing 80 characters, and before
    // reaching 90.
    for (int i = 0; i + 1 < count; ++i) {
        EXPECT_GT(all[i].size(), 80u) << all[i];
        EXPECT_LT(all[i].size(), 90u) << all[i];
    }
    EXPECT_GE(count, 3);
    // Items after a break start the new line directly.
    EXPECT_EQ(text.find("\n "), std::string::npos);
}

TEST(PDFObjects, DictionaryTextAndRepeatedKeys)
{
    TPDFStructure store;
    TPDFDictionary* dict = store.NewDictionary();
    EXPECT_EQ(dict->WriteText(), "<<\n>>\n");
    dict->SetValue("Type", store.NewName("Page"));
    dict->SetValue("Count", store.NewNumeric(3));
    // A repeated key replaces the value at the key's original index, so Type stays first and Count
    // stays 2.
    dict->SetValue("Type", store.NewName("Pages"));
    ASSERT_EQ(dict->Count(), 2);
    EXPECT_EQ(dict->IndexOfKey("Type"), 0);
    EXPECT_EQ(dict->GetTypeName(), "Pages");
    EXPECT_EQ(dict->WriteText(), "<<\n/Type /Pages\n/Count 3\n>>\n");

    // A nested dictionary ends with its own line feed; no second one follows.
    TPDFDictionary* outer = store.NewDictionary();
    outer->SetValue("Inner", dict);
    outer->SetValue("A", store.NewArrayOfObjects({store.NewNumeric(1), store.NewDictionary()}));
    // The nested dictionary's closing >> already ends with a line feed, so the next key or ]
    // follows directly.
    EXPECT_EQ(outer->WriteText(), "<<\n/Inner <<\n/Type /Pages\n/Count 3\n>>\n/A [ 1 <<\n>>\n]\n>>\n");
}

TEST(PDFObjects, DictionaryLookupsNeverRaise)
{
    TPDFStructure store;
    std::map<int, TPDFObject*> objects;
    // The store resolves references only through this callback; unknown numbers return null here.
    store.ReferenceLookup = [&](TPDFIndRef*, int32_t number, int32_t) -> TPDFObject* {
        auto it = objects.find(number);
        return it == objects.end() ? nullptr : it->second;
    };
    objects[5] = store.NewNumeric(7.6);
    objects[6] = store.NewIndRef(5, 0);

    TPDFDictionary* dict = store.NewDictionary();
    dict->SetValue("N", store.NewIndRef(5, 0));
    dict->SetValue("R", store.NewIndRef(6, 0));
    dict->SetValue("Missing", store.NewIndRef(99, 0));
    dict->SetValue("Type", store.NewIndRef(5, 0));
    dict->SetValue("Self", dict);

    EXPECT_EQ(dict->GetValue("N")->Tag(), TPDFIndRef::KindTag);
    EXPECT_EQ(dict->GetValue("N", true), objects[5]);
    // Resolving follows one reference only, so R yields the reference stored as object 6, not the
    // number behind it.
    EXPECT_EQ(dict->GetValue("R", true), objects[6]); // one level only
    EXPECT_EQ(dict->GetValue("Missing", true), nullptr);
    EXPECT_EQ(dict->GetValue("Nothing", true), nullptr);
    // Storing the dictionary in itself leaves nothing readable under Self.
    EXPECT_EQ(dict->GetValue("Self"), nullptr);
    // N resolves to 7.6, which rounds to 8; R ends at a reference, not a number, so the default -1
    // comes back.
    EXPECT_EQ(dict->GetInteger("N", -1), 8);
    EXPECT_EQ(dict->GetInteger("R", -1), -1);
    EXPECT_EQ(dict->GetInteger("Nothing", -1), -1);
    EXPECT_EQ(dict->GetTypeName(), ""); // references are not followed for /Type

    TPDFName* key = nullptr;
    TPDFObject* value = nullptr;
    // An index past the end returns false and sets both outputs to null.
    EXPECT_FALSE(dict->GetEntry(10, key, value));
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(value, nullptr);

    TPDFStructure unlinked;
    // With no ReferenceLookup set, Resolve yields null.
    EXPECT_EQ(unlinked.NewIndRef(5, 0)->Resolve(), nullptr);
}

TEST(PDFObjects, RemovingAndDeletingKeepSharedValuesUsable)
{
    TPDFStructure store;
    TPDFDictionary* shared = store.NewDictionary();
    shared->SetValue("X", store.NewNumeric(1));
    TPDFDictionary* a = store.NewDictionary();
    TPDFDictionary* b = store.NewDictionary();
    a->SetValue("Res", shared);
    b->SetValue("Res", shared);
    a->SetValue("Other", store.NewNumeric(2));

    // Deleting shifts later keys down, and the value stays usable in the other dictionary that
    // shares it.
    a->DeleteValue("Res");
    EXPECT_EQ(a->IndexOfKey("Res"), -1);
    EXPECT_EQ(a->IndexOfKey("Other"), 0);
    ASSERT_EQ(b->GetValue("Res"), shared);
    EXPECT_EQ(shared->WriteText(), "<<\n/X 1\n>>\n");

    a->Clear();
    EXPECT_EQ(a->Count(), 0);
    b->RemoveEntry("Res");
    EXPECT_EQ(b->Count(), 0);
    EXPECT_EQ(shared->GetInteger("X", 0), 1);
}

TEST(PDFObjects, LargeDictionaryKeepsOrderAndFindsKeys)
{
    TPDFStructure store;
    TPDFDictionary* dict = store.NewDictionary();
    for (int i = 0; i < 200; ++i)
        dict->PutEntry(store.NewName("K" + std::to_string(i)), store.NewNumeric(i));
    // PutEntry with an existing key replaces that value in place, so the count stays at 200.
    dict->PutEntry(store.NewName("K7"), store.NewNumeric(700));
    EXPECT_EQ(dict->Count(), 200);
    EXPECT_EQ(dict->IndexOfKey("K7"), 7);
    EXPECT_EQ(dict->GetInteger("K7", 0), 700);
    dict->RemoveEntry("K3");
    // Removing K3 shifts K7 from index 7 to 6.
    EXPECT_EQ(dict->IndexOfKey("K7"), 6);
    EXPECT_EQ(dict->IndexOfKey("K3"), -1);
    EXPECT_EQ(dict->IndexOfKey("K199"), 198);
    // A key renamed in place is still found under its new text.
    TPDFName* key = nullptr;
    TPDFObject* value = nullptr;
    dict->GetEntry(0, key, value);
    // Renaming the key object in place must keep it findable under its new text.
    key->SetValue("Renamed");
    EXPECT_EQ(dict->IndexOfKey("Renamed"), 0);
}

TEST(PDFObjects, ArrayOperations)
{
    TPDFStructure store;
    TPDFArray* array = store.NewIntegerArray({1, 2, 3});
    EXPECT_TRUE(array->IsAllNumeric());
    // Inserting at index 4, equal to the count after the first insert, appends; index 9 is past
    // the end and is ignored.
    array->Insert(0, store.NewName("First"));
    array->Insert(4, store.NewName("Last"));
    array->Insert(9, store.NewName("Ignored"));
    EXPECT_EQ(array->WriteText(), "[ /First 1 2 3 /Last ]");
    EXPECT_FALSE(array->IsAllNumeric());
    // An out-of-range Delete is ignored; Remove with true matches by value, so a new numeric 2
    // removes the stored 2.
    array->Delete(0);
    array->Delete(99);
    array->Remove(store.NewNumeric(2), true);
    EXPECT_EQ(array->WriteText(), "[ 1 3 /Last ]");
    TPDFObject* last = array->GetItem(2);
    // Without the flag, Remove matches only the same object, so an equal but separate name is
    // kept.
    array->Remove(store.NewName("Last")); // a different object: kept
    EXPECT_EQ(array->Count(), 3);
    array->Remove(last);
    EXPECT_EQ(array->Count(), 2);
    array->SetItem(0, store.NewBoolean(true));
    // SetItem past the end is ignored.
    array->SetItem(5, store.NewBoolean(true));
    EXPECT_EQ(array->WriteText(), "[ true 3 ]");
    EXPECT_EQ(array->GetItem(-1), nullptr);
    EXPECT_EQ(array->GetItem(2), nullptr);
    // An empty array counts as all numeric.
    EXPECT_TRUE(store.NewArray()->IsAllNumeric());
}

TEST(PDFObjects, ObjectNumbersOffsetAndContains)
{
    TPDFStructure store;
    TPDFDictionary* dict = store.NewDictionary();
    TPDFIndRef* ref = store.NewIndRef(4, 0);
    TPDFArray* kids = store.NewArrayOfObjects({store.NewIndRef(5, 0), store.NewIndRef(6, 1)});
    dict->SetValue("Parent", ref);
    dict->SetValue("Kids", kids);
    // Offsetting adds 10 to every reference reached through the dictionary and its array, so 4, 5
    // and 6 become 14, 15 and 16.
    dict->OffsetObjectNumbers(10);
    EXPECT_EQ(dict->WriteText(), "<<\n/Parent 14 0 R\n/Kids [ 15 0 R 16 1 R ]\n>>\n");
    EXPECT_TRUE(dict->Contains(ref));
    EXPECT_TRUE(dict->Contains(kids));
    // Contains checks direct members only, so an item of Kids is not found in the dictionary
    // itself.
    EXPECT_FALSE(dict->Contains(kids->GetItem(0)));
    EXPECT_TRUE(kids->Contains(kids->GetItem(0)));
    TPDFStream* stream = store.NewStream("abc", false);
    // A stream counts its dictionary and that dictionary's values as contents.
    EXPECT_TRUE(stream->Contains(stream->GetDictionary()));
    EXPECT_TRUE(stream->Contains(stream->GetDictionary()->GetValue("Length")));

    // Offsetting clamps at the int32 maximum: max-1 plus 10 gives max.
    TPDFIndRef* high = store.NewIndRef(std::numeric_limits<int32_t>::max() - 1, 0);
    high->OffsetObjectNumbers(10);
    EXPECT_EQ(high->ReferencedNumber(), std::numeric_limits<int32_t>::max());
}

TEST(PDFObjects, StreamsWriteTheirDictionaryAndData)
{
    TPDFStructure store;
    TPDFStream* stream = store.NewStream("q Q", false);
    // NewStream adds a /Length equal to the data size, here 3.
    EXPECT_EQ(stream->WriteText(), "<<\n/Length 3\n>>\nstream\nq Q\nendstream");
    EXPECT_EQ(stream->GetDecodedData(), "q Q");

    // Compressing adds /FlateDecode and sets /Length to the compressed size; GetDecodedData
    // inflates it back.
    stream->SetData("BT ET", true);
    EXPECT_EQ(stream->GetDictionary()->GetValue("Filter")->WriteText(), "/FlateDecode");
    EXPECT_EQ(stream->GetDictionary()->GetInteger("Length", -1), static_cast<int>(stream->GetRawData().size()));
    EXPECT_EQ(stream->GetDecodedData(), "BT ET");
    // Writing plain data removes /Filter again.
    stream->SetData("plain", false);
    EXPECT_EQ(stream->GetDictionary()->IndexOfKey("Filter"), -1);
    EXPECT_EQ(stream->GetDecodedData(), "plain");

    // A /Length that is a reference is replaced by the number.
    stream->GetDictionary()->SetValue("Length", store.NewIndRef(9, 0));
    stream->SetRawData("12345678");
    EXPECT_EQ(stream->GetDictionary()->GetValue("Length")->WriteText(), "8");

    TPDFDictionary* given = store.NewDictionary();
    given->SetValue("Length", store.NewNumeric(99));
    // The supplied dictionary is used as is, so its /Length of 99 is kept even though the data is
    // 2 bytes.
    TPDFStream* raw = store.NewStreamWithDictionary(given, "xy");
    EXPECT_EQ(raw->GetDictionary(), given);
    EXPECT_EQ(given->GetInteger("Length", 0), 99);
    EXPECT_EQ(raw->GetRawData(), "xy");
}

TEST(PDFObjects, CommonKeysAreSharedPerStore)
{
    TPDFStructure store;
    TPDFDictionary* a = store.NewDictionary();
    TPDFDictionary* b = store.NewDictionary();
    a->SetValue("Type", store.NewName("Page"));
    b->SetValue("Type", store.NewName("Page"));
    a->SetValue("Rare", store.NewNumeric(1));
    b->SetValue("Rare", store.NewNumeric(1));
    TPDFName *keyA = nullptr, *keyB = nullptr;
    TPDFObject* value = nullptr;
    a->GetEntry(0, keyA, value);
    b->GetEntry(0, keyB, value);
    // Each dictionary's Type key is the same name object, while the two Rare keys are separate
    // objects that are still both marked as shared keys.
    EXPECT_EQ(keyA, keyB);
    EXPECT_TRUE(keyA->IsSharedKey());
    a->GetEntry(1, keyA, value);
    b->GetEntry(1, keyB, value);
    EXPECT_NE(keyA, keyB);
    EXPECT_TRUE(keyA->IsSharedKey());

    // A common key takes the first registered name of that text, whatever its use.
    TPDFStructure other;
    TPDFName* plain = other.NewName("Font");
    EXPECT_FALSE(plain->IsSharedKey());
    // KeyName takes the first registered name with that text and marks it shared, even though it
    // was made with NewName.
    EXPECT_EQ(other.KeyName("Font"), plain);
    EXPECT_TRUE(plain->IsSharedKey());
    EXPECT_EQ(other.FindName("Font"), plain);
    EXPECT_EQ(other.FindName("Nope"), nullptr);
}

TEST(PDFObjects, ReleasedObjectsStayValidUntilReset)
{
    TPDFStructure store;
    TPDFDictionary* holder = store.NewDictionary();
    TPDFArray* array = store.NewIntegerArray({1, 2});
    holder->SetValue("A", array);
    TPDFObject* item = array->GetItem(0);
    // Delete, Release and FreeObject leave the objects readable; the store keeps them until Reset.
    array->Delete(0);
    array->Release();
    store.FreeObject(item);
    // Still held by the dictionary and still readable.
    EXPECT_EQ(holder->WriteText(), "<<\n/A [ 2 ]\n>>\n");
    EXPECT_EQ(item->WriteText(), "1");
    const std::size_t count = store.ObjectCount();
    EXPECT_GE(count, 4u);
    // Objects are numbered in creation order, so index 0 is the first dictionary and index count
    // is past the end.
    EXPECT_EQ(store.GetObject(0), holder);
    EXPECT_EQ(store.GetObject(count), nullptr);
    store.SetNumberDecimals(4);
    // Reset empties the store and brings the decimal setting back to ExactDecimals.
    store.Reset();
    EXPECT_EQ(store.ObjectCount(), 0u);
    EXPECT_EQ(store.NumberDecimals(), ExactDecimals);
}

TEST(PDFObjects, ObjectsOfAnotherStoreAreRefused)
{
    TPDFStructure a;
    TPDFStructure b;
    TPDFArray* array = a.NewArray();
    // Adding an object owned by another store throws PDFError and leaves the container unchanged.
    EXPECT_THROW(array->Add(b.NewNull()), PDFError);
    EXPECT_THROW(a.NewDictionary()->PutEntry(a.NewName("K"), b.NewNull()), PDFError);
    EXPECT_THROW(a.AddObject(std::make_unique<TPDFNull>(b)), PDFError);
    EXPECT_EQ(array->Count(), 0);
    EXPECT_NE(a.AddObject(std::make_unique<TPDFNull>(a)), nullptr);
}

TEST(PDFObjects, AssignSharesWithinAStoreAndCopiesAcrossStores)
{
    TPDFStructure a;
    TPDFDictionary* source = a.NewDictionary();
    TPDFArray* box = a.NewRealArray({0, 0, 612.5, 792});
    source->SetValue("MediaBox", box);
    source->SetValue("Ref", a.NewIndRef(3, 0));
    source->SetValue("S", a.NewString("x", TPDFString::ModeHex));

    TPDFDictionary* same = a.NewDictionary();
    same->SetValue("Old", a.NewNull());
    // Assign within one store shares the same value objects and drops keys the target had before.
    same->Assign(*source);
    EXPECT_EQ(same->GetValue("MediaBox"), box);
    EXPECT_EQ(same->IndexOfKey("Old"), -1);

    TPDFStructure b;
    TPDFDictionary* copy = b.NewDictionary();
    // Assign across stores copies the values into the target store, so the copy is still readable
    // after the source store is reset.
    copy->Assign(*source);
    EXPECT_EQ(copy->WriteText(), source->WriteText());
    ASSERT_NE(copy->GetValue("MediaBox"), nullptr);
    EXPECT_EQ(&copy->GetValue("MediaBox")->Owner(), &b);
    a.Reset();
    EXPECT_EQ(copy->WriteText(), "<<\n/MediaBox [ 0 0 612.5 792 ]\n/Ref 3 0 R\n/S <78>\n>>\n");
}

TEST(PDFObjects, NestingIsBoundedWhenWritingComparingAndCopying)
{
    TPDFStructure store;
    TPDFArray* deep = store.NewArray();
    TPDFArray* inner = deep;
    for (int i = 0; i < 5000; ++i) {
        TPDFArray* next = store.NewArray();
        inner->Add(next);
        inner = next;
    }
    // 5000 nested arrays exceed PDFNestingLimit, so writing throws TPDFNestingError.
    EXPECT_THROW(deep->WriteText(), TPDFNestingError);

    // A container that holds itself (twice) fails fast instead of recursing for ever.
    TPDFArray* loop = store.NewArray();
    loop->Add(loop);
    loop->Add(loop);
    TPDFDictionary* dict = store.NewDictionary();
    dict->SetValue("Loop", loop);
    dict->SetValue("Ok", store.NewNumeric(1));
    EXPECT_THROW(dict->WriteText(), TPDFNestingError);
    EXPECT_THROW(loop->OffsetObjectNumbers(1), TPDFNestingError);

    TPDFArray* holder = store.NewArrayOfObjects({store.NewNumeric(1), loop});
    holder->Remove(loop, true); // too deep to compare: nothing removed, nothing raised
    EXPECT_EQ(holder->Count(), 2);

    TPDFStructure other;
    TPDFDictionary* copy = other.NewDictionary();
    copy->SetValue("Keep", other.NewNumeric(2));
    // A copy across stores that hits the depth limit leaves the target as it was, keeping only
    // Keep.
    copy->Assign(*dict);
    EXPECT_EQ(copy->WriteText(), "<<\n/Keep 2\n>>\n");

    // Depth just inside the limit still writes.
    TPDFArray* ok = store.NewArray();
    inner = ok;
    // Exactly PDFNestingLimit nested arrays below the outer array are still within the limit.
    for (int i = 0; i < PDFNestingLimit; ++i) {
        TPDFArray* next = store.NewArray();
        inner->Add(next);
        inner = next;
    }
    EXPECT_NO_THROW(ok->WriteText());
}

} // namespace

namespace {

TEST(PDFObjects, WrittenTextParsesBackToTheSameObjects)
{
    TPDFStructure store;
    TPDFDictionary* dict = store.NewDictionary();
    dict->SetValue("Name", store.NewName(std::string("A B#/\xC8()", 8)));
    dict->SetValue("Lit", store.NewString(std::string("(a)\\\r\n\t\b\f\x0b\x00z", 12)));
    dict->SetValue("Hex", store.NewString(std::string("\x00\xFF\x10", 3), TPDFString::ModeHex));
    dict->SetValue("Nums", store.NewRealArray({-0.5, 1.25, 123456789, 0, -7}));
    TPDFArray* refs = store.NewArray();
    for (int i = 0; i < 40; ++i)
        refs->Add(store.NewIndRef(i + 1, i % 3));
    dict->SetValue("Kids", refs);
    dict->SetValue("Inner", store.NewArrayOfObjects({store.NewDictionary(), store.NewNull(), store.NewBoolean(true)}));
    // The text mixes escaped name bytes, string escapes including a NUL, hex bytes, reals, a
    // line-broken array of references and nested empty containers.
    const std::string text = dict->WriteText();

    TPDFStructure other;
    // A separate store has to rebuild the objects from the text alone; writing them again must
    // give the same text byte for byte.
    TPDFObject* parsed = other.ParseObject(text);
    ASSERT_EQ(parsed->Tag(), TPDFDictionary::KindTag);
    EXPECT_EQ(parsed->WriteText(), text);
    auto* name = PDFCast<TPDFName>(static_cast<TPDFDictionary*>(parsed)->GetValue("Name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetValue(), std::string("A B#/\xC8()", 8));
}

} // namespace
