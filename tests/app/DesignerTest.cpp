/*
 * Drives the main window's page designer through synthesized mouse and key input and through the
 * designer movie's callbacks, then checks that the page model, the element list and the designer's
 * own element copies agree. The Designer fixture sets up a 600 x 800 project, builds the designer
 * movies and swaps every element dialog for a hook that logs the dialog title and returns an
 * answer chosen by the test. Most tests follow the same order: add a page, place elements, show
 * the page, act, then compare the model, the requests the movie received, its element list and a
 * rendered image. A stub movie and the wait form are also tested alone for answers that come
 * before, during or after the wait.
 */
#include "MainWindowFixture.h"
#include "app/ShockwaveEx.h"
#include "app/dialogs/frmWait.h"
#include "app/movies/PageEditorMovie.h"
#include "app/windows/ColorEdit.h"
#include "app/windows/Main.h"
#include "app/windows/MainWidgets.h"
#include "core/uPathGetter.h"
#include "model/FlashParams.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "storage/uSWFStreamReader.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace pw {
namespace {

void Drain()
{
    // Three passes, so that events posted while earlier events are handled also run before the
    // test checks any state.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Synthesized input, delivered to the widget as the window system would.
void Mouse(QWidget* widget, QEvent::Type type, QPoint at)
{
    // A move event carries no triggering button, while press, release and double click all use the
    // left button.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The held-buttons state excludes the left button only on release, as it would be once the
    // button is up.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // The global position is derived from the widget, so code that reads either local or global
    // coordinates sees the same point.
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void Drag(QWidget* widget, QPoint from, QPoint to)
{
    // One intermediate move halfway between the ends, so code that acts on motion sees at least
    // two moves. For example, from (50, 60) to (150, 110) it moves through (100, 85).
    Mouse(widget, QEvent::MouseButtonPress, from);
    Mouse(widget, QEvent::MouseMove, (from + to) / 2);
    Mouse(widget, QEvent::MouseMove, to);
    Mouse(widget, QEvent::MouseButtonRelease, to);
    Drain();
}

void Key(QWidget* widget, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Compares red, green and blue separately, each within the tolerance, and ignores alpha, so scaled
// or blended rendering still matches.
bool Near(QRgb pixel, QColor expected, int tolerance = 40)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance &&
           std::abs(qGreen(pixel) - expected.green()) <= tolerance &&
           std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

const QColor PageBlue(0x20, 0x40, 0xA0);

// The main window on a 600 x 800 book whose designer sits at half size, so
// that a control pixel is two page units.
class Designer : public test::MainWindowTest {
protected:
    // The page size is set before BuildDesignerMovies so the designer movie starts with a 600 x
    // 800 stage. The hook records every dialog title; with no FAnswer it returns 2, which these
    // tests use as a cancelled dialog, while 1 accepts.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Later steps dereference FForm, so a failed base setup stops here.
        if (HasFatalFailure())
            return;
        Drain();
        FForm->Project()->pagewidth = 600;
        FForm->Project()->pageheight = 800;
        FForm->BuildDesignerMovies();
        FMovie = FForm->DesignerMovie();
        FForm->SetElemDialogHook([this](TBasicVisualPageElement& element, const QString& title) {
            FDialogs << title;
            return FAnswer ? FAnswer(element) : 2;
        });
    }

    // Writes a solid image into the pages folder and returns its path; a failed save is reported
    // but the path is still returned.
    QString Picture(const QString& name, const QColor& color, QSize size = QSize(100, 100)) const
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        const QString path = GetPagesFolder(true) + name;
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        return path;
    }
    // The page file is always element 0, so placed elements begin at id 1 and the designer's Kinds
    // list always begins with "img". The 300 x 400 picture is shown at 600 x 800, and its original
    // size is also set to 600 x 800.
    TMPage* AddPage()
    {
        TMPage* page = FForm->Chapter()->Pages->Add();
        auto* file = page->elem->AddNewOf<TMImg>();
        file->SetSrc(
            Picture(QStringLiteral("page%1.png").arg(FForm->Chapter()->Pages->Count()), PageBlue, QSize(300, 400)));
        file->width = 600;
        file->height = 800;
        file->orgwd = 600;
        file->orght = 800;
        return page;
    }
    // Sets only the frame in page units; every other field keeps its default.
    template <class E> E* Place(TMPage* page, int left, int top, int width, int height)
    {
        E* element = page->elem->AddNewOf<E>();
        element->left = left;
        element->top = top;
        element->width = width;
        element->height = height;
        return element;
    }
    // Selects the page tab first, then shows the page. The control is resized to half the stage
    // afterwards, because Px and all the synthesized mouse positions rely on that half scale.
    void ShowPage(int index)
    {
        FForm->SelectTabSheet(FForm->tsPage);
        FForm->ShowPageInDesigner(index);
        Drain();
        FForm->SWFPage->setGeometry(0, 0, FForm->StageWidth() / 2, FForm->StageHeight() / 2);
    }
    // Stage units to control pixels at half scale: Px(100, 120) is (50, 60), which the designer
    // reports back as 100, 120.
    static QPoint Px(int stageX, int stageY) { return QPoint(stageX / 2, stageY / 2); }
    // The requests the designer got, by function name, with their arguments.
    QList<QStringList> Requests(const QString& name) const
    {
        QList<QStringList> found;
        // Parses every request the movie has logged, in order. A name that never appears gives an
        // empty list, so value(0) then returns an empty argument list.
        for (const QString& request : FMovie->Requests()) {
            const TFlashParamParser parser(request);
            if (parser.FunctionName() == name)
                found << parser.Arguments();
        }
        return found;
    }
    TBasicVisualPageElements& Elems() const { return *FForm->CurrentPage()->elem; }
    // The list has no row for the page file, so row i stands for element i + 1.
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < FForm->LbElem->count(); ++i)
            rows << FForm->LbElem->item(i)->text();
        return rows;
    }
    // Reads the designer's own copies of the elements, page file included, so they can be checked
    // against the model.
    QStringList Kinds() const
    {
        QStringList kinds;
        for (const TDesignerElement& element : FMovie->Elements())
            kinds << element.Kind;
        return kinds;
    }
    // Checking the tool first makes the drag draw a frame instead of selecting or moving.
    void DrawFrame(QPushButton* tool, QPoint from, QPoint to)
    {
        tool->setChecked(true);
        Drag(FForm->SWFPage, from, to);
    }

