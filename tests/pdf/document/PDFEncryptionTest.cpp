// Protected files made by qpdf: the document opens them with the user,
// owner and empty passwords as each file allows and decrypts them as qpdf
// does; the quick reader probes them as pdfinfo does.

#include "pdf/document/LeafPDFSmartAccess.h"
#include "pdf/document/PDFDocument.h"

#include "PDFTestFiles.h"
#include "support/FuzzSeed.h"

#include <gtest/gtest.h>

#include <regex>

using namespace pw::pdf;
using pw::test::Quoted;
using pw::test::RunCommand;
using pw::test::TPDFFileBuilder;

namespace {

// Text of the one page's content stream; tests compare the decoded Contents of the first page with
// it to show that stream data came out decrypted.
const char* const Content = "BT /F1 12 Tf (Protected text) Tj ET";

// Builds the unencrypted source of every qpdf fixture: a catalog, a page tree with one page, its
// content stream, an Info dictionary with a title and author, and an XML metadata stream that the
// catalog references. The trailer's /ID is part of the key derivation in every file made from it.
std::string PlainFile()
{
    TPDFFileBuilder file;
    file.Object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>");
    file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    file.Stream(4, Content);
    file.Object(5, "<< /Title (Secret title) /Author <FEFF00C4006C0069> >>");
    file.Stream(6, "<x:xmpmeta>clear</x:xmpmeta>", "/Type /Metadata /Subtype /XML");
    file.Finish("/Root 1 0 R /Info 5 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    return file.Bytes;
}

// One qpdf recipe: the fixture's file name, the options that make it, the user and owner passwords
// given to qpdf, and the value the quick reader's Query(10) must return for it.
struct TCase {
    const char* Name;
    const char* Options; // qpdf's
    const char* User;
    const char* Owner;
    int Method; // Query(10)
    // Defaults to false, so only the case that passes --cleartext-metadata sets it.
    bool ClearMetadata = false;
};

// The "-open" cases have an empty user password, so they open without one. The "packed" cases move
// objects into object streams. RC4 needs --allow-weak-crypto before qpdf writes it. Every owner
// password is "o", which later commands pass literally.
const TCase Cases[] = {
    {"rc4-40", "--allow-weak-crypto --encrypt u o 40 --", "u", "o", 7},
    {"rc4-40-open", "--allow-weak-crypto --encrypt '' o 40 --", "", "o", 7},
    {"rc4-128", "--allow-weak-crypto --encrypt u o 128 --use-aes=n --", "u", "o", 8},
    {"rc4-128-v4", "--allow-weak-crypto --encrypt u o 128 --use-aes=n --force-V4 --", "u", "o", 8},
    {"aes-128", "--encrypt u o 128 --use-aes=y --", "u", "o", 12},
    {"aes-128-open", "--encrypt '' o 128 --use-aes=y --", "", "o", 12},
    {"aes-128-clear-metadata", "--encrypt u o 128 --use-aes=y --cleartext-metadata --", "u", "o", 12, true},
    {"aes-128-packed", "--object-streams=generate --encrypt u o 128 --use-aes=y --", "u", "o", 12},
};

// Suite fixture: the plain file and every protected variant are written once into one scratch
// folder that all tests of the suite read.
class PDFEncryption : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Folder is created here and deleted in TearDownTestSuite. It is static because the suite
        // hooks run without a fixture object.
        Folder = new pw::test::TScratchFolder();
        // plain.pdf must exist before any Make call, because each qpdf run reads it.
        pw::test::WriteBytes(*Folder / "plain.pdf", PlainFile());
        for (const TCase& c : Cases)
            Make(c.Name, c.Options);
        // These files sit outside Cases, so the loops over Cases never expect them to open. The
        // two permission files are read only by the permission table.
        Make("aes-256", "--encrypt u o 256 --");
        Make("aes-256-packed", "--object-streams=generate --encrypt u o 256 --");
        Make("rc4-128-print-low", "--allow-weak-crypto --encrypt u o 128 --use-aes=n --print=low --modify=none --");
        Make("rc4-40-no-print", "--allow-weak-crypto --encrypt u o 40 --print=n --extract=n --");
    }
    static void TearDownTestSuite()
    {
        delete Folder;
        Folder = nullptr;
    }
    // Runs qpdf with the given options, plain.pdf as input and name.pdf as output. The ASSERT
    // returns only from this helper, so a failed run fails the current test with qpdf's output,
    // and SetUpTestSuite goes on to the next fixture.
    static void Make(const std::string& name, const std::string& options)
    {
        std::string output;
        const int rc = RunCommand(
            "qpdf " + options + " " + Quoted(*Folder / "plain.pdf") + " " + Quoted(*Folder / (name + ".pdf")), &output);
        ASSERT_EQ(rc, 0) << output;
    }
    // Reads a fixture whole; the name is given without ".pdf".
    static std::string Bytes(const std::string& name) { return pw::test::ReadBytes(*Folder / (name + ".pdf")); }

