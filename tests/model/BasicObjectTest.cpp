/*
 * Tests the persistence layer: building property lists, converting property values to and from
 * text, saving and loading XML for objects and lists, cloning, and the XML document helpers. The
 * test classes chain their static ClassProps onto their base's list through TPropBuilder. The
 * order of those builder calls sets the order of attributes in a save. GetXML and SaveToNode write
 * attributes first and object properties after them as child elements. LoadFromNode takes values
 * from attributes or child elements whose names match in any case. LogCapture points the process
 * log at a temporary folder so a test can read what a failed load logged. BookSaveMode is a
 * process-wide setting, and the tests that change it set it back to the project form.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "core/MorLog.h"
#include "model/MBasicObject.h"
#include "model/ModelError.h"
#include "model/PropText.h"
#include "model/XMLDoc.h"
#include "platform/Paths.h"
#include "support/CommaLocale.h"
#include "support/TestSupport.h"

// Readable failures for texts.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace pw {
namespace {

// A list item with one integer property, used as the element class of TMItems.
class TMItem : public TMBasicObject {
    PW_PERSISTENT_CLASS(TMItem)

public:
    explicit TMItem(TMPersistent* owner = nullptr) : TMBasicObject(owner) {}
    static const TPropertyList& ClassProps()
    {
        // The function-local static builds the list once, on first call: the base properties come
        // first, then num.
        static const TPropertyList list =
            TPropBuilder<TMItem>(TMBasicObject::ClassProps()).Integer("num", &TMItem::num).Build();
        return list;
    }
    int32_t num = 0;
};

class TMItems : public TMBasicObjects {
    PW_PERSISTENT_CLASS(TMItems)

public:
    // ItemClass sets the class of items that AddNew and loading create; the tests rely on this
    // when they cast items to TMItem.
    explicit TMItems(TMPersistent* owner = nullptr) : TMBasicObjects(owner) { ItemClass = &TMItem::StaticClass(); }
};

// One property of every kind, plus the names that saves leave out.
class TMKit : public TMBasicObject {
    PW_PERSISTENT_CLASS(TMKit)

public:
    // CreateObjectProps fills the Object properties, so child and Items exist from construction;
    // the tests dereference both at once.
    explicit TMKit(TMPersistent* owner = nullptr) : TMBasicObject(owner) { CreateObjectProps(*this); }
    static const TPropertyList& ClassProps()
    {
        static const TPropertyList list = TPropBuilder<TMKit>(TMBasicObject::ClassProps())
                                              .Integer("num", &TMKit::num)
                                              .Unsigned("color", &TMKit::color)
                                              .Int64("bgcolor", &TMKit::bgcolor)
                                              .Double("scaleX", &TMKit::scaleX)
                                              .Boolean("flag", &TMKit::flag)
                                              .Text("name", &TMKit::name)
                                              .WideText("src", &TMKit::src)
                                              .Object("child", &TMKit::child)
                                              .Object("Items", &TMKit::Items)
                                              .Text("password", &TMKit::password)
                                              .Double("zoominit", &TMKit::zoominit)
                                              .Boolean("turningenabled", &TMKit::turningenabled)
                                              .Build();
        return list;
    }
    int32_t num = 0;
    uint32_t color = 0;
    int64_t bgcolor = 0;
    double scaleX = 1.0;
    bool flag = false;
    QString name;
    QString src;
    std::unique_ptr<TMItem> child;
    std::unique_ptr<TMItems> Items;
    QString password;
    double zoominit = 0.5;
    bool turningenabled = true;
};

// Redeclares "scaleX" with its own setter; the property keeps its place.
class TMKitRedeclared : public TMKit {
    PW_PERSISTENT_CLASS(TMKitRedeclared)

public:
    explicit TMKitRedeclared(TMPersistent* owner = nullptr) : TMKit(owner) {}
    static const TPropertyList& ClassProps()
    {
        static const TPropertyList list = TPropBuilder<TMKitRedeclared>(TMKit::ClassProps())
                                              .Double("SCALEX", &TMKitRedeclared::scaleX, &TMKitRedeclared::SetScale)
                                              .Integer("extra", &TMKitRedeclared::extra)
                                              .Build();
        return list;
    }
    // The setter counts its calls so a test can tell that loading used it rather than writing the
    // field.
    void SetScale(double value)
    {
        scaleX = value;
        ++setterCalls;
    }
    int32_t extra = 0;
    int setterCalls = 0;
};

PW_DEFINE_PERSISTENT_CLASS(TMItem)
PW_DEFINE_PERSISTENT_CLASS(TMItems)
PW_DEFINE_PERSISTENT_CLASS(TMKit)
PW_DEFINE_PERSISTENT_CLASS(TMKitRedeclared)

// Points the process log at a temporary program folder for one test.
class LogCapture {
public:
    // SetProgramFolder must come before MorLogInitialization so that the log file opens inside the
    // temporary folder.
    LogCapture()
    {
        SetProgramFolder(folder.path());
        MorLogInitialization();
    }
    // The log closes in the destructor body, which runs before the folder member is destroyed.
    ~LogCapture() { MorLogFinalization(); }
    QString Text() const { return QString::fromUtf8(test::ReadFileBytes(folder.file("Log/log1.txt"))); }

    test::TempFolder folder;
};

pugi::xml_node Parse(pugi::xml_document& doc, const char* xml)
{
    // A failed parse is reported, but the test goes on with whatever element the document holds.
    EXPECT_TRUE(doc.load_string(xml));
    return doc.document_element();
}

TEST(PropTextTest, DoublesInTheGeneralFormWithADot)
{
    // At most 15 significant digits are written, with trailing zeros dropped and a capital E
    // exponent without a plus sign. 1E-5 switches to exponent form while 0.0001 does not.
    // 1234567890123456 needs 16 digits, so it is rounded and written as 1.23456789012346E15.
    const std::pair<double, const char*> cases[] = {{0.5, "0.5"},
                                                    {1.0, "1"},
                                                    {-0.5, "-0.5"},
                                                    {1.0 / 3, "0.333333333333333"},
                                                    {1e-5, "1E-5"},
                                                    {0.0001, "0.0001"},
                                                    {0.3, "0.3"},
                                                    {1e20, "1E20"},
                                                    {123456.75, "123456.75"},
                                                    {0.0, "0"},
                                                    {-2.5e-7, "-2.5E-7"},
                                                    {100, "100"},
                                                    {123456789012345.0, "123456789012345"},
                                                    {1234567890123456.0, "1.23456789012346E15"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FloatToXMLText(value), QLatin1String(text)) << value;
}

TEST(PropTextTest, AttributeTextsConvertByKind)
{
    // Integer texts with a fraction are truncated toward zero: 12.7 gives 12 and -12.7 gives -12.
    EXPECT_EQ(std::get<int32_t>(AttrTextToValue(TPropKind::Integer, "12.7")), 12);
    EXPECT_EQ(std::get<int32_t>(AttrTextToValue(TPropKind::Integer, "-12.7")), -12);
    EXPECT_EQ(std::get<uint32_t>(AttrTextToValue(TPropKind::Unsigned, "4294967295")), 4294967295u);
    EXPECT_EQ(std::get<int64_t>(AttrTextToValue(TPropKind::Int64, "-9223372036854775808")), INT64_MIN);
    EXPECT_EQ(std::get<double>(AttrTextToValue(TPropKind::Double, "1E-5")), 1e-5);
    EXPECT_EQ(std::get<double>(AttrTextToValue(TPropKind::Double, "0.333333333333333")), 0.333333333333333);
    EXPECT_TRUE(std::get<bool>(AttrTextToValue(TPropKind::Boolean, "TRUE")));
    EXPECT_FALSE(std::get<bool>(AttrTextToValue(TPropKind::Boolean, "False")));

    // Each of these throws ModelError: non-numbers, empty text, values one past the range of their
    // type, a boolean other than a true or false word, and a comma as decimal mark.
    const std::pair<TPropKind, const char*> failures[] = {
        {TPropKind::Integer, "abc"},         {TPropKind::Integer, ""},
        {TPropKind::Integer, "2147483648"},  {TPropKind::Unsigned, "-1"},
        {TPropKind::Unsigned, "4294967296"}, {TPropKind::Boolean, "1"},
        {TPropKind::Double, "0,5"},          {TPropKind::Int64, "9223372036854775808"}};
    for (const auto& [kind, text] : failures)
        EXPECT_THROW(AttrTextToValue(kind, text), ModelError) << text;
}

TEST(PropTextTest, ChildTextsAreLenientForNumbersOnly)
{
    // Child-element texts fall back to 0 when a number does not convert, but a bad boolean still
    // throws.
    EXPECT_EQ(std::get<int32_t>(NodeTextToValue(TPropKind::Integer, "abc")), 0);
    EXPECT_EQ(std::get<uint32_t>(NodeTextToValue(TPropKind::Unsigned, "-1")), 0u);
    EXPECT_EQ(std::get<double>(NodeTextToValue(TPropKind::Double, "x")), 0.0);
    EXPECT_EQ(std::get<int32_t>(NodeTextToValue(TPropKind::Integer, "42")), 42);
    EXPECT_THROW(NodeTextToValue(TPropKind::Boolean, "yes"), ModelError);
}

TEST(BasicObjectTest, SavesAttributesInPropertyOrderThenObjects)
{
    TMKit kit;
    kit.num = -3;
    kit.color = 4294967295u;
    // 4291611852 is above the 32-bit signed range, which is why this field uses the Int64 kind.
    kit.bgcolor = 4291611852;
    kit.scaleX = 1.0 / 3;
    kit.flag = true;
    kit.name = "a<b & \"c\"";
    kit.turningenabled = false;
    kit.child->num = 7;
    // Attributes follow property order, and src is written even when empty. Password and zoominit
    // are left out at their defaults, while turningenabled appears because false differs from its
    // default. XML special characters are escaped, and the two objects follow as child elements.
    EXPECT_EQ(kit.GetXML("kit", bsmProject),
              "<kit num=\"-3\" color=\"4294967295\" bgcolor=\"4291611852\" scaleX=\"0.333333333333333\" "
              "flag=\"true\" name=\"a&lt;b &amp; &quot;c&quot;\" src=\"\" turningenabled=\"false\">"
              "<child num=\"7\"/><Items/></kit>");

    // Only booleans are lower-cased: a text that reads "True" stays as typed.
    kit.name = "True";
    EXPECT_TRUE(kit.GetXML("kit", bsmProject).contains("flag=\"true\" name=\"True\""));
}

TEST(BasicObjectTest, LeavesOutTheDefaultValuesOfTheSkipList)
{
    TMKit kit;
    // With every skip-list property at its default, none of their names may appear.
    const QString xml = kit.GetXML("kit", bsmProject);
    EXPECT_FALSE(xml.contains("password"));
    EXPECT_FALSE(xml.contains("zoominit"));
    EXPECT_FALSE(xml.contains("turningenabled"));
    kit.password = "secret";
    kit.zoominit = 0.75;
    EXPECT_TRUE(kit.GetXML("kit", bsmProject).contains("password=\"secret\" zoominit=\"0.75\""));

    // Each skip-list name has a default value: "0.50" counts as zoominit's 0.5, and "True" as
    // turningenabled's default. A name off the list, such as name, never counts as default.
    EXPECT_TRUE(TMBasicObject::IsDefaultValue("StartPage", "1"));
    EXPECT_TRUE(TMBasicObject::IsDefaultValue("gui", ""));
    EXPECT_TRUE(TMBasicObject::IsDefaultValue("gaaccount", ""));
    EXPECT_TRUE(TMBasicObject::IsDefaultValue("zoomsnap", ""));
    EXPECT_TRUE(TMBasicObject::IsDefaultValue("zoominit", "0.50"));
    EXPECT_TRUE(TMBasicObject::IsDefaultValue("turningenabled", "True"));
    EXPECT_FALSE(TMBasicObject::IsDefaultValue("startpage", "2"));
    EXPECT_FALSE(TMBasicObject::IsDefaultValue("name", ""));
}

TEST(BasicObjectTest, NumbersUseADotInACommaLocale)
{
    test::CommaLocale comma;

    TMKit kit;
    kit.scaleX = 0.5;
    const QString xml = kit.GetXML("kit", bsmProject);
    // The saved number must use a dot even under the comma locale.
    EXPECT_TRUE(xml.contains("scaleX=\"0.5\""));
    // zoominit at 0.5 must still be recognised as its default under the comma locale.
    EXPECT_FALSE(xml.contains("zoominit"));

    pugi::xml_document doc;
    TMKit loaded;
    loaded.LoadFromNode(Parse(doc, "<kit scaleX=\"0.25\" zoominit=\"0.75\"/>"));
    EXPECT_EQ(loaded.scaleX, 0.25);
    EXPECT_EQ(loaded.zoominit, 0.75);
}

TEST(BasicObjectTest, LoadsAttributesAndChildrenIgnoringUnknownNames)
{
    pugi::xml_document doc;
    TMKit kit;
    kit.name = "kept";
    // Names match in any case, and unknown attributes and elements are skipped. src and scalex
    // come from child-element text, and the unreadable "abc" sets scaleX to 0. name is absent, so
    // it keeps its value.
    kit.LoadFromNode(Parse(doc, "<x NUM=\"12.7\" Flag=\"TRUE\" color=\"4294967295\" bgcolor=\"-5\" unknown=\"1\">"
                                "<child num=\"9\"/><nothing/><src>C:\\a.png</src><scalex>abc</scalex>"
                                "<Items><a num=\"1\"/><b num=\"2\"/></Items></x>"));
    EXPECT_EQ(kit.num, 12);
    EXPECT_TRUE(kit.flag);
    EXPECT_EQ(kit.color, 4294967295u);
    EXPECT_EQ(kit.bgcolor, -5);
    EXPECT_EQ(kit.name, "kept");
    EXPECT_EQ(kit.child->num, 9);
    EXPECT_EQ(kit.src, "C:\\a.png");
    EXPECT_EQ(kit.scaleX, 0.0);
    ASSERT_EQ(kit.Items->Count(), 2);
    // Loaded items get their list as owner and an index matching their position.
    EXPECT_EQ(static_cast<TMItem*>(kit.Items->GetItem(1))->num, 2);
    EXPECT_EQ(kit.Items->GetItem(1)->Owner, kit.Items.get());
    EXPECT_EQ(kit.Items->GetItem(1)->GetIndex(), 1);

    // A list element without children empties the list.
    kit.LoadFromNode(Parse(doc, "<x><Items/></x>"));
    EXPECT_EQ(kit.Items->Count(), 0);
    // Properties absent from the element keep their earlier values.
    EXPECT_EQ(kit.num, 12);
}

TEST(BasicObjectTest, AnAttributeThatDoesNotConvertIsLoggedAndRaised)
{
    LogCapture log;
    pugi::xml_document doc;
    TMKit kit;
    try {
        // Loading stops at the first attribute that fails. num, before flag, is set; color, after
        // it, and the child are not loaded.
        kit.LoadFromNode(Parse(doc, "<x num=\"5\" flag=\"1\" color=\"7\"><child num=\"9\"/></x>"));
        FAIL() << "no error";
    } catch (const ModelError& e) {
        EXPECT_EQ(e.Message(), "'1' is not a valid boolean value");
    }
    EXPECT_EQ(kit.num, 5);
    EXPECT_EQ(kit.color, 0u);
    EXPECT_EQ(kit.child->num, 0);
    // The log line gives the message, the property name and the raw value, and ends with CR LF.
    EXPECT_TRUE(log.Text().contains(
        "    Error on LoadXMLAttr:'1' is not a valid boolean value  PropName:flag  PropValue:1\r\n"));

    // A bad boolean given as child-element text also raises.
    EXPECT_THROW(kit.LoadFromNode(Parse(doc, "<x><flag>maybe</flag></x>")), ModelError);
}

TEST(BasicObjectTest, ListsAreWrappedOnlyInTheProjectForm)
{
    TMKit kit;
    kit.Items->AddNew();
    static_cast<TMItem*>(kit.Items->AddNew())->num = 2;
    // Only the project form wraps items in an Items element; the player form writes them straight
    // into the parent, after child.
    EXPECT_TRUE(kit.GetXML("kit", bsmProject).endsWith("<Items><item num=\"0\"/><item num=\"2\"/></Items></kit>"));
    EXPECT_TRUE(kit.GetXML("kit", bsmPlayer).endsWith("<child num=\"0\"/><item num=\"0\"/><item num=\"2\"/></kit>"));

    // Without a form of its own a save follows the process-wide one.
    BookSaveMode = bsmPlayer;
    EXPECT_EQ(kit.GetXML("kit"), kit.GetXML("kit", bsmPlayer));
    // Leaves the global at the project form for the tests that follow.
    BookSaveMode = bsmProject;
    EXPECT_EQ(kit.GetXML("kit"), kit.GetXML("kit", bsmProject));
}

TEST(BasicObjectTest, AssignMakesADeepIndependentCopy)
{
    TMKit source;
    source.bgcolor = 4291611852;
    source.name = "n";
    source.child->num = 4;
    static_cast<TMItem*>(source.Items->AddNew())->num = 5;

    // CloneObject returns a new object of the same dynamic class, so the cast to TMKit must
    // succeed.
    std::unique_ptr<TMBasicObject> copied = source.CloneObject();
    auto& copy = dynamic_cast<TMKit&>(*copied);
    // Identical project XML shows that every saved property was copied.
    EXPECT_EQ(copy.GetXML("k", bsmProject), source.GetXML("k", bsmProject));
    EXPECT_NE(copy.child.get(), source.child.get());
    ASSERT_EQ(copy.Items->Count(), 1);
    EXPECT_NE(copy.Items->GetItem(0), source.Items->GetItem(0));
    // Copied items belong to the copy's list, not to the source's.
    EXPECT_EQ(copy.Items->GetItem(0)->Owner, copy.Items.get());

    static_cast<TMItem*>(copy.Items->GetItem(0))->num = 99;
    copy.child->num = 98;
    EXPECT_EQ(static_cast<TMItem*>(source.Items->GetItem(0))->num, 5);
    EXPECT_EQ(source.child->num, 4);

    // Assigning over existing items replaces them.
    copy.Assign(source);
    EXPECT_EQ(copy.Items->Count(), 1);
    EXPECT_EQ(static_cast<TMItem*>(copy.Items->GetItem(0))->num, 5);
}

TEST(BasicObjectTest, ARedeclaredPropertyKeepsItsPlace)
{
    const TPropertyList& props = TMKitRedeclared::ClassProps();
    // The redeclared property keeps its index, and only extra adds to the count.
    EXPECT_EQ(props.IndexOf("scaleX"), TMKit::ClassProps().IndexOf("scaleX"));
    EXPECT_EQ(props.Count(), TMKit::ClassProps().Count() + 1);
    EXPECT_STREQ(props[props.Count() - 1].Name, "extra");

    TMKitRedeclared kit;
    pugi::xml_document doc;
    kit.LoadFromNode(Parse(doc, "<x scaleX=\"2\"/>"));
    // A load under the old spelling "scaleX" still reaches the setter, exactly once.
    EXPECT_EQ(kit.setterCalls, 1);
    EXPECT_TRUE(kit.GetXML("k", bsmProject).contains("flag=\"false\" name=\"\" src=\"\" extra=\"0\""));
    // Saves use the redeclared spelling SCALEX at the original position, between bgcolor and flag.
    EXPECT_TRUE(kit.GetXML("k", bsmProject).contains("bgcolor=\"0\" SCALEX=\"2\" flag"));
}

TEST(BasicObjectTest, ListOperationsCheckTheirIndexes)
{
    TMItems list;
    for (int i = 0; i < 4; ++i)
        static_cast<TMItem*>(list.AddNew())->num = i;
    auto nums = [&list] {
        QString s;
        for (int i = 0; i < list.Count(); ++i)
            s += QString::number(static_cast<TMItem*>(list.GetItem(i))->num);
        return s;
    };
    // Move takes the item at 0 out and reinserts it at 2: 0123 becomes 1203.
    list.Move(0, 2);
    EXPECT_EQ(nums(), "1203");
    // Exchange swaps two positions: 1203 becomes 3201; Delete(1) then removes the 2, leaving 301.
    list.Exchange(0, 3);
    EXPECT_EQ(nums(), "3201");
    list.Delete(1);
    EXPECT_EQ(nums(), "301");
    // With 3 items, any index below 0 or above 2 throws, and the checks that follow show the
    // failed calls left the list unchanged.
    EXPECT_THROW(list.GetItem(3), ModelError);
    EXPECT_THROW(list.Delete(-1), ModelError);
    EXPECT_THROW(list.Exchange(0, 3), ModelError);
    EXPECT_THROW(list.Move(3, 0), ModelError);
    EXPECT_THROW(list.Move(3, 3), ModelError);
    EXPECT_THROW(list.Move(-1, -1), ModelError);
    EXPECT_EQ(nums(), "301");
}

TEST(BasicObjectTest, TextSurvivesTheWayThroughXmlFiles)
{
    test::TempFolder folder;
    TMKit kit;
    // Mixes backslashes and non-ASCII text, including one character given as escaped UTF-8 bytes,
    // which must come back unchanged from the file.
    kit.src = QString::fromUtf8("C:\\Bücher\\日本語 – \xF0\x9F\x98\x80.png");
    // A newline and a tab inside an attribute value must survive the save and the load.
    kit.name = "line one\nline two\ttab";
    pugi::xml_document doc;
    InitXMLDocument(doc);
    kit.SaveToNode(doc.append_child("kit"), bsmProject);
    SaveXMLDocumentToFile(doc, folder.file("kit.xml"));
    const QByteArray bytes = test::ReadFileBytes(folder.file("kit.xml"));
    // The file starts with a UTF-8 declaration followed by a newline before the root element.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kit "));

    pugi::xml_document again;
    LoadXMLDocumentFromFile(again, folder.file("kit.xml"));
    TMKit loaded;
    loaded.LoadFromNode(again.document_element());
    EXPECT_EQ(loaded.src, kit.src);
    EXPECT_EQ(loaded.name, kit.name);
}

TEST(BasicObjectTest, TheSameModelWritesTheSameBytes)
{
    // Each call builds a fresh model and document, so two calls can be compared byte for byte.
    auto build = [] {
        auto kit = std::make_unique<TMKit>();
        kit->scaleX = 0.1;
        kit->name = "same";
        for (int i = 0; i < 3; ++i)
            static_cast<TMItem*>(kit->Items->AddNew())->num = i;
        pugi::xml_document doc;
        InitXMLDocument(doc);
        kit->SaveToNode(doc.append_child("kit"), bsmProject);
        return XMLDocumentBytes(doc);
    };
    const QByteArray first = build();
    EXPECT_EQ(first, build());
    // Children are indented two spaces per level, and empty elements close with a space before
    // "/>".
    EXPECT_TRUE(first.contains("\n  <child num=\"0\" />\n  <Items>\n    <item num=\"0\" />"));
}

TEST(BasicObjectTest, DamagedXmlRaisesAClearError)
{
    pugi::xml_document doc;
    // An unclosed element, empty input and a missing file each raise ModelError.
    EXPECT_THROW(LoadXMLDocumentFromBytes(doc, "<book><Chapters></book>"), ModelError);
    EXPECT_THROW(LoadXMLDocumentFromBytes(doc, ""), ModelError);
    EXPECT_THROW(LoadXMLDocumentFromFile(doc, "/nonexistent/book.xml"), ModelError);
}

TEST(BasicObjectTest, ElementNamesFromClassNames)
{
    // A name starting with T loses its first two characters, whatever they are; any other name is
    // only lower-cased.
    EXPECT_EQ(ClassNameToElementName("TMChapter"), "chapter");
    EXPECT_EQ(ClassNameToElementName("TBasicVisualPageElement"), "asicvisualpageelement");
    EXPECT_EQ(ClassNameToElementName("Thing"), "ing");
    EXPECT_EQ(ClassNameToElementName("Kit"), "kit");
    // TMPage is on the list of classes with their own element name; TMGif is not.
    EXPECT_TRUE(UsesOwnElementName("TMPage"));
    EXPECT_FALSE(UsesOwnElementName("TMGif"));
    TMKit kit;
    // The kit's element name is the one ClassNameToElementName gives for TMKit.
    EXPECT_EQ(kit.ElementName(), "kit");
}

} // namespace
} // namespace pw