    // Belongs to the player that the host currently owns; a test that replaces the player has to
    // clear it.
    TPageEditorMovie* FMovie = nullptr;
    QStringList FDialogs;
    // Lets each test fill in or change the element the dialog would edit and return the dialog
    // result.
    std::function<int(TBasicVisualPageElement&)> FAnswer;
};

// One element of each kind is placed on the page, and both the list captions and the rendered
// pixels are checked.
TEST_F(Designer, APageShowsWithEveryKindOfElement)
{
    TMPage* page = AddPage();
    Place<TMImg>(page, 20, 20, 100, 100)->SetSrc(Picture(QStringLiteral("red.png"), Qt::red));
    // A one-pixel green GIF.
    const QString gif = GetPagesFolder(true) + QStringLiteral("green.gif");
    // A complete one-pixel GIF image written byte for byte into the pages folder.
    static const char gifBytes[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\xff\x00\x00\x00\x00"
                                   ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
    test::WriteFileBytes(gif, QByteArray(gifBytes, sizeof(gifBytes) - 1));
    Place<TMGif>(page, 140, 20, 100, 100)->SetSrc(gif);
    // Only the picture is written; the element points to clip.swf, and the render shows this
    // picture beside it in its place.
    Picture(QStringLiteral("clip.jpg"), Qt::yellow);
    Place<TMImg>(page, 260, 20, 100, 100)->SetSrc(GetPagesFolder(true) + QStringLiteral("clip.swf"));
    // No file and no picture exist for lone.swf, so the render shows a placeholder.
    Place<TMImg>(page, 380, 20, 100, 100)->SetSrc(GetPagesFolder(true) + QStringLiteral("lone.swf"));
    auto* video = Place<TMVid>(page, 20, 140, 100, 100);
    video->SetSrc(GetPagesFolder(true) + QStringLiteral("film.mp4"));
    video->preview = Picture(QStringLiteral("film.jpg"), Qt::magenta);
    // A zero-sized sound element still gets a visible icon at its position.
    Place<TMSnd>(page, 140, 140, 0, 0)->SetSrc(GetPagesFolder(true) + QStringLiteral("tune.mp3"));
    auto* text = Place<TMTxt>(page, 260, 140, 300, 100);
    text->content = QStringLiteral("Hello");
    text->color = 0xFF0000;
    text->size = 60;
    text->bold = true;
    auto* area = Place<TMArea>(page, 20, 260, 100, 100);
    area->bgcolor = 0x00FF00;
    area->alpha = 0.5;
    auto* online = Place<TMImg>(page, 140, 260, 100, 100);
    online->yt = true;
    online->SetSrc(QStringLiteral("http://www.youtube.com/v/abcdefg?version=3"));
    ShowPage(0);

    // Designer kinds follow element order; an online video is an "img" with yt set.
    EXPECT_EQ(Kinds(), QStringList({"img", "img", "gif", "img", "img", "vid", "snd", "txt", "area", "img"}));
    EXPECT_EQ(FMovie->StageWidth(), 600);
    EXPECT_EQ(FMovie->StageHeight(), 800);
    EXPECT_TRUE(FMovie->LoadedMovie().endsWith(QLatin1String("PageEditor.swf")));
    EXPECT_EQ(QDir::cleanPath(FMovie->WorkFolder()), QDir::cleanPath(GetWorkFolder(true)));
    // Captions come from the element type plus the file name, the text content or the online
    // video's id. A hotspot has only its type.
    EXPECT_EQ(Rows(), QStringList({"Image:red.png", "Image:green.gif", "SWF:clip.swf", "SWF:lone.swf", "Video:film.mp4",
                                   "Sound:tune.mp3", "Text:Hello", "Hotspot", "Youtube:abcdefg"}));
    EXPECT_EQ(FForm->pcPageProp->currentWidget(), FForm->tsPageProps);
    EXPECT_TRUE(QFileInfo::exists(GetWorkFolder(true) + QStringLiteral("page.xml")));

    const QImage shown = FMovie->Render(QSize(600, 800));
    const struct {
        const char* what;
        QPoint at;
        QColor color;
    } looks[] = {
        {"page file", {580, 780}, PageBlue},
        {"picture", {70, 70}, Qt::red},
        {"GIF", {190, 70}, Qt::green},
        {"SWF by its picture", {310, 70}, Qt::yellow},
        {"SWF placeholder", {430, 30}, QColor(0xE4, 0xE8, 0xEE)},
        {"video preview", {30, 150}, Qt::magenta},
        {"sound icon", {147, 156}, QColor(0x34, 0x68, 0x9F)},
        {"hotspot over the page", {70, 310}, QColor(0x10, 0xA0, 0x50)},
        {"online video", {150, 270}, QColor(0x20, 0x20, 0x20)},
    };
    for (const auto& look : looks)
        EXPECT_TRUE(Near(shown.pixel(look.at), look.color))
            << look.what << ": " << QColor(shown.pixel(look.at)).name().toStdString();
    // The text can be anti-aliased, so at least 300 red-ish pixels inside its 300 x 100 frame,
    // with a looser tolerance of 60, are enough.
    int redText = 0;
    for (int y = 140; y < 240; ++y)
        for (int x = 260; x < 560; ++x)
            redText += Near(shown.pixel(x, y), Qt::red, 60) ? 1 : 0;
    EXPECT_GT(redText, 300) << "the text in its colour";

    const QString folder = qEnvironmentVariable("PW_SCREENSHOT_DIR");
    // Screenshots are taken only when the variable names a folder. Row 6 is "Text:Hello".
    if (!folder.isEmpty()) {
        FForm->LbElem->setCurrentRow(6);
        emit FForm->LbElem->itemClicked(FForm->LbElem->item(6));
        FForm->pcPageProp->setCurrentWidget(FForm->tsElemList);
        FForm->LayoutDesignerPanel();
        Drain();
        EXPECT_TRUE(FForm->grab().save(QDir(folder).filePath(QStringLiteral("designer-page.png"))));
        FForm->pcPageProp->setCurrentWidget(FForm->tsPageProps);
        Drain();
        EXPECT_TRUE(FForm->grab().save(QDir(folder).filePath(QStringLiteral("designer-page-properties.png"))));
    }
}

// Px(100, 120) to Px(300, 220) is a 200 x 100 frame in page units. The tool is released after use,
// the new row is selected, and the list tab comes forward.
TEST_F(Designer, DrawingAFrameAddsATextThatTheDesignerShows)
{
    AddPage();
    ShowPage(0);
    FAnswer = [](TBasicVisualPageElement& element) {
        static_cast<TMTxt&>(element).content = QStringLiteral("Drawn");
        return 1;
    };
    DrawFrame(FForm->BtnAddText, Px(100, 120), Px(300, 220));

    EXPECT_EQ(Requests(QStringLiteral("d_onPlayerMouseDown")).value(0), QStringList({"100", "120"}));
    ASSERT_EQ(FDialogs, QStringList({"Add Text"}));
    ASSERT_EQ(Elems().Count(), 2);
    auto* text = dynamic_cast<TMTxt*>(Elems().GetItem(1));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(QRect(text->left, text->top, text->width, text->height), QRect(100, 120, 200, 100));
    EXPECT_EQ(text->linktype, QStringLiteral("none"));
    EXPECT_FALSE(FForm->BtnAddText->isChecked());
    EXPECT_EQ(Rows(), QStringList({"Text:Drawn"}));
    EXPECT_EQ(FForm->LbElem->currentRow(), 0);
    EXPECT_EQ(FForm->pcPageProp->currentWidget(), FForm->tsElemList);
    ASSERT_EQ(Kinds(), QStringList({"img", "txt"}));
    EXPECT_EQ(FMovie->Elements()[1].Attr(QStringLiteral("content")), QStringLiteral("Drawn"));

    // A plain click gives the designed frame of at most 400 x 300.
    FAnswer = [](TBasicVisualPageElement&) { return 1; };
    FForm->BtnAddHyperLink->setChecked(true);
    Mouse(FForm->SWFPage, QEvent::MouseButtonPress, Px(40, 60));
    Mouse(FForm->SWFPage, QEvent::MouseButtonRelease, Px(40, 60));
    Drain();
    ASSERT_EQ(Elems().Count(), 3);
    auto* link = dynamic_cast<TMTxt*>(Elems().GetItem(2));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(FDialogs.last(), QStringLiteral("Add Link"));
    EXPECT_EQ(link->linktype, QStringLiteral("url"));
    EXPECT_EQ(QRect(link->left, link->top, link->width, link->height), QRect(40, 60, 400, 300));

    // A cancelled dialog adds nothing anywhere; no tool, no frame.
    FAnswer = nullptr;
    DrawFrame(FForm->BtnAddArea, Px(10, 10), Px(100, 100));
    EXPECT_EQ(Elems().Count(), 3);
    EXPECT_EQ(FMovie->Elements().size(), 3u);
    const int dialogs = FDialogs.size();
    Drag(FForm->SWFPage, Px(500, 700), Px(560, 760));
    EXPECT_EQ(FDialogs.size(), dialogs);
    EXPECT_EQ(Elems().Count(), 3);
}

// A zero-sized frame at (5, 6) gets the default 400 x 300 capped to the 300 x 200 page.
TEST_F(Designer, EachAddToolMakesItsElementAndDesignerCall)
{
    TMPage* page = AddPage();
    FForm->Project()->pageheight = 200;
    FForm->Project()->pagewidth = 300;
    // The page file is resized to match the smaller page.
    page->elem->GetItem(0)->width = 300;
    page->elem->GetItem(0)->height = 200;
    ShowPage(0);
    FAnswer = [](TBasicVisualPageElement&) { return 1; };
    const struct {
        QPushButton* tool;
        const char* dialog;
        const char* call;
        const char* kind;
    } tools[] = {
        {FForm->BtnAddVideo, "Add Video", "d_addVidElem", "vid"},
        {FForm->BtnAddSWF, "Add Flash", "d_addImgElem", "img"},
        {FForm->BtnAddImg, "Add Image", "d_addImgElem", "img"},
        {FForm->BtnAddArea, "Add Hotspot", "d_addAreaElem", "area"},
        {FForm->BtnAddText, "Add Text", "d_addTextElem", "txt"},
    };
    for (const auto& tool : tools) {
        tool.tool->setChecked(true);
        // The call goes straight to the model, without any mouse input.
        FForm->AddElemAtPoint(5, 6, 0, 0);
        EXPECT_EQ(FDialogs.last(), QLatin1String(tool.dialog));
        EXPECT_EQ(Kinds().last(), QLatin1String(tool.kind)) << tool.call;
        EXPECT_FALSE(Requests(QLatin1String(tool.call)).isEmpty()) << tool.call;
        const TBasicVisualPageElement* added = Elems().GetItem(Elems().Count() - 1);
        // On a 300 x 200 page the frame of a click is the page.
        EXPECT_EQ(QRect(added->left, added->top, added->width, added->height), QRect(5, 6, 300, 200)) << tool.call;
    }
    // Element 4 is the hotspot: page file, video, Flash, image, then area.
    auto* area = dynamic_cast<TMArea*>(Elems().GetItem(4));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->orgWidth, 300.0);

    // The sound tool takes a click, not a frame. This gives 7 elements, and 6 rows because the
    // page file has none.
    FForm->BtnAddSound->click();
    EXPECT_EQ(FDialogs.last(), QStringLiteral("Add Sound"));
    EXPECT_EQ(Kinds().last(), QStringLiteral("snd"));
    EXPECT_EQ(Elems().Count(), 7);
    EXPECT_EQ(FForm->LbElem->count(), 6);

    // Two tools are never down together.
    FForm->BtnAddImg->setChecked(true);
    FForm->BtnAddVideo->setChecked(true);
    EXPECT_FALSE(FForm->BtnAddImg->isChecked());
}