    static pw::test::TScratchFolder* Folder;
};

pw::test::TScratchFolder* PDFEncryption::Folder = nullptr;

// Returns the Info title as a string value, or an empty string when the entry is not a string, so
// a comparison fails instead of dereferencing null.
std::string InfoTitle(TPDFDocument& document)
{
    auto* title = PDFCast<TPDFString>(document.GetInfo()->GetValue("Title", true));
    return title ? title->GetValue() : std::string();
}

// Follows Pages, the first Kids entry, the page dictionary and its Contents stream; each step
// yields null when the one before it does, and the result is then an empty string.
std::string ContentOf(TPDFDocument& document)
{
    auto* kids = PDFCast<TPDFArray>(document.GetPagesRoot()->GetValue("Kids", true));
    auto* first = kids ? PDFCast<TPDFIndRef>(kids->GetItem(0)) : nullptr;
    auto* pageDictionary = first ? PDFCast<TPDFDictionary>(first->Resolve()) : nullptr;
    auto* content = pageDictionary ? PDFCast<TPDFStream>(pageDictionary->GetValue("Contents", true)) : nullptr;
    return content ? content->GetDecodedData() : std::string();
}

// Every string and every stream's decoded data inside an object, in order.
void Collect(TPDFObject* object, std::vector<std::string>& out, int depth = 0)
{
    // Nesting deeper than 64 levels is not followed, so a deeply nested object cannot exhaust the
    // stack. An object of any other kind adds nothing.
    if (!object || depth > 64)
        return;
    if (auto* text = PDFCast<TPDFString>(object)) {
        out.push_back(text->GetValue());
    } else if (auto* array = PDFCast<TPDFArray>(object)) {
        for (int i = 0; i < array->Count(); ++i)
            Collect(array->GetItem(i), out, depth + 1);
    } else if (auto* dictionary = PDFCast<TPDFDictionary>(object)) {
        // Keys are dropped and values are taken in entry order, so two dictionaries match only if
        // their values come in the same order.
        for (int i = 0; i < dictionary->Count(); ++i) {
            TPDFName* key = nullptr;
            TPDFObject* value = nullptr;
            dictionary->GetEntry(i, key, value);
            Collect(value, out, depth + 1);
        }
    } else if (auto* stream = PDFCast<TPDFStream>(object)) {
        // A stream adds its decoded data first and then the strings in its dictionary.
        out.push_back(stream->GetDecodedData());
        Collect(stream->GetDictionary(), out, depth + 1);
    }
}

// Two hex digits per byte. The cast to unsigned char keeps bytes of 0x80 and above from
// sign-extending; the two bytes of é give four digits. The result is used for /O and /U hex
// strings and for readable failure messages.
std::string BytesToHex(std::string_view bytes)
{
    std::string hex;
    for (const char c : bytes)
        hex += IntToHexText(static_cast<unsigned char>(c), 2);
    return hex;
}

} // namespace

