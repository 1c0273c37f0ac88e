/*
 * Checks ProjectToBook, which copies a project's settings into a one-chapter book. The turning and
 * stiffness tests run a table of page counts and flags, seed each page with a known value, and
 * compare the result page by page. Other tests check that the password is copied only when
 * usepassword is set, that the keys become zero when usekey is off, and that the video skin colour
 * reaches existing video elements. The last test builds the book's background string from a plain
 * colour, a gradient or a file.
 */
#include "model/ProjectToBook.h"
#include "model/MBook.h"
#include "model/PWProject.h"

#include <gtest/gtest.h>

namespace pw {
namespace {

// A project and a book of one chapter, as the main window holds them.
class ProjectToBookTest : public ::testing::Test {
protected:
    // Every test works on the pages of this single chapter, reached through Pages().
    void SetUp() override { FBook.Chapters->Add(); }
    TMPages& Pages() { return *FBook.Chapters->GetItem(0)->Pages; }
    void AddPages(int count)
    {
        for (int i = 0; i < count; ++i)
            Pages().Add();
    }

    TPWProject FProject;
    TMBook FBook;
};

TEST_F(ProjectToBookTest, PageTurningFollowsCoverCanClose)
{
    const struct {
        int pages;
        bool canClose;
        int startPage;
        // Expected results: with canclose off and three or more pages, the start page becomes 2;
        // with one or two pages it stays 1 and every page keeps its value.
        const char* turning; // per page: 1 can turn, 0 cannot, k kept
    } cases[] = {
        {5, false, 2, "101k0"}, {6, false, 2, "10110k"}, {2, false, 1, "kk"},
        {1, false, 1, "k"},     {3, false, 2, "100"},    {4, true, 1, "1111"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.pages);
        Pages().Clear();
        AddPages(item.pages);
        // Reset each round, because an earlier call may have changed the start page.
        FBook.startpage = 1;
        // Pages that keep their value show it: odd ones start unable to turn.
        for (int i = 0; i < item.pages; ++i)
            Pages().GetItem(i)->turningenabled = i % 2 == 0;
        FProject.canclose = item.canClose;
        ProjectToBook(FProject, FBook);
        EXPECT_EQ(FBook.startpage, item.startPage);
        for (int i = 0; i < item.pages; ++i) {
            const char expected = item.turning[i];
            // 'k' expects the seeded value, so a page wrongly overwritten with the other value
            // fails.
            const bool value = expected == 'k' ? i % 2 == 0 : expected == '1';
            EXPECT_EQ(Pages().GetItem(i)->turningenabled, value) << "page " << i;
        }
    }
}

TEST_F(ProjectToBookTest, StiffPagesFollowHardCoverAndHardPageOnlyWherePagesExist)
{
    const struct {
        int pages;
        bool hardCover;
        bool hardPage;
        const char* stiff;
    } cases[] = {
        {6, true, false, "010011"}, {3, true, false, "011"}, {5, false, true, "10110"}, {5, true, true, "11111"},
        {1, true, false, "1"},      {2, false, true, "00"},  {4, false, false, "0000"}, {0, true, true, ""},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.stiff);
        Pages().Clear();
        AddPages(item.pages);
        for (int i = 0; i < item.pages; ++i)
            Pages().GetItem(i)->stiff = true;
        FProject.hardcover = item.hardCover;
        FProject.hardpage = item.hardPage;
        ProjectToBook(FProject, FBook);
        // ProjectToBook never adds or removes pages; the zero-page case checks that the call copes
        // with an empty list.
        ASSERT_EQ(Pages().Count(), item.pages);
        for (int i = 0; i < item.pages; ++i)
            EXPECT_EQ(Pages().GetItem(i)->stiff, item.stiff[i] == '1') << "page " << i;
    }
}

TEST_F(ProjectToBookTest, ProjectToBookCopiesThePlayerSettings)
{
    AddPages(2);
    auto* video = Pages().GetItem(1)->elem->AddNewOf<TMVid>();
    TPWProject& p = FProject;
    // right2left maps to the opposite flag: the book's ltr becomes false.
    p.right2left = true;
    p.usepassword = false;
    p.password = QStringLiteral("never");
    p.gaaccount = QStringLiteral("UA-1-2");
    p.pagewidth = 500;
    p.pageheight = 700;
    p.centercovor = false;
    p.slidedelay = 4.5;
    p.dragrange = QStringLiteral("60");
    p.handcursor = true;
    // The skin colour is pushed into the guicolor of the video already on page 1.
    p.videoskincolor = 0xFF123456;
    p.navbtn->usekey = false;
    ProjectToBook(FProject, FBook);
    TMBook& book = FBook;
    EXPECT_FALSE(book.ltr);
    EXPECT_EQ(book.password, QString());
    EXPECT_EQ(book.gaaccount, QStringLiteral("UA-1-2"));
    EXPECT_EQ(book.pagewidth, 500);
    EXPECT_EQ(book.pageheight, 700);
    EXPECT_FALSE(book.centercovers);
    EXPECT_DOUBLE_EQ(book.slidedelay, 4.5);
    EXPECT_EQ(book.dragrange, QStringLiteral("60"));
    EXPECT_TRUE(book.handcursor);
    EXPECT_EQ(video->guicolor, 0xFF123456);
    // With usekey off, all seven book keys become zero.
    for (int key : {book.keyfullscreen, book.keyprevpage, book.keynextpage, book.keyfirstpage, book.keylastpage,
                    book.keyzoomin, book.keyzoomout})
        EXPECT_EQ(key, 0);

    // The second run flips both switches to show that the password and keys now come from the
    // project.
    p.usepassword = true;
    p.navbtn->usekey = true;
    ProjectToBook(FProject, FBook);
    EXPECT_EQ(book.password, QStringLiteral("never"));
    EXPECT_EQ(book.keynextpage, p.navbtn->keynextpage);
    EXPECT_EQ(book.keyzoomout, p.navbtn->keyzoomout);
}

TEST_F(ProjectToBookTest, BackgroundStringsOfTheBook)
{
    TPWBackground& bg = *FProject.background;
    const TMBox& box = *FBook.background->box;
    bg.usefile = false;
    bg.usegradient = false;
    bg.color = 0xFF0000;
    bg.anchors = QStringLiteral("1,2,3,4");
    bg.alpha = 0.6;
    ProjectToBook(FProject, FBook);
    // 0xFF0000 is written as decimal 16711680; a plain colour forces anchors to "0,0,pw,ph" and
    // ignores bg.anchors.
    EXPECT_EQ(box.background, QStringLiteral("color(16711680)"));
    EXPECT_EQ(box.anchors, QStringLiteral("0,0,pw,ph"));
    EXPECT_DOUBLE_EQ(box.alpha, 0.6);

    bg.usegradient = true;
    bg.gradienttype = QStringLiteral("linear-vertical");
    bg.color2 = 0x00FF00;
    FBook.background->box->anchors = QStringLiteral("kept");
    ProjectToBook(FProject, FBook);
    // The gradient string is type, then color2 (0x00FF00 = 65280), then color; anchors are left
    // untouched.
    EXPECT_EQ(box.background, QStringLiteral("gradient(linear-vertical,65280,16711680)"));
    EXPECT_EQ(box.anchors, QStringLiteral("kept"));

    bg.usefile = true;
    bg.filename = QStringLiteral("/pictures/Sea.View.JPG");
    bg.anchors = QStringLiteral("(pw-w)/2, (ph-h)/2");
    bg.width = 200;
    bg.height = 100;
    bg.backgroundrepeat = true;
    bg.scale9grid = QStringLiteral("1,1,2,2");
    ProjectToBook(FProject, FBook);
    // The image is renamed background and keeps the original extension's case, under res/other;
    // anchors, size, repeat and grid come from the project.
    EXPECT_EQ(box.background, QStringLiteral("image(res/other/background.JPG)"));
    EXPECT_EQ(box.anchors, QStringLiteral("(pw-w)/2, (ph-h)/2"));
    EXPECT_EQ(box.width, 200);
    EXPECT_EQ(box.height, 100);
    EXPECT_TRUE(box.backgroundrepeat);
    EXPECT_EQ(box.scale9grid, QStringLiteral("1,1,2,2"));
}

} // namespace
} // namespace pw