// All positions are in page units through Px. Each gesture is checked on the model, and the
// rotation on the designer's copy as well.
TEST_F(Designer, TheMouseMovesResizesAndRotatesAndTheModelFollows)
{
    TMPage* page = AddPage();
    auto* text = Place<TMTxt>(page, 100, 100, 200, 100);
    text->content = QStringLiteral("Move me");
    ShowPage(0);

    // A click selects: the list follows the designer.
    Mouse(FForm->SWFPage, QEvent::MouseButtonPress, Px(150, 150));
    Mouse(FForm->SWFPage, QEvent::MouseButtonRelease, Px(150, 150));
    Drain();
    EXPECT_EQ(FMovie->SelectedId(), 1);
    EXPECT_EQ(FForm->LbElem->currentRow(), 0);
    EXPECT_EQ(FForm->pcPageProp->currentWidget(), FForm->tsElemList);

    // A drag by (40, 20) from inside the element moves it from (100, 100) to (140, 120) and leaves
    // its size alone.
    Drag(FForm->SWFPage, Px(150, 150), Px(190, 170));
    EXPECT_EQ(QRect(text->left, text->top, text->width, text->height), QRect(140, 120, 200, 100));

    // The handle at the bottom right corner resizes; the scale follows.
    Drag(FForm->SWFPage, Px(340, 220), Px(440, 270));
    EXPECT_EQ(QRect(text->left, text->top, text->width, text->height), QRect(140, 120, 300, 150));
    EXPECT_DOUBLE_EQ(text->scaleX, 1.5);
    EXPECT_DOUBLE_EQ(text->scaleY, 1.5);

    // The knob above the top turns it about its top left corner: a quarter turn.
    const QPoint knob = Px(140 + 150, 120 - 44);
    Drag(FForm->SWFPage, knob, Px(140 + 44, 120 + 150));
    EXPECT_EQ(text->rotation, 90);
    EXPECT_EQ(FMovie->Elements()[1].Rotation, 90);

    // A double click opens the element's dialog.
    Mouse(FForm->SWFPage, QEvent::MouseButtonDblClick, Px(100, 200));
    Drain();
    EXPECT_EQ(FDialogs, QStringList({"Add Text"}));
}