TEST_F(PDFEncryption, OpensWithUserOwnerAndEmptyPasswordsAndRefusesAWrongOne)
{
    for (const TCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        const std::string bytes = Bytes(c.Name);
        // Each fixture is stored twice as a fuzz seed: as it is, and with a leading byte that
        // selects the password.
        pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_document", std::string(c.Name) + ".pdf", bytes);
        // A leading "u" makes the fuzz target open the file with the password "u".
        pw::test::WriteFuzzSeed("pdf/document", "fuzz_pdf_document", std::string(c.Name) + "-u.pdf", "u" + bytes);
        // The user and the owner password must each open the file fully.
        for (const char* password : {c.User, c.Owner}) {
            TPDFDocument document;
            document.SetOpenPassword(std::string(password));
            ASSERT_TRUE(document.LoadFromString(bytes)) << password;
            EXPECT_TRUE(document.PasswordAccepted());
            // Decrypted as a whole: plain from now on.
            EXPECT_EQ(document.EncryptionState(), TPDFDocument::EncryptionNone);
            // The trailer no longer carries /Encrypt after a full decryption.
            EXPECT_EQ(document.Trailer()->GetValue("Encrypt"), nullptr);
            EXPECT_EQ(InfoTitle(document), "Secret title");
            EXPECT_EQ(ContentOf(document), Content);
        }
        {
            // No password: the empty one is tried, and objects decrypt as they load.
            TPDFDocument document;
            // The result is kept, because one group of cases is expected to fail to load.
            const bool opened = document.LoadFromString(bytes);
            // Unpacked files keep the catalog and page tree as plain objects, so they load even
            // when the empty password is refused. Only packed files with a non-empty user password
            // fail to load.
            if (*c.User != '\0' && std::string_view(c.Name).ends_with("packed")) {
                // The catalog sits in an object stream that only the password
                // decrypts; the protection is still known, and the password checks.
                EXPECT_FALSE(opened);
                EXPECT_TRUE(document.NoPageTree());
                EXPECT_TRUE(document.NeedsPassword());
                EXPECT_EQ(document.EncryptionState(), TPDFDocument::EncryptionSupported);
                EXPECT_TRUE(document.CheckUserPassword(c.User));
                EXPECT_FALSE(document.CheckUserPassword("wrong"));
                // This continue also skips the wrong-password block below for these cases.
                continue;
            }
            ASSERT_TRUE(opened);
            EXPECT_EQ(document.EncryptionState(), TPDFDocument::EncryptionSupported);
            // Without a password, only an empty user password counts as accepted.
            EXPECT_EQ(document.PasswordAccepted(), *c.User == '\0');
            EXPECT_EQ(document.CheckUserPassword(c.User), true);
            EXPECT_EQ(document.CheckOwnerPassword(c.Owner), true);
            // The user password must not pass the owner check.
            EXPECT_FALSE(document.CheckOwnerPassword(c.User));
            // Strings and streams are readable only when the empty password opened the file.
            if (*c.User == '\0') {
                EXPECT_EQ(InfoTitle(document), "Secret title");
                EXPECT_EQ(ContentOf(document), Content);
                // Saved still protected: qpdf reads it back with the owner password.
                const std::string saved = document.SaveToString();
                EXPECT_NE(saved.find("/Encrypt"), std::string::npos);
                pw::test::TScratchFolder folder;
                pw::test::WriteBytes(folder / "saved.pdf", saved);
                std::string output;
                // The literal "o" works for every case, since each owner password is "o".
                EXPECT_EQ(RunCommand("qpdf --password=o --check " + Quoted(folder / "saved.pdf"), &output), 0)
                    << output;
                TPDFDocument reopened;
                reopened.SetOpenPassword(std::string(c.Owner));
                ASSERT_TRUE(reopened.LoadFromString(saved));
                EXPECT_EQ(InfoTitle(reopened), "Secret title");
                EXPECT_EQ(ContentOf(reopened), Content);
            }
        }
        {
            TPDFDocument document;
            document.SetOpenPassword(std::string("wrong"));
            // The result is ignored: a wrong password may still let the structure load.
            document.LoadFromString(bytes);
            // A wrong password still counts as accepted for the open cases, because the empty user
            // password opens them.
            EXPECT_EQ(document.PasswordAccepted(), *c.User == '\0');
            if (*c.User != '\0') {
                // With a real user password the title must stay unreadable.
                EXPECT_NE(InfoTitle(document), "Secret title");
            }
        }
    }
}

