// The book and project XML that seed the XML fuzz targets: odd but readable
// files (every element kind, colours above 2^31, a comma decimal, a wrapper
// that holds items of another list) that must load as the model expects.

#include "model/MBook.h"
#include "model/PWProject.h"

#include "support/FuzzSeed.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <typeinfo>

using namespace pw;

namespace {

// The page is a spreadpage with turningenabled false, holding img, gif, txt, area, vid and snd
// plus one element named other, which matches no element kind.
const char BookSeed[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<book uid="{00000000-0000-0000-0000-000000000000}" zoominit="0.75" ltr="false" bgcolor="13421772">
  <background>
    <box anchors="0,0,pw,ph" background="color(255)" alpha="0.5" />
  </background>
  <Chapters>
    <chapter fade="1000" bgcolor="4291611852">
      <Pages>
        <spreadpage isSimplePage="true" turningenabled="false">
          <elem>
            <img src="res\pages\a.gif" linktype="url" url="http://x" />
            <gif src="b.gif" cache="false" />
            <txt content="t" rotation="-15" />
            <area alpha="0.2" />
            <vid guicolor="3425907507" />
            <snd fade="0" />
            <other left="5" />
          </elem>
        </spreadpage>
      </Pages>
    </chapter>
  </Chapters>
  <langpos toc="" pos_toc="0" />
</book>
)xml";

// Values are child texts: True and False words, a negative title color, videoskincolor above 2^31,
// pagethickness 0,3 with a comma, a navbar with both a height attribute and a child, and keywords
// that are only spaces.
const char ProjectSeed[] = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<project>
  <templatename>classic01</templatename>
  <videoskincolor>3425907507</videoskincolor>
  <pagewidth>600</pagewidth>
  <title>
    <value>A &amp; B</value>
    <color>-16777216</color>
    <bold>True</bold>
  </title>
  <hardcover>False</hardcover>
  <pagethickness>0,3</pagethickness>
  <navbar height="50">
    <scale9grid>15,1,85,34</scale9grid>
  </navbar>
  <navbtn>
    <keyfullscreen>122</keyfullscreen>
  </navbtn>
  <background usefile="true">
    <alpha>0.5</alpha>
  </background>
  <slidedelay>2.5</slidedelay>
  <toc><filename>toc.xml</filename><pos_>4294967295</pos_></toc>
  <tag_keywords>   </tag_keywords>
</project>
)xml";

// Feeds the text through a read-only QBuffer, so the stream load path is the one checked.
template <class T> void LoadText(T& target, const char* text)
{
    QBuffer in;
    in.setData(QByteArray(text));
    in.open(QIODevice::ReadOnly);
    target.LoadFromStream(in);
}

} // namespace

TEST(FuzzSeedTest, BookSeedLoadsEveryElementKind)
{
    // The seed is handed over under the fuzz target's name before the check, so the stored seed
    // and the checked text are the same bytes.
    test::WriteFuzzSeed("model", "fuzz_book_xml", "book.xml", BookSeed);
    TMBook book;
    LoadText(book, BookSeed);
    EXPECT_DOUBLE_EQ(book.zoominit, 0.75);
    EXPECT_FALSE(book.ltr);
    ASSERT_EQ(book.Chapters->Count(), 1);
    TMChapter& chapter = *book.Chapters->GetItem(0);
    ASSERT_EQ(chapter.Pages->Count(), 1);
    TMPage& page = *chapter.Pages->GetItem(0);
    EXPECT_FALSE(page.turningenabled);
    // All seven elements load; the unknown one is not dropped.
    ASSERT_EQ(page.elem->Count(), 7);
    EXPECT_EQ(typeid(*page.elem->GetItem(0)), typeid(TMImg));
    EXPECT_EQ(typeid(*page.elem->GetItem(1)), typeid(TMGif));
    EXPECT_EQ(typeid(*page.elem->GetItem(2)), typeid(TMTxt));
    EXPECT_EQ(typeid(*page.elem->GetItem(3)), typeid(TMArea));
    EXPECT_EQ(typeid(*page.elem->GetItem(4)), typeid(TMVid));
    EXPECT_EQ(typeid(*page.elem->GetItem(5)), typeid(TMSnd));
    // The element named other loads as the base visual element class.
    EXPECT_EQ(typeid(*page.elem->GetItem(6)), typeid(TBasicVisualPageElement));
}

TEST(FuzzSeedTest, ProjectSeedLoadsItsSettings)
{
    test::WriteFuzzSeed("model", "fuzz_project_xml", "project.xml", ProjectSeed);
    TPWProject project;
    LoadText(project, ProjectSeed);
    EXPECT_EQ(project.templatename, "classic01");
    // 3425907507 is above the signed 32-bit maximum and still loads unchanged.
    EXPECT_EQ(project.videoskincolor, 3425907507);
    EXPECT_EQ(project.pagewidth, 600);
    EXPECT_EQ(project.title->value, "A & B");
    // The word False reads as false.
    EXPECT_FALSE(project.hardcover);
    EXPECT_DOUBLE_EQ(project.slidedelay, 2.5);
}