// Each bad call is built with the same merger the movie uses. Together they cover an unknown id, a
// negative id, a non-number, a comma decimal, too few arguments, a double click on the page file
// or on a missing id, a stray mouse-up and an online-video answer with nothing pending.
TEST_F(Designer, CallbacksWithBadIdsOrNumbersChangeNothing)
{
    TMPage* page = AddPage();
    Place<TMTxt>(page, 10, 20, 30, 40);
    ShowPage(0);
    const auto call = [this](const QString& name, const QStringList& args) {
        TFlashParamMerger merger(name);
        for (const QString& arg : args)
            merger.AddNumber(arg);
        FForm->SWFPage->RaiseFlashCall(merger.Request());
    };
    call(QStringLiteral("f_onElemChanged"), {"9", "1", "2", "3", "4", "1", "1", "0"});
    call(QStringLiteral("f_onElemChanged"), {"-1", "1", "2", "3", "4", "1", "1", "0"});
    call(QStringLiteral("f_onElemChanged"), {"1", "x", "2", "3", "4", "1", "1", "0"});
    call(QStringLiteral("f_onElemChanged"), {"1", "1", "2", "3", "4", "1,5", "1", "0"});
    call(QStringLiteral("f_onElemChanged"), {"1", "1", "2"});
    call(QStringLiteral("f_onElemDClick"), {"0"});
    call(QStringLiteral("f_onElemDClick"), {"7"});
    call(QStringLiteral("f_onElemSelected"), {"42"});
    call(QStringLiteral("f_onFlashMouseUp"), {"1", "2", "three", "4"});
    call(QStringLiteral("f_youtubeEnd"), {"0"});
    const TBasicVisualPageElement* element = Elems().GetItem(1);
    EXPECT_EQ(QRect(element->left, element->top, element->width, element->height), QRect(10, 20, 30, 40));
    EXPECT_TRUE(FDialogs.isEmpty());
    EXPECT_EQ(FForm->LbElem->currentRow(), -1);

    // A valid change applies every field. The scale of 1.23456 is stored as 1.23, and a negative
    // rotation is kept.
    call(QStringLiteral("f_onElemChanged"), {"1", "11", "22", "33", "44", "1.23456", "0.5", "-30"});
    EXPECT_EQ(QRect(element->left, element->top, element->width, element->height), QRect(11, 22, 33, 44));
    EXPECT_DOUBLE_EQ(element->scaleX, 1.23);
    EXPECT_DOUBLE_EQ(element->scaleY, 0.5);
    EXPECT_EQ(element->rotation, -30);
}