TEST_F(PDFEncryption, DecryptedSaveEqualsQpdfsDecryptionObjectByObject)
{
    for (const TCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        TPDFDocument document;
        // The owner password opens every case.
        document.SetOpenPassword(std::string(c.Owner));
        ASSERT_TRUE(document.LoadFromString(Bytes(c.Name)));
        const std::string saved = document.SaveToString();
        // A save of a document opened with a password is fully decrypted.
        EXPECT_EQ(saved.find("/Encrypt"), std::string::npos);
        const auto ours = *Folder / (std::string(c.Name) + "-ours.pdf");
        const auto theirs = *Folder / (std::string(c.Name) + "-qpdf.pdf");
        pw::test::WriteBytes(ours, saved);
        std::string output;
        // qpdf must accept our output without any password.
        EXPECT_EQ(RunCommand("qpdf --check " + Quoted(ours), &output), 0) << output;
        // --qdf writes an "Original object ID" comment before each object,
        // --object-streams=disable gives every object its own "N 0 obj" line for the regex below,
        // and --stream-data=preserve leaves stream data as stored.
        ASSERT_EQ(RunCommand("qpdf --password=o --decrypt --qdf --object-streams=disable --stream-data=preserve " +
                                 Quoted(*Folder / (std::string(c.Name) + ".pdf")) + " " + Quoted(theirs),
                             &output),
                  0)
            << output;

        // qpdf renumbers; its comments name each object's number in the protected file.
        const std::string qdf = pw::test::ReadBytes(theirs);
        TPDFDocument reference;
        ASSERT_TRUE(reference.LoadFromString(qdf));
        TPDFDocument reopened;
        ASSERT_TRUE(reopened.LoadFromString(saved));
        // Captures the protected file's object number and generation, and qpdf's new number on the
        // next line. For example, "%% Original object ID: 5 0" followed by "7 0 obj" pairs our
        // object 5 with qpdf's object 7. The new generation must be 0.
        const std::regex original("%% Original object ID: (\\d+) (\\d+)\\n(\\d+) 0 obj");
        int compared = 0;
        for (std::sregex_iterator it(qdf.begin(), qdf.end(), original), end; it != end; ++it) {
            const int number = std::stoi((*it)[1]);
            const int qdfNumber = std::stoi((*it)[3]);
            std::vector<std::string> mine, qpdfs;
            // Our save is looked up under the protected file's number, and qpdf's output under its
            // new number.
            Collect(reopened.GetObject(number), mine);
            Collect(reference.GetObject(qdfNumber), qpdfs);
            EXPECT_EQ(mine, qpdfs) << "object " << number;
            ++compared;
        }
        // At least five pairs must match, so a regex that finds nothing cannot pass.
        EXPECT_GE(compared, 5);
    }
}

TEST_F(PDFEncryption, AES256IsReportedAsItsOwnUnsupportedMethod)
{
    // Also when the catalog sits in an object stream and opening fails: an
    // unsupported method, not a password to ask for again.
    for (const char* name : {"aes-256", "aes-256-packed"}) {
        // Runs once with "u" and once with no password set at all, which std::optional tells apart
        // from an empty password.
        for (const std::optional<std::string>& password :
             {std::optional<std::string>("u"), std::optional<std::string>()}) {
            SCOPED_TRACE(std::string(name) + (password ? " with password" : ""));
            TPDFDocument document;
            document.SetOpenPassword(password);
            const bool opened = document.LoadFromString(Bytes(name));
            // Only the unpacked file loads.
            EXPECT_EQ(opened, std::string_view(name) == "aes-256");
            EXPECT_EQ(document.EncryptionState(), TPDFDocument::EncryptionAES256);
            // Neither run counts as accepted, even with the correct user password "u".
            EXPECT_FALSE(document.PasswordAccepted());
            EXPECT_FALSE(document.NeedsPassword());
        }
    }

    // The quick reader works from a stream over the bytes and needs no full load.
    TPDFContext context;
    TMemoryStream stream(Bytes("aes-256"));
    TSmartPDFReader reader(context, stream);
    // Encryption does not stop the reader from reaching a readable status.
    ASSERT_EQ(reader.Status(), TSmartPDFReader::StatusReadable);
    // The user password that qpdf gave this file is passed, and PasswordOK below must still reject
    // it.
    TSmartPDFInfo info(reader, "u");
    EXPECT_EQ(info.EncryptionState(), 3);
    EXPECT_FALSE(info.PasswordOK("u"));
    EXPECT_EQ(info.QueryText(0), "13");
    EXPECT_EQ(info.Crypt().Query(3), 9);
}