// Four texts A to D are elements 1 to 4 and rows 0 to 3. Every list action sends a request that
// uses element ids.
TEST_F(Designer, TheListDeletesAndReordersInStepWithTheDesigner)
{
    TMPage* page = AddPage();
    for (const char* content : {"A", "B", "C", "D"})
        Place<TMTxt>(page, 0, 0, 10, 10)->content = QLatin1String(content);
    ShowPage(0);
    // Nothing is selected yet, so editing and deleting are disabled.
    EXPECT_FALSE(FForm->BtnDeleteElem->isEnabled());
    EXPECT_FALSE(FForm->miEditElem->isEnabled());

    FForm->LbElem->setCurrentRow(0);
    emit FForm->LbElem->itemClicked(FForm->LbElem->item(0));
    EXPECT_EQ(Requests(QStringLiteral("d_selectElem")).last(), QStringList({"1"}));
    EXPECT_EQ(FMovie->SelectedId(), 1);
    EXPECT_FALSE(FForm->BtnUpElem->isEnabled()) << "the first row goes no higher";
    EXPECT_TRUE(FForm->BtnDownElem->isEnabled());

    // Moving element 1 down swaps it with element 2 in the model, in the list and in the
    // designer's copy.
    FForm->BtnDownElem->click();
    EXPECT_EQ(Requests(QStringLiteral("d_moveElem")).last(), QStringList({"1", "2"}));
    EXPECT_EQ(Rows(), QStringList({"Text:B", "Text:A", "Text:C", "Text:D"}));
    EXPECT_EQ(static_cast<TMTxt*>(Elems().GetItem(2))->content, QStringLiteral("A"));
    EXPECT_EQ(FMovie->Elements()[2].Attr(QStringLiteral("content")), QStringLiteral("A"));
    EXPECT_EQ(FForm->LbElem->currentRow(), 1);

    // Row 3 is D after the swap; moving it up gives B, A, D, C.
    FForm->LbElem->setCurrentRow(3);
    EXPECT_FALSE(FForm->BtnDownElem->isEnabled()) << "the last row goes no lower";
    FForm->BtnUpElem->click();
    EXPECT_EQ(Rows(), QStringList({"Text:B", "Text:A", "Text:D", "Text:C"}));

    // Row 2 is element 3; the element after it becomes 3.
    FForm->LbElem->setCurrentRow(2);
    FForm->BtnDeleteElem->click();
    EXPECT_EQ(Requests(QStringLiteral("d_removeElem")).last(), QStringList({"3"}));
    EXPECT_EQ(Rows(), QStringList({"Text:B", "Text:A", "Text:C"}));
    EXPECT_EQ(static_cast<TMTxt*>(Elems().GetItem(3))->content, QStringLiteral("C"));
    // The designer keeps the page file plus three texts.
    ASSERT_EQ(FMovie->Elements().size(), 4u);
    EXPECT_EQ(FMovie->Elements()[3].Attr(QStringLiteral("content")), QStringLiteral("C"));

    // The Delete key in the designer deletes the selected element too.
    FForm->LbElem->setCurrentRow(0);
    // The key goes to the designer control, yet it removes the row chosen in the list, which is B.
    Key(FForm->SWFPage, Qt::Key_Delete);
    EXPECT_EQ(Rows(), QStringList({"Text:A", "Text:C"}));
    EXPECT_EQ(Kinds(), QStringList({"img", "txt", "txt"}));
}

// One element of each dialog kind is placed as ids 1 to 7. The Flash dialog is chosen for an
// upper-case .SWF name, the online-video dialog for yt, and the text dialog for a text with a
// link.
TEST_F(Designer, EditingSendsTheChangedElement)
{
    TMPage* page = AddPage();
    Place<TMImg>(page, 0, 0, 50, 50)->SetSrc(QStringLiteral("movie.SWF"));
    auto* online = Place<TMImg>(page, 0, 0, 50, 50);
    online->yt = true;
    Place<TMImg>(page, 0, 0, 50, 50)->SetSrc(QStringLiteral("photo.png"));
    Place<TMArea>(page, 300, 300, 50, 50);
    Place<TMVid>(page, 0, 0, 50, 50);
    Place<TMSnd>(page, 0, 0, 50, 50);
    Place<TMTxt>(page, 0, 0, 50, 50)->linktype = QStringLiteral("url");
    ShowPage(0);
    for (int id = 1; id <= 7; ++id)
        FForm->EditElem(id);
    EXPECT_EQ(FDialogs, QStringList({"Add Flash", "Add Youtobe", "Add Image", "Add Hotspot", "Add Video", "Add Sound",
                                     "Add Text"}));
    EXPECT_TRUE(Requests(QStringLiteral("d_elemChanged")).isEmpty()) << "all cancelled";

    // Only element 4 is edited with this answer, so the cast to TMArea holds.
    FAnswer = [](TBasicVisualPageElement& element) {
        auto& area = static_cast<TMArea&>(element);
        area.bgcolor = 0xFF0000;
        area.alpha = 1.0;
        return 1;
    };
    FForm->EditElem(4);
    // The change goes out as the id plus the element's markup.
    const QStringList sent = Requests(QStringLiteral("d_elemChanged")).value(0);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], QStringLiteral("4"));
    EXPECT_TRUE(sent[1].startsWith(QLatin1String("<area "))) << sent[1].toStdString();
    // The designer copy stores the colour in decimal: 16711680 is 0xFF0000.
    EXPECT_EQ(FMovie->Elements()[4].Attr(QStringLiteral("bgcolor")), QStringLiteral("16711680"));
    // (325, 325) is the middle of the 50 x 50 hotspot at (300, 300).
    EXPECT_TRUE(Near(FMovie->Render(QSize(600, 800)).pixel(325, 325), Qt::red));
}

// The page file is 400 x 300 with a matching original size, so the aspect and scale checks below
// can be traced by hand.
TEST_F(Designer, PropertiesChangeThePageAndTheDesigner)
{
    TMPage* page = AddPage();
    TBasicVisualPageElement* pageFile = page->elem->GetItem(0);
    pageFile->width = 400;
    pageFile->height = 300;
    pageFile->orgwd = 400;
    pageFile->orght = 300;
    ShowPage(0);
    EXPECT_EQ(FForm->TbPageBgAlpha->value(), 0) << "an opaque page";
    EXPECT_EQ(FForm->TbPageDividingLine->value(), 0);
    EXPECT_EQ(FForm->TbPageShadows->value(), 5);

    // Slider 5 gives an alpha byte of 127 in the top byte of bgcolor.
    FForm->TbPageBgAlpha->setValue(5);
    EXPECT_EQ((page->bgcolor >> 24) & 0xFF, 127);
    FForm->CePageBgColor->SetColor(0x563412); // blue-green-red
    EXPECT_EQ(page->bgcolor & 0xFFFFFF, 0x123456);
    EXPECT_EQ(FMovie->PageColor(), page->bgcolor);
    const QStringList sent = Requests(QStringLiteral("d_propChanged")).last();
    // Page colour, the stage size, then values that match the page file's left, top, width and
    // height here.
    EXPECT_EQ(sent, QStringList({QString::number(page->bgcolor), "600", "800", "0", "0", "400", "300"}));
    FForm->TbPageDividingLine->setValue(3);
    // Slider 3 gives 0.7 for both fold effect and shadows, and slider 0 gives shadows of 1.0.
    FForm->TbPageShadows->setValue(3);
    EXPECT_DOUBLE_EQ(page->foldfx, 0.7);
    EXPECT_DOUBLE_EQ(page->shadows, 0.7);
    FForm->TbPageShadows->setValue(0);
    EXPECT_DOUBLE_EQ(page->shadows, 1.0);

    // Reloading the controls from the page gives back the slider positions and the colour in BGR
    // order.
    FForm->ShowPageProperties(*page);
    EXPECT_EQ(FForm->TbPageBgAlpha->value(), 5);
    EXPECT_EQ(FForm->TbPageDividingLine->value(), 3);
    EXPECT_EQ(FForm->CePageBgColor->Color(), 0x563412u);

    // Keeping the aspect: 400 x 300, width 200 gives height 150.
    FForm->CbxPageKeepAspect->setChecked(true);
    FForm->EdtPageWd->setValue(200);
    EXPECT_EQ(FForm->EdtPageHt->value(), 150);
    EXPECT_EQ(QSize(pageFile->width, pageFile->height), QSize(200, 150));
    // The scale is the new width over the original: 200 / 400 = 0.5.
    EXPECT_DOUBLE_EQ(pageFile->scaleX, 0.5);
    EXPECT_EQ(FMovie->Elements()[0].Width, 200);
    // Without the file's own size the edits stay free and the scale stays.
    pageFile->orgwd = 0;
    FForm->EdtPageWd->setValue(320);
    EXPECT_EQ(FForm->EdtPageHt->value(), 150);
    EXPECT_EQ(pageFile->width, 320);
    EXPECT_DOUBLE_EQ(pageFile->scaleX, 0.5);

    // A cleared edit leaves its field.
    FForm->EdtPageLeft->setValue(30);
    EXPECT_EQ(pageFile->left, 30);
    // Clearing sends no value, so left stays at 30 while the next edit still sets top.
    FForm->EdtPageLeft->clear();
    FForm->EdtPageTop->setValue(40);
    EXPECT_EQ(pageFile->left, 30);
    EXPECT_EQ(pageFile->top, 40);
}