TEST_F(PDFEncryption, QuickReaderAgreesWithPdfinfo)
{
    // Skipped rather than failed when pdfinfo is not installed.
    if (RunCommand("command -v pdfinfo") != 0)
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    // The plain file is included, so the unencrypted path is compared too.
    std::vector<std::string> names{"plain"};
    for (const TCase& c : Cases)
        names.push_back(c.Name);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string output;
        // Every fixture's owner password is "o"; pdfinfo ignores it for the plain file.
        ASSERT_EQ(RunCommand("pdfinfo -opw o " + Quoted(*Folder / (name + ".pdf")), &output), 0) << output;
        // Returns the text after "Key:" and its spaces on the line that starts with that key, or
        // an empty string; "Pages:          1" gives "1".
        auto field = [&](const std::string& key) {
            std::smatch match;
            const std::regex line("(^|\\n)" + key + ":\\s*([^\\n]*)");
            return std::regex_search(output, match, line) ? match[2].str() : std::string();
        };
        TPDFContext context;
        TMemoryStream stream(Bytes(name));
        TSmartPDFReader reader(context, stream);
        ASSERT_EQ(reader.Status(), TSmartPDFReader::StatusReadable);
        // The quick reader starts with the empty password.
        TSmartPDFInfo info(reader, "");
        const bool encrypted = field("Encrypted").starts_with("yes");
        EXPECT_EQ(info.EncryptionState() == 1, encrypted);
        // When the empty password fails, "u" is set so that the Info strings can be decrypted; the
        // open cases keep the empty one.
        if (encrypted && !info.PasswordOK(""))
            info.SetPassword("u");
        EXPECT_EQ(info.Version(), field("PDF version"));
        EXPECT_EQ(std::to_string(info.PageCount()), field("Pages"));
        // InfoText gives wide text, which is converted to UTF-8 to match pdfinfo's output.
        EXPECT_EQ(WideToUTF8(info.InfoText("Title")), field("Title"));
        EXPECT_EQ(WideToUTF8(info.InfoText("Author")), field("Author"));
        // Twice gives the same: the cached object is left as the file has it.
        EXPECT_EQ(WideToUTF8(info.InfoText("Title")), field("Title"));
        if (encrypted) {
            EXPECT_EQ(field("Encrypted").find("AES") != std::string::npos, info.Crypt().Query(10) == 12);
        }
    }
}

TEST_F(PDFEncryption, QuickReaderPasswordsAndPermissions)
{
    for (const TCase& c : Cases) {
        SCOPED_TRACE(c.Name);
        TPDFContext context;
        TMemoryStream stream(Bytes(c.Name));
        TSmartPDFReader reader(context, stream);
        // The reader starts with the empty password; each PasswordOK call below checks a
        // candidate.
        TSmartPDFInfo info(reader, "");
        EXPECT_TRUE(info.PasswordOK(c.User));
        EXPECT_TRUE(info.PasswordOK(c.Owner));
        EXPECT_FALSE(info.PasswordOK("wrong"));
        // The empty password passes only for the open cases.
        EXPECT_EQ(info.PasswordOK(""), *c.User == '\0');
        EXPECT_EQ(info.Crypt().Query(0), 1);
        EXPECT_EQ(info.Crypt().Query(1), *c.User == '\0' ? 2 : 3);
        EXPECT_EQ(info.Crypt().Query(10), c.Method);
        // The Query(2) result follows the password set last, so owner then user checks that
        // setting a password can also take owner rights away.
        info.SetPassword(c.Owner);
        EXPECT_TRUE(info.IsOwner());
        EXPECT_EQ(info.Crypt().Query(2), 2);
        info.SetPassword(c.User);
        EXPECT_FALSE(info.IsOwner());
        EXPECT_EQ(info.Crypt().Query(2), 3);
        EXPECT_EQ(info.Crypt().Query(3), 4);
        EXPECT_EQ(info.Crypt().Query(99), 11);
    }
    // A file, a Query kind and the value that kind must return for it.
    struct TPermission {
        const char* File;
        int Kind;
        int Expected;
    };
    // The plain rows check the answers for a file that has no encryption.
    const TPermission permissions[] = {
        {"rc4-128-print-low", 3, 10},
        {"rc4-128-print-low", 4, 5},
        {"rc4-128-print-low", 5, 6},
        {"rc4-40-no-print", 3, 5},
        {"rc4-40-no-print", 5, 5},
        {"rc4-40-no-print", 7, 5},
        {"plain", 0, 0},
        {"plain", 3, 4},
        {"plain", 10, 11},
    };
    for (const TPermission& p : permissions) {
        TPDFContext context;
        TMemoryStream stream(Bytes(p.File));
        TSmartPDFReader reader(context, stream);
        // Every row opens with "u"; the plain file needs no password.
        TSmartPDFInfo info(reader, "u");
        EXPECT_EQ(info.Crypt().Query(p.Kind), p.Expected) << p.File << " " << p.Kind;
    }
}

TEST(PDFSecurityHandler, KeysByRevisionForEveryKeyLength)
{
    // Revision 3 with 40 to 128-bit keys and revision 4 with clear metadata:
    // values computed as a writer does are accepted back.
    for (int bits : {40, 56, 64, 96, 120, 128}) {
        for (bool clearMetadata : {false, true}) {
            TPDFEncryptionParams params;
            params.V = 2;
            // Revision 4 is paired with EncryptMetadata off, so the key derivation's metadata step
            // is exercised; revision 3 covers the other key lengths.
            params.R = clearMetadata ? 4 : 3;
            params.KeyLengthBits = bits;
            params.P = -3904;
            params.EncryptMetadata = !clearMetadata;
            params.ID = "0123456789abcdef";
            // O is computed first because the file key is derived from it. U starts as 32 zero
            // bytes so that a probe handler can be built; the key does not depend on U. The real U
            // then replaces it, and the final handler is built from the finished values.
            params.O = TPDFSecurityHandler(params).ComputeO("owner", "user");
            params.U = std::string(32, '\0');
            TPDFSecurityHandler probe(params);
            params.U = probe.ComputeU(probe.ComputeFileKey("user"));
            TPDFSecurityHandler handler(params);
            SCOPED_TRACE(bits);
            std::string key;
            EXPECT_TRUE(handler.CheckUser("user", &key));
            // The file key is bits/8 bytes: 40 bits give 5 bytes.
            EXPECT_EQ(key.size(), static_cast<std::size_t>(bits / 8));
            EXPECT_TRUE(handler.CheckOwner("owner"));
            // The owner password must not pass as the user password.
            EXPECT_FALSE(handler.CheckUser("owner"));
            // The object key has the file key's length plus five, capped at 16: 40 bits give 10
            // bytes, and 128 bits give 21, capped to 16.
            EXPECT_EQ(handler.ObjectKey(key, 7, 0).size(), std::min<std::size_t>(bits / 8 + 5, 16));
        }
    }
}

TEST(PDFSecurityHandler, ShortValuesAndOtherHandlersAreUnsupported)
{
    TPDFStructure store;
    auto read = [&](const std::string& text) {
        TPDFEncryptionParams params;
        // Parses the text as a dictionary and classifies it, with "id" as the file identifier.
        return ReadStandardEncryption(*PDFCast<TPDFDictionary>(store.ParseObject(text)), "id", params);
    };
    const std::string o(32, 'o'), u(32, 'u');
    // Each hex string has 64 digits, which is 32 bytes, as /O and /U need.
    const std::string good = "/O <" + std::string(64, 'A') + "> /U <" + std::string(64, 'B') + ">";
    EXPECT_EQ(read("<< /Filter /Standard /V 2 /R 3 /Length 128 " + good + " >>"), TPDFCryptSupport::Supported);
    // Two-byte /O and /U values are refused.
    EXPECT_EQ(read("<< /Filter /Standard /V 2 /R 3 /Length 128 /O <AABB> /U <CCDD> >>"), TPDFCryptSupport::Unsupported);
    EXPECT_EQ(read("<< /Filter /Other /V 2 /R 3 /Length 128 " + good + " >>"), TPDFCryptSupport::Unsupported);
    // V 5 with R 6 is classified as AES256 even though /Length is absent.
    EXPECT_EQ(read("<< /Filter /Standard /V 5 /R 6 " + good + " >>"), TPDFCryptSupport::AES256);
    // A key length above 128 bits is refused.
    EXPECT_EQ(read("<< /Filter /Standard /V 2 /R 3 /Length 200 " + good + " >>"), TPDFCryptSupport::Unsupported);
    // /StmF names StdCF, which no /CF dictionary defines, and /StrF is Identity; this mix is
    // refused.
    EXPECT_EQ(read("<< /Filter /Standard /V 4 /R 4 /StmF /StdCF /StrF /Identity " + good + " >>"),
              TPDFCryptSupport::Unsupported);
}