// The simple-page box turns the page into a landscape spread with a doubled stage and reloads the
// designer with the single-page movie.
TEST_F(Designer, LandscapeRefitsThePageFileAndDoublesTheStage)
{
    TMPage* page = AddPage(); // a 300 x 400 picture
    AddPage();
    ShowPage(0);
    FForm->CbxSimplePage->setChecked(true);
    EXPECT_TRUE(page->IsSimplePage());
    const TBasicVisualPageElement* pageFile = page->elem->GetItem(0);
    // 300 x 400 fitted into 1200 x 800.
    EXPECT_EQ(QRect(pageFile->left, pageFile->top, pageFile->width, pageFile->height), QRect(300, 0, 600, 800));
    EXPECT_EQ(pageFile->orgwd, 600);
    EXPECT_TRUE(FMovie->LoadedMovie().endsWith(QLatin1String("PageEditor_single.swf")));
    EXPECT_EQ(FMovie->StageWidth(), 1200);
    EXPECT_EQ(FForm->EdtPageLeft->value(), 300);
    EXPECT_EQ(Requests(QStringLiteral("d_propChanged")).last().value(1), QStringLiteral("1200"));

    // Control pixels map through the doubled stage.
    FForm->SWFPage->setGeometry(0, 0, 600, 400);
    FForm->BtnAddImg->setChecked(true);
    Mouse(FForm->SWFPage, QEvent::MouseButtonPress, QPoint(300, 100));
    EXPECT_EQ(Requests(QStringLiteral("d_onPlayerMouseDown")).last(), QStringList({"600", "200"}));
    Mouse(FForm->SWFPage, QEvent::MouseButtonRelease, QPoint(300, 100));
    Drain();

    // Both apply buttons copy the setting to the second page: its page file is refitted to 600
    // wide, and shadow slider 2 becomes 0.8.
    FForm->BtnApplyToAllPageSimgle->click();
    EXPECT_TRUE(FForm->Chapter()->Pages->GetItem(1)->IsSimplePage());
    EXPECT_EQ(FForm->Chapter()->Pages->GetItem(1)->elem->GetItem(0)->width, 600);
    FForm->TbPageShadows->setValue(2);
    FForm->BtnApplyToAllPageShadow->click();
    EXPECT_DOUBLE_EQ(FForm->Chapter()->Pages->GetItem(1)->shadows, 0.8);
}

// The same tool and dialog run twice. An address with an id keeps the element and closes the wait
// window, while one without an id is dropped from the model, the list and the designer alike.
TEST_F(Designer, AnOnlineVideoStaysOnlyWhenTheDesignerPlaysIt)
{
    AddPage();
    ShowPage(0);
    QString address;
    FAnswer = [&address](TBasicVisualPageElement& element) {
        auto& image = static_cast<TMImg&>(element);
        image.yt = true;
        image.SetSrc(address);
        return 1;
    };
    address = QStringLiteral("http://www.youtube.com/v/a1b2c3?version=3");
    FForm->BtnAddYTB->setChecked(true);
    FForm->AddElemAtPoint(0, 0, 100, 80);
    EXPECT_EQ(FDialogs, QStringList({"Add Youtobe"}));
    EXPECT_EQ(Elems().Count(), 2);
    EXPECT_EQ(Rows(), QStringList({"Youtube:a1b2c3"}));
    EXPECT_EQ(FForm->WaitForm(), nullptr);

    address = QStringLiteral("http://www.youtube.com/nothing");
    FForm->BtnAddYTB->setChecked(true);
    FForm->AddElemAtPoint(0, 0, 100, 80);
    EXPECT_EQ(Elems().Count(), 2);
    EXPECT_EQ(Rows(), QStringList({"Youtube:a1b2c3"}));
    EXPECT_EQ(Kinds(), QStringList({"img", "img"})) << "the designer drops it too";
}