TEST(PDFSecurityHandler, PasswordsLongerThan32BytesCountByTheirFirst32)
{
    TPDFEncryptionParams params;
    params.V = 2;
    params.R = 3;
    params.KeyLengthBits = 128;
    params.ID = "id";
    // A user password of exactly 32 bytes: bytes appended after it change nothing, while dropping
    // its last byte changes the padded password.
    const std::string user(32, 'x');
    params.O = TPDFSecurityHandler(params).ComputeO("o", user);
    TPDFSecurityHandler probe(params);
    // Same order as the key-length test: O first, then the file key from a probe handler, then U.
    params.U = probe.ComputeU(probe.ComputeFileKey(user));
    TPDFSecurityHandler handler(params);
    EXPECT_TRUE(handler.CheckUser(user + "and more"));
    EXPECT_FALSE(handler.CheckUser(user.substr(0, 31)));
}

TEST_F(PDFEncryption, ObjectsAreDecryptedOnlyOnce)
{
    TPDFDocument document;
    // The open file loads without a password, so objects decrypt as they load.
    ASSERT_TRUE(document.LoadFromString(Bytes("rc4-40-open")));
    ASSERT_TRUE(document.PasswordAccepted());
    EXPECT_EQ(InfoTitle(document), "Secret title");
    // Preparing everything reachable from the catalog and the information
    // again leaves what was decrypted as it is.
    for (const char* key : {"Root", "Info"})
        document.PrepareObject(PDFCast<TPDFIndRef>(document.Trailer()->GetValue(key))->ReferencedNumber());
    EXPECT_EQ(InfoTitle(document), "Secret title");
    EXPECT_EQ(ContentOf(document), Content);
    // Information entries stay as they are while the document is protected.
    document.SetInfoText("Title", u"Changed");
    EXPECT_EQ(InfoTitle(document), "Secret title");
}

TEST(PDFSecurityHandler, V2WithoutLengthOpensWithA40Or128BitKeyInBothReaders)
{
    // poppler reads such a file with a 40-bit key, qpdf with a 128-bit one;
    // the document and the quick reader accept the password under either.
    for (const int bits : {40, 128}) {
        SCOPED_TRACE(bits);
        TPDFEncryptionParams params;
        params.V = 2;
        params.R = 3;
        // The key length is set here but left out of the dictionary written below, so both readers
        // must work it out.
        params.KeyLengthBits = bits;
        params.P = -4;
        // The key is derived from this ID, so the trailer written below must carry these same
        // bytes.
        params.ID = std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16);
        params.O = TPDFSecurityHandler(params).ComputeO("o", "u");
        params.U = std::string(32, '\0');
        const std::string key = TPDFSecurityHandler(params).ComputeFileKey("u");
        params.U = TPDFSecurityHandler(params).ComputeU(key);
        const TPDFSecurityHandler handler(params);
        TPDFFileBuilder file;
        file.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
        file.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        file.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
        // Only the content stream is encrypted, with the object key for object 4 generation 0; the
        // other objects hold no strings or streams.
        file.Stream(4, handler.EncryptData(handler.ObjectKey(key, 4, 0), Content));
        // There is no /Length entry, and /P matches params.P.
        file.Object(5, "<< /Filter /Standard /V 2 /R 3 /O <" + BytesToHex(params.O) + "> /U <" + BytesToHex(params.U) +
                           "> /P -4 >>");
        file.Finish("/Root 1 0 R /Encrypt 5 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
                    "<00112233445566778899AABBCCDDEEFF>]");

        // The owner password must open the file as well as the user password.
        for (const char* password : {"u", "o"}) {
            TPDFDocument document;
            document.SetOpenPassword(std::string(password));
            ASSERT_TRUE(document.LoadFromString(file.Bytes));
            EXPECT_TRUE(document.PasswordAccepted()) << password;
            EXPECT_EQ(ContentOf(document), Content);

            TPDFContext context;
            TMemoryStream stream(file.Bytes);
            TSmartPDFReader reader(context, stream);
            TSmartPDFInfo info(reader, "");
            EXPECT_TRUE(info.PasswordOK(password));
            EXPECT_FALSE(info.PasswordOK("wrong"));
            info.SetPassword(password);
            // The reported method differs with the key length the file was written with.
            EXPECT_EQ(info.Crypt().Query(10), bits == 40 ? 7 : 8);
        }

        pw::test::TScratchFolder folder;
        pw::test::WriteBytes(folder / "file.pdf", file.Bytes);
        // The tool that reads this key length checks the file with the user password.
        const std::string oracle = bits == 40 ? "pdfinfo -upw u " : "qpdf --check --password=u ";
        // The command name is the text before the first space, for example "pdfinfo"; the check is
        // skipped when that tool is not installed.
        if (RunCommand("command -v " + oracle.substr(0, oracle.find(' '))) == 0) {
            std::string output;
            EXPECT_EQ(RunCommand(oracle + Quoted(folder / "file.pdf"), &output), 0) << output;
        }
    }
}