// Gallery items are added by double click, with no dialog. A clip gets the SWF size read from its
// file header.
TEST_F(Designer, ClipArtAndEffectsJoinThePageWithoutADialog)
{
    AddPage();
    ShowPage(0);
    ASSERT_GT(FForm->PVElem->count(), 0);
    FForm->PVElem->setCurrentRow(0);
    emit FForm->PVElem->itemDoubleClicked(FForm->PVElem->item(0));
    ASSERT_EQ(Elems().Count(), 2);
    auto* clip = dynamic_cast<TMImg*>(Elems().GetItem(1));
    ASSERT_NE(clip, nullptr);
    const QFileInfo picture(PictureOf(FForm->PVElem->item(0)));
    // The added SWF is named after the gallery picture, with the extension swapped.
    EXPECT_EQ(QFileInfo(clip->Src()).fileName(), picture.completeBaseName() + QStringLiteral(".swf"));
    int width = 0;
    int height = 0;
    ASSERT_TRUE(GetSWFSize(clip->Src(), width, height).Ok);
    EXPECT_EQ(QRect(clip->left, clip->top, clip->width, clip->height), QRect(0, 0, width, height));
    EXPECT_TRUE(clip->mouseenabled);
    EXPECT_TRUE(FDialogs.isEmpty());
    EXPECT_EQ(Rows().value(0), QStringLiteral("SWF:") + QFileInfo(clip->Src()).fileName());
    EXPECT_EQ(Kinds(), QStringList({"img", "img"}));
    // The designer shows the clip by the gallery's picture beside it.
    const QImage gallery(picture.filePath());
    const QImage shown = FMovie->Render(QSize(600, 800));
    // The centre of the clip's frame, which starts at (0, 0), should show the centre of the
    // gallery picture.
    EXPECT_TRUE(Near(shown.pixel(width / 2, height / 2), gallery.pixel(gallery.width() / 2, gallery.height() / 2)));

    // An effect fills the page and lets the mouse through.
    FForm->pcElem->setCurrentWidget(FForm->tsEffect);
    FForm->PVEffect->setCurrentRow(0);
    emit FForm->PVEffect->itemDoubleClicked(FForm->PVEffect->item(0));
    ASSERT_EQ(Elems().Count(), 3);
    const TMImg* effect = static_cast<TMImg*>(Elems().GetItem(2));
    EXPECT_FALSE(effect->mouseenabled);
    // The effect fits the page on at least one axis and passes the mouse through.
    EXPECT_TRUE(effect->width == 600 || effect->height == 800) << effect->width << " x " << effect->height;
    EXPECT_EQ(FMovie->Elements().size(), 3u);

    // Arrow keys nudge the selected element and report it.
    FForm->SelectElemById(1);
    emit FForm->LbElem->itemClicked(FForm->LbElem->item(0));
    Key(FForm->SWFPage, Qt::Key_Right);
    Key(FForm->SWFPage, Qt::Key_Down);
    Drain();
    // Each arrow key moves the element one page unit from (0, 0).
    EXPECT_EQ(QPoint(clip->left, clip->top), QPoint(1, 1));
}

// A designer that answers the online-video check inside the call itself.
class TAnswersAtOnce : public TFlashMovie {
public:
    // Keeps the host so later calls can be answered through it. CallFunction needs Attach to have
    // run first.
    void Attach(TShockwaveFlashEx* host) override { FHost = host; }
    void Load(const QString&) override {}
    void Unload() override {}
    // Only d_addImgElem is answered, and it is answered at once with f_youtubeEnd 0, before this
    // call returns. Every call returns an empty string.
    QString CallFunction(const QString& request) override
    {
        if (TFlashParamParser(request).FunctionName() == QLatin1String("d_addImgElem")) {
            TFlashParamMerger answer(QStringLiteral("f_youtubeEnd"));
            answer.AddNumber(QStringLiteral("0"));
            FHost->RaiseFlashCall(answer.Request());
        }
        return {};
    }
    void Paint(QPainter&, const QRect&) override {}

private:
    TShockwaveFlashEx* FHost = nullptr;
};

// The stub answers before any wait window exists; the element must still be added, listed once and
// not dropped.
TEST_F(Designer, AnAnswerBeforeTheWaitWindowOpensIsKept)
{
    AddPage();
    ShowPage(0);
    // Replacing the player destroys the old movie, so FMovie would otherwise dangle.
    FForm->SWFPage->SetMoviePlayer(std::make_unique<TAnswersAtOnce>());
    FMovie = nullptr; // gone with its host's old player
    // A limit of 2000 ms keeps the test from hanging if the early answer were lost.
    FForm->SetWaitTimeLimit(2000);
    FAnswer = [](TBasicVisualPageElement& element) {
        static_cast<TMImg&>(element).yt = true;
        return 1;
    };
    FForm->BtnAddYTB->setChecked(true);
    FForm->AddElemAtPoint(0, 0, 100, 80);
    EXPECT_EQ(Elems().Count(), 2);
    EXPECT_EQ(FForm->LbElem->count(), 1);
}

TEST(WaitForm, EndsByAnswerCancelOrTimeLimit)
{
    {
        // Finish before exec: exec returns the stored result at once instead of waiting.
        TWaitForm form(nullptr, 60000);
        form.Finish(1); // before it opens
        EXPECT_EQ(form.exec(), 1);
    }
    {
        TWaitForm form(nullptr, 60000);
        // The timer fires only after exec's event loop has started, so this covers an answer
        // during the wait.
        QTimer::singleShot(0, &form, [&form] { form.Finish(1); });
        EXPECT_EQ(form.exec(), 1);
    }
    {
        TWaitForm form(nullptr, 60000);
        // Cancel ends the wait with 2, the same value the dialog hook uses for a cancelled dialog.
        QTimer::singleShot(0, &form, [&form] { form.BtnCancel()->click(); });
        EXPECT_EQ(form.exec(), 2);
    }
    {
        // A 1 ms limit runs out on its own with result 2; a Finish after that leaves the result at
        // 2.
        TWaitForm form(nullptr, 1); // a designer that never answers
        EXPECT_EQ(form.exec(), 2);
        form.Finish(1);
        EXPECT_EQ(form.result(), 2) << "a late answer changes nothing";
    }
}

} // namespace
} // namespace pw