TEST(PDFSecurityHandler, PasswordFormsPutPDFDocEncodingBeforeTheBytesAsGiven)
{
    // Each password maps to the byte strings tried in order. A form equal to the bytes as given
    // appears only once, as with "u" and the empty password.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"u", {"u"}},
        {"", {""}},
        {"\xC3\xA9", {"\xE9", "\xC3\xA9"}},                             // é
        {"\xC5\x92\xE2\x82\xAC", {"\x96\xA0", "\xC5\x92\xE2\x82\xAC"}}, // Œ€, outside Latin-1
        {"\xE6\x97\xA5", {"\xE6\x97\xA5"}},                             // 日 has no PDFDocEncoding form
        {"\xE9", {"\xE9"}},                                             // no UTF-8: bytes only
    };
    // Printed in hex, because the passwords are not ASCII.
    for (const auto& [password, forms] : cases)
        EXPECT_EQ(PasswordForms(password), forms) << BytesToHex(password);
}

TEST_F(PDFEncryption, AccentedPasswordsOpenWhetherTheWriterStoredPDFDocEncodingOrUTF8)
{
    // qpdf stores a typed password in PDFDocEncoding, as the standard says,
    // or, asked to, as its UTF-8 bytes; the reader is given the UTF-8 text.
    const std::string user = "\xC3\xA9";  // é
    const std::string owner = "\xC5\x92"; // Œ
    const std::string wrong = "\xC3\xA8"; // è
    // One encryption method of each kind; AES-256 is left out because it is not supported.
    const std::pair<const char*, const char*> methods[] = {
        {"rc4-40", "40"}, {"rc4-128", "128 --use-aes=n"}, {"aes-128", "128 --use-aes=y"}};
    // "auto" has qpdf store the PDFDocEncoding form of the password and "bytes" its UTF-8 bytes,
    // so both forms must be tried when checking.
    for (const char* mode : {"auto", "bytes"}) {
        for (const auto& [method, options] : methods) {
            const std::string name = std::string("accented-") + mode + "-" + method;
            SCOPED_TRACE(name);
            // Make is static, so it can run inside a test; the UTF-8 passwords go to qpdf
            // unquoted, and the name it writes carries no spaces.
            Make(name, std::string("--allow-weak-crypto --password-mode=") + mode + " --encrypt " + user + " " + owner +
                           " " + options + " --");
            const std::string bytes = Bytes(name);
            for (const std::string& password : {user, owner, wrong}) {
                TPDFDocument document;
                document.SetOpenPassword(password);
                // The result is ignored, since a wrong password may still let the structure load.
                document.LoadFromString(bytes);
                EXPECT_EQ(document.PasswordAccepted(), password != wrong) << BytesToHex(password);
                if (password != wrong) {
                    EXPECT_EQ(ContentOf(document), Content);
                }

                TPDFContext context;
                TMemoryStream stream(bytes);
                TSmartPDFReader reader(context, stream);
                TSmartPDFInfo info(reader, "");
                // The quick reader must accept and refuse the same passwords as the document.
                EXPECT_EQ(info.PasswordOK(password), password != wrong) << BytesToHex(password);
            }
        }
    }
}
