/*
 * Exercises the page-element dialogs through their blocking entry routines and, more often, by
 * building the form objects directly, loading an element, setting fields and calling BtnOKClick. A
 * fixture copies the program into a scratch folder, creates the pages folder and fills a media
 * folder with placeholder files and two short WAV tones. A table of TDialogCase rows drives one
 * test that shows each dialog, types into it from a zero-delay timer and ends it in four ways.
 * That test checks that only OK changes the element. The remaining tests cover link storage, page
 * counting, input validation, value ranges, video previews, the browse dialog and sound preview
 * playback, reading message boxes through MessageBoxAnswerer as "title|text" strings.
 */
#include "app/dialogs/ElementDialogs.h"
#include "app/dialogs/frmAddArea.h"
#include "app/dialogs/frmAddImg.h"
#include "app/dialogs/frmAddLink.h"
#include "app/dialogs/frmAddSWF.h"
#include "app/dialogs/frmAddSnd.h"
#include "app/dialogs/frmAddText.h"
#include "app/dialogs/frmAddVideo.h"
#include "app/dialogs/frmAddYTB.h"

#include "MessageBoxAnswerer.h"
#include "ProgramCopy.h"
#include "core/uConfig.h"
#include "core/uPathGetter.h"
#include "media/SoundPlayer.h"
#include "support/WavFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace pw {
namespace {

// Sends only a key press, with no release, straight to the widget through sendEvent, so it is
// handled before this returns and needs no running event loop.
void PressEscape(QWidget* widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Presses the left button at (2, 2) in widget coordinates and passes the matching global point
// from mapToGlobal. The online-video test uses this to trigger the clearing of the sample
// identifier.
void PressMouse(QWidget* widget)
{
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

class ElementDialogsTest : public ::testing::Test {
protected:
    // The pages folder is created with GetPagesFolder(true) before any dialog can write previews
    // into it. The six media files hold plain text, so they exist for file checks but cannot be
    // decoded. tone.wav must be short, because the sound preview test waits up to 10 seconds for
    // it to play to its end.
    void SetUp() override
    {
        QDir().mkpath(GetPagesFolder(true));
        FFiles = FProgram.path() + "media/";
        QDir().mkpath(FFiles);
        for (const char* name : {"pic.jpg", "clip.swf", "movie.mp4", "pic2.png", "clip2.swf", "movie2.mp4"})
            test::WriteFileBytes(FFiles + name, "not really media");
        test::WriteWav(FFiles + "tone.wav", 8000, 1, 400);
        test::WriteWav(FFiles + "tone2.wav", 8000, 1, 400);
    }

    // Each test gets its own program copy, and FFiles is that copy's media folder with a trailing
    // slash, so file names are appended to it directly.
    test::ProgramCopy FProgram;
    QString FFiles;
};

// Sets the position fields of any element form.
void SetPosition(TPositionFields* position, int left, int top, int width, int height)
{
    position->SeLeft->setValue(left);
    position->SeTop->setValue(top);
    position->SeWidth->setValue(width);
    position->SeHeight->setValue(height);
}

// Uses EXPECT rather than ASSERT, so every mismatched coordinate is reported, not just the first.
void ExpectPosition(const TBasicVisualPageElement& e, int left, int top, int width, int height)
{
    EXPECT_EQ(e.left, left);
    EXPECT_EQ(e.top, top);
    EXPECT_EQ(e.width, width);
    EXPECT_EQ(e.height, height);
}

// One row per dialog: an element with values of its own, the entry
// routine, what the author types, and what OK must leave in the element.
struct TDialogCase {
    // Used in SCOPED_TRACE, in failure messages and, with spaces turned into hyphens, in the
    // screenshot file name.
    const char* Name;
    // Receives the fixture's media folder, so file-based rows can start with a source the form
    // will load.
    std::function<std::unique_ptr<TBasicVisualPageElement>(const QString& files)> Make;
    // Runs the dialog's entry routine, which blocks until the dialog closes, and returns the
    // dialog result: 1 for OK, 2 otherwise.
    std::function<int(TBasicVisualPageElement&)> Show;
    std::function<void(QWidget* form, const QString& files)> Edit;
    std::function<void(const TBasicVisualPageElement&, const QString& files)> Check;
};

// An unchecked downcast, so each row's Make must build the same element type that its Show and
// Check cast to.
template <class E> E& As(TBasicVisualPageElement& e)
{
    return static_cast<E&>(e);
}
template <class E> const E& As(const TBasicVisualPageElement& e)
{
    return static_cast<const E&>(e);
}
// Uses EXPECT_NE rather than ASSERT_NE because gtest's ASSERT macros can only be used in functions
// returning void. A wrong form class is therefore recorded as a failure and null is returned.
template <class F> F* Form(QWidget* w)
{
    auto* form = qobject_cast<F*>(w);
    EXPECT_NE(form, nullptr);
    return form;
}

std::vector<TDialogCase> DialogCases()
{
    return {
        {"text",
         [](const QString&) {
             auto e = std::make_unique<TMTxt>();
             e->content = "old";
             e->left = 5;
             return e;
         },
         [](TBasicVisualPageElement& e) { return ShowAddTextForm(As<TMTxt>(e)); },
         [](QWidget* w, const QString&) {
             auto* f = Form<TAddTextForm>(w);
             f->MemText->setPlainText("Hello");
             f->BtnBold->setChecked(true);
             f->BtnUnderline->setChecked(true);
             // The size list accepts no typing, so this selects 24 only because 24 is one of the
             // listed sizes.
             f->CbSize->setCurrentText("24");
             f->CbColor->SetColor(QColor(0x12, 0x34, 0x56));
             f->ChkSelectable->setChecked(true);
             f->Link->RbURL->setChecked(true);
             f->Link->EdtURL->setText("HTTP://Example.com");
             // Index 1 of the target list corresponds to "_self", as the Check for this row
             // expects.
             f->Link->CbTarget->setCurrentIndex(1);
             SetPosition(f->Position, -20, 30, 200, 50);
         },
         [](const TBasicVisualPageElement& e, const QString&) {
             const auto& t = As<TMTxt>(e);
             EXPECT_EQ(t.content, "Hello");
             EXPECT_TRUE(t.bold);
             EXPECT_FALSE(t.italic);
             EXPECT_TRUE(t.underline);
             EXPECT_EQ(t.size, 24);
             EXPECT_EQ(t.color, 0x123456u);
             EXPECT_TRUE(t.selectable);
             EXPECT_EQ(t.linktype, "url");
             EXPECT_EQ(t.url, "HTTP://Example.com");
             EXPECT_EQ(t.target, "_self");
             ExpectPosition(t, -20, 30, 200, 50);
         }},
        {"link", [](const QString&) { return std::make_unique<TMTxt>(); },
         [](TBasicVisualPageElement& e) { return ShowAddLinkForm(As<TMTxt>(e)); },
         [](QWidget* w, const QString&) {
             auto* f = Form<TAddLinkForm>(w);
             f->MemText->setPlainText("Go there");
             f->Link->RbPage->setChecked(true);
             // Text and link elements store the page exactly as typed: "7" becomes page 7.
             // Hotspots work differently.
             f->Link->EdtPage->setText("7");
             SetPosition(f->Position, 1, 2, 3, 4);
         },
         [](const TBasicVisualPageElement& e, const QString&) {
             const auto& t = As<TMTxt>(e);
             EXPECT_EQ(t.content, "Go there");
             EXPECT_EQ(t.linktype, "page");
             EXPECT_EQ(t.page, 7);
             ExpectPosition(t, 1, 2, 3, 4);
         }},
        {"image",
         [](const QString& files) {
             auto e = std::make_unique<TMImg>();
             e->SetSrc(files + "pic.jpg");
             return e;
         },
         [](TBasicVisualPageElement& e) { return ShowAddImgForm(As<TMImg>(e)); },
         [](QWidget* w, const QString& files) {
             auto* f = Form<TAddImgForm>(w);
             // Confirms the form loaded the element's existing source before the row replaces it.
             EXPECT_EQ(f->File->FileName(), files + "pic.jpg");
             f->File->SetFileName(files + "pic2.png");
             f->Link->RbEmail->setChecked(true);
             f->Link->EdtEmail->setText("me@example.com");
             // 9999 and -9999 are the edges of the position spin boxes, so they pass through
             // unchanged.
             SetPosition(f->Position, 9999, -9999, 10, 20);
         },
         [](const TBasicVisualPageElement& e, const QString& files) {
             const auto& i = As<TMImg>(e);
             EXPECT_EQ(i.Src(), files + "pic2.png");
             EXPECT_EQ(i.linktype, "email");
             EXPECT_EQ(i.email, "me@example.com");
             ExpectPosition(i, 9999, -9999, 10, 20);
         }},
        {"swf",
         [](const QString& files) {
             auto e = std::make_unique<TMImg>();
             e->SetSrc(files + "clip.swf");
             return e;
         },
         [](TBasicVisualPageElement& e) { return ShowAddSWFForm(As<TMImg>(e)); },
         [](QWidget* w, const QString& files) {
             auto* f = Form<TAddSWFForm>(w);
             f->File->SetFileName(files + "clip2.swf");
             f->Link->RbURL->setChecked(true);
             f->Link->EdtURL->setText("example.com/x");
         },
         [](const TBasicVisualPageElement& e, const QString& files) {
             const auto& i = As<TMImg>(e);
             EXPECT_EQ(i.Src(), files + "clip2.swf");
             EXPECT_EQ(i.linktype, "url");
             EXPECT_EQ(i.url, "http://example.com/x");
         }},
        {"video",
         [](const QString& files) {
             auto e = std::make_unique<TMVid>();
             e->SetSrc(files + "movie.mp4");
             e->preview = "old.jpg";
             return e;
         },
         [](TBasicVisualPageElement& e) { return ShowAddVideoForm(As<TMVid>(e)); },
         [](QWidget* w, const QString& files) {
             auto* f = Form<TAddVideoForm>(w);
             // A freshly made TMVid opens with autoplay checked, before anything is typed.
             EXPECT_TRUE(f->ChkAutoPlay->isChecked());
             f->File->SetFileName(files + "movie2.mp4");
             f->ChkAutoPlay->setChecked(false);
             f->ChkActive->setChecked(true);
             SetPosition(f->Position, 10, 10, 320, 240);
         },
         [](const TBasicVisualPageElement& e, const QString& files) {
             const auto& v = As<TMVid>(e);
             EXPECT_EQ(v.Src(), files + "movie2.mp4");
             EXPECT_FALSE(v.autoplay);
             // Edit never touches loop, so true comes from the element or form as loaded.
             EXPECT_TRUE(v.loop);
             EXPECT_TRUE(v.onlywhenactive);
             // No picture could be made of a file that is no video.
             EXPECT_EQ(v.preview, "old.jpg");
             ExpectPosition(v, 10, 10, 320, 240);
         }},
        {"sound",
         [](const QString& files) {
             auto e = std::make_unique<TMSnd>();
             e->SetSrc(files + "tone.wav");
             return e;
         },
         [](TBasicVisualPageElement& e) { return ShowAddSndForm(As<TMSnd>(e)); },
         [](QWidget* w, const QString& files) {
             auto* f = Form<TAddSndForm>(w);
             f->File->SetFileName(files + "tone2.wav");
             f->ChkLoop->setChecked(false);
             f->ChkActive->setChecked(false);
             f->ChkRestart->setChecked(true);
             f->SeDelay->setValue(500);
             // The fade box accepts 99999, and it is stored as typed.
             f->SeFade->setValue(99999);
         },
         [](const TBasicVisualPageElement& e, const QString& files) {
             const auto& s = As<TMSnd>(e);
             EXPECT_EQ(s.Src(), files + "tone2.wav");
             EXPECT_FALSE(s.loop);
             EXPECT_FALSE(s.onlywhenactive);
             EXPECT_TRUE(s.restart);
             EXPECT_EQ(s.delay, 500);
             EXPECT_EQ(s.fade, 99999);
         }},
        {"hotspot", [](const QString&) { return std::make_unique<TMArea>(); },
         [](TBasicVisualPageElement& e) { return ShowAddAreaForm(As<TMArea>(e)); },
         [](QWidget* w, const QString&) {
             auto* f = Form<TAddAreaForm>(w);
             f->CbColor->SetColor(QColor(0xAB, 0xCD, 0xEF));
             // Slider position 3 is stored as alpha 0.3: the position divided by ten.
             f->TbAlpha->setValue(3);
             f->Link->RbPage->setChecked(true);
             // Hotspots count pages from 0 but show them counted from 1, so typing "3" stores page
             // 2.
             f->Link->EdtPage->setText("3");
             SetPosition(f->Position, 7, 8, 9, 10);
         },
         [](const TBasicVisualPageElement& e, const QString&) {
             const auto& a = As<TMArea>(e);
             EXPECT_EQ(a.bgcolor, 0xABCDEFu);
             EXPECT_DOUBLE_EQ(a.alpha, 0.3);
             EXPECT_EQ(a.linktype, "page");
             EXPECT_EQ(a.page, 2);
             ExpectPosition(a, 7, 8, 9, 10);
         }},
        {"online video", [](const QString&) { return std::make_unique<TMImg>(); },
         [](TBasicVisualPageElement& e) { return ShowAddYTBForm(As<TMImg>(e)); },
         [](QWidget* w, const QString&) {
             auto* f = Form<TAddYTBForm>(w);
             // The identifier is stored after OnlineVideoPrefix with "&version=3" appended, and
             // its own query characters are kept as typed.
             f->EdtVideoId->setText("abc?t=5");
             SetPosition(f->Position, 0, 0, 425, 344);
         },
         [](const TBasicVisualPageElement& e, const QString&) {
             const auto& i = As<TMImg>(e);
             EXPECT_TRUE(i.yt);
             EXPECT_EQ(i.Src(), QLatin1String(OnlineVideoPrefix) + "abc?t=5&version=3");
             ExpectPosition(i, 0, 0, 425, 344);
         }},
    };
}

enum class TEnd { OK, Cancel, Close, Escape };

// Opens the dialog through its entry routine, types into it and ends it.
int RunDialog(const TDialogCase& c, TBasicVisualPageElement& element, const QString& files, TEnd end)
{
    bool edited = false;
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TElementForm*>(QApplication::activeModalWidget());
        if (!form)
            return;
        c.Edit(form, files);
        edited = true;
        // With PW_SCREENSHOT_DIR set, a picture of each dialog as typed into.
        if (const QString folder = qEnvironmentVariable("PW_SCREENSHOT_DIR"); !folder.isEmpty() && end == TEnd::OK)
            form->grab().save(folder + "/element-" + QString(c.Name).replace(' ', '-') + ".png");
        switch (end) {
        case TEnd::OK:
            form->BtnOK->click();
            break;
        case TEnd::Cancel:
            form->BtnCancel->click();
            break;
        case TEnd::Close:
            // Uses the form's own CloseButton, not a window-manager close, so the title-bar path
            // is tested without a real window system.
            form->CloseButton()->click();
            break;
        case TEnd::Escape:
            PressEscape(form);
            break;
        }
    });
    const int result = c.Show(element);
    EXPECT_TRUE(edited) << c.Name;
    return result;
}

TEST_F(ElementDialogsTest, EachDialogWritesBackOnlyOnOK)
{
    // For every row, three fresh elements are ended without OK and a fourth is accepted. A new
    // element per run keeps one ending's edits out of the next.
    for (const TDialogCase& c : DialogCases()) {
        SCOPED_TRACE(c.Name);
        for (TEnd end : {TEnd::Cancel, TEnd::Close, TEnd::Escape}) {
            auto element = c.Make(FFiles);
            // The project-mode XML of the whole element is the snapshot, so any field a cancelled
            // dialog wrote back would change it.
            const QString before = element->GetXML("e", bsmProject);
            EXPECT_EQ(RunDialog(c, *element, FFiles, end), 2);
            EXPECT_EQ(element->GetXML("e", bsmProject), before);
        }
        auto element = c.Make(FFiles);
        EXPECT_EQ(RunDialog(c, *element, FFiles, TEnd::OK), 1);
        c.Check(*element, FFiles);
    }
}

TEST_F(ElementDialogsTest, AddressGetsAWebSchemeOnlyWhenItHasNone)
{
    struct Case {
        const char* typed;
        const char* stored;
    };
    for (const Case& c :
         {Case{"example.com", "http://example.com"}, Case{"https://a.b/c", "https://a.b/c"},
          Case{"HTTP://x.y", "HTTP://x.y"}, Case{"Https://x.y", "Https://x.y"}, Case{"   ", "   "}, Case{"", ""},
          Case{"ftp://f.g", "http://ftp://f.g"}, Case{"  spaced.org ", "http://spaced.org"}}) {
        SCOPED_TRACE(c.typed);
        TAddTextForm form;
        form.LoadElement(TMTxt());
        form.Link->RbURL->setChecked(true);
        form.Link->EdtURL->setText(c.typed);
        form.BtnOKClick();
        EXPECT_EQ(form.result(), 1);
        EXPECT_EQ(form.Element().url, c.stored);
        // OK also writes the stored form of the address back into the edit field.
        EXPECT_EQ(form.Link->EdtURL->text(), c.stored);
    }
}

TEST_F(ElementDialogsTest, LinkChoiceShowsAndStores)
{
    // Each link dialog with its page counting and the buttons it offers.
    TMTxt text;
    text.linktype = "email";
    text.email = "a@b.c";
    text.page = 4;
    text.target = "_self";
    TAddTextForm textForm;
    textForm.LoadElement(text);
    EXPECT_TRUE(textForm.Link->RbEmail->isChecked());
    EXPECT_EQ(textForm.Link->EdtPage->text(), "4");
    // "_self" loads as target index 1, and a text element's page 4 is shown as "4", uncounted.
    EXPECT_EQ(textForm.Link->CbTarget->currentIndex(), 1);

    TAddTextForm fresh;
    fresh.LoadElement(TMTxt());
    EXPECT_TRUE(fresh.Link->RbNone->isChecked());
    fresh.BtnOKClick();
    EXPECT_EQ(fresh.Element().linktype, "none");
    // A default element stores linktype "none" and target "_blank".
    EXPECT_EQ(fresh.Element().target, "_blank");

    // The link dialog knows only web and page links.
    TAddLinkForm link;
    link.LoadElement(TMTxt()); // linktype "none"
    // The link dialog hides the "none" choice, so an element with no link opens with the page
    // choice selected.
    EXPECT_TRUE(link.Link->RbPage->isChecked());
    EXPECT_FALSE(link.Link->RbNone->isVisibleTo(&link));
    text.linktype = "url";
    link.LoadElement(text);
    EXPECT_TRUE(link.Link->RbURL->isChecked());
    link.BtnOKClick();
    EXPECT_EQ(link.Element().linktype, "url");
    // The email field is hidden in this dialog, and OK leaves the element's email unchanged.
    EXPECT_EQ(link.Element().email, "a@b.c"); // not the link dialog's to change

    // A hotspot counts its pages from 0.
    TMArea area;
    area.page = 1;
    TAddAreaForm areaForm;
    areaForm.LoadElement(area);
    // Stored page 1 shows as "2", and typed "3" stores 2.
    EXPECT_EQ(areaForm.Link->EdtPage->text(), "2");
    areaForm.Link->EdtPage->setText("3");
    areaForm.BtnOKClick();
    EXPECT_EQ(areaForm.Element().page, 2);
    // Counting stays within the integers at either end.
    area.page = std::numeric_limits<int>::max();
    TAddAreaForm largest;
    largest.LoadElement(area);
    EXPECT_EQ(largest.Link->EdtPage->text(), QString::number(std::numeric_limits<int>::max()));
    largest.Link->EdtPage->setText(QString::number(std::numeric_limits<int>::min()));
    largest.BtnOKClick();
    EXPECT_EQ(largest.Element().page, std::numeric_limits<int>::min());
}

TEST_F(ElementDialogsTest, PageThatIsNoNumberKeepsTheDialogOpen)
{
    TMTxt text;
    TAddTextForm form;
    form.LoadElement(text);
    form.MemText->setPlainText("changed");
    // "2x" is not an integer, so validation fails even though no page link is selected.
    form.Link->EdtPage->setText("2x");
    test::MessageBoxAnswerer boxes;
    form.BtnOKClick();
    // Result 0 means the dialog stays open.
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(boxes.Seen, QStringList{"Error|'2x' is not a valid integer value."});
    // The empty content proves that nothing is written to the element before validation passes.
    EXPECT_EQ(form.Element().content, "");
}

TEST_F(ElementDialogsTest, MissingFileIsRefused)
{
    TAddImgForm image;
    TAddVideoForm video;
    TAddSndForm sound;
    const std::vector<std::pair<TElementForm*, TFileField*>> forms{
        {&image, image.File}, {&video, video.File}, {&sound, sound.File}};
    for (const auto& [form, file] : forms) {
        SCOPED_TRACE(form->objectName().toStdString());
        // An empty name, a file that does not exist and a folder are all refused with the same
        // warning, and each keeps the dialog open.
        for (const QString& name : {QString(), FFiles + "nothing.jpg", FFiles}) {
            file->SetFileName(name);
            test::MessageBoxAnswerer boxes;
            form->BtnOKClick();
            EXPECT_EQ(form->result(), 0);
            EXPECT_EQ(boxes.Seen, QStringList{"Warning|Invalid filename!"});
        }
    }
}

TEST_F(ElementDialogsTest, HotspotTransparencyRoundsHalvesToEven)
{
    // The slider shows alpha times ten, rounded half to even and clamped to 0–10: 0.25 gives 2.5,
    // which rounds to 2; 0.75 gives 7.5, which rounds to 8; 5.0 gives 10; -1.0 gives 0.
    for (const auto& [alpha, position] : std::vector<std::pair<double, int>>{
             {0.25, 2}, {0.75, 8}, {0.2, 2}, {1.0, 10}, {0.0, 0}, {5.0, 10}, {-1.0, 0}}) {
        TMArea area;
        area.alpha = alpha;
        TAddAreaForm form;
        form.LoadElement(area);
        EXPECT_EQ(form.TbAlpha->value(), position) << alpha;
    }
}

TEST_F(ElementDialogsTest, FontAndSizeOutsideTheListsAreKept)
{
    TMTxt text;
    text.font = "No Such Font 4711";
    text.size = 13;
    text.color = 0xFF0000;
    TAddTextForm form;
    form.LoadElement(text);
    EXPECT_EQ(form.CbFont->currentText(), "No Such Font 4711");
    EXPECT_EQ(form.CbSize->currentText(), "13");
    // The text color is also applied to the memo's text palette as a preview.
    EXPECT_EQ(form.MemText->palette().color(QPalette::Text), QColor(255, 0, 0));
    form.BtnOKClick();
    EXPECT_EQ(form.Element().font, "No Such Font 4711");
    EXPECT_EQ(form.Element().size, 13);
    EXPECT_EQ(form.Element().color, 0xFF0000u);

    // A listed size is not added twice; the list takes no typing.
    text.size = 24;
    TAddTextForm listed;
    listed.LoadElement(text);
    // The list count equals TextSizes(), so a listed size is selected rather than added a second
    // time.
    EXPECT_EQ(listed.CbSize->count(), TextSizes().size());
    EXPECT_FALSE(listed.CbSize->isEditable());
}

TEST_F(ElementDialogsTest, PositionFieldsRangeBothWays)
{
    TMImg image;
    image.left = -5000;
    // The range is symmetric, -9999 to 9999, for all four fields, and an out-of-range value loads
    // clamped to the nearest edge.
    image.top = 12000; // beyond the range: shown at its edge
    TAddYTBForm form;
    form.LoadElement(image);
    EXPECT_EQ(form.Position->SeLeft->value(), -5000);
    EXPECT_EQ(form.Position->SeTop->value(), 9999);
    EXPECT_EQ(form.Position->SeWidth->minimum(), -9999);
    EXPECT_EQ(form.Position->SeHeight->maximum(), 9999);
}

TEST_F(ElementDialogsTest, OnlineVideoShowsItsIdentifierAgain)
{
    // After OK, reloading the stored element strips the prefix and the appended version, giving
    // back the identifier exactly as typed, including its query part.
    for (const char* id : {"abc123", "list?x=1"}) {
        TMImg image;
        TAddYTBForm first;
        first.LoadElement(image);
        first.EdtVideoId->setText(id);
        first.BtnOKClick();
        TAddYTBForm again;
        again.LoadElement(first.Element());
        EXPECT_EQ(again.EdtVideoId->text(), id);
    }
    // An element without one shows the sample until the author clicks in.
    TAddYTBForm empty;
    empty.LoadElement(TMImg());
    EXPECT_EQ(empty.EdtVideoId->text(), SampleVideoId);
    // Only a click while the sample is showing clears it; a second click leaves typed text alone.
    PressMouse(empty.EdtVideoId);
    EXPECT_EQ(empty.EdtVideoId->text(), "");
    empty.EdtVideoId->setText("typed");
    PressMouse(empty.EdtVideoId);
    EXPECT_EQ(empty.EdtVideoId->text(), "typed");
    // A source shorter than the prefix shows nothing of itself.
    TMImg shortSrc;
    shortSrc.SetSrc("http://x");
    TAddYTBForm odd;
    odd.LoadElement(shortSrc);
    EXPECT_EQ(odd.EdtVideoId->text(), SampleVideoId);
}

TEST_F(ElementDialogsTest, VideoGetsANewPreviewPictureEachTime)
{
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "the ffmpeg program makes the video fixture; packages.txt lists it";
    const QString movie = FFiles + "real.mp4";
    QProcess process;
    // Makes a one-second 64x48 red MPEG-4 clip at 10 frames per second. Unlike the placeholder
    // files, a preview picture can be made from it.
    process.start(ffmpeg,
                  {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:s=64x48:r=10:d=1", "-c:v", "mpeg4", movie});
    ASSERT_TRUE(process.waitForFinished(60000) && process.exitCode() == 0);

    TMVid video;
    video.SetSrc(movie);
    QString previous;
    for (int round = 0; round < 2; ++round) {
        TAddVideoForm form;
        form.LoadElement(video);
        form.BtnOKClick();
        ASSERT_EQ(form.result(), 1);
        // Copies the accepted result back into the element, so the second round loads the first
        // round's preview. It must still get a picture with a different name.
        video.Assign(form.Element());
        const QFileInfo picture(video.preview);
        EXPECT_TRUE(picture.isFile());
        // The preview is written into the pages folder and named after the source file,
        // "real_{...}.jpg".
        EXPECT_EQ(picture.absolutePath() + "/", QDir(GetPagesFolder(true)).absolutePath() + "/");
        EXPECT_TRUE(picture.fileName().startsWith("real_{")) << picture.fileName().toStdString();
        EXPECT_TRUE(picture.fileName().endsWith("}.jpg"));
        EXPECT_NE(video.preview, previous);
        previous = video.preview;
    }
}

TEST_F(ElementDialogsTest, BrowseStartsInTheRememberedFolderAndRemembersTheChoice)
{
    const QString other = FProgram.path() + "other/";
    QDir().mkpath(other);
    test::WriteFileBytes(other + "chosen.swf", "clip");
    // Remembered folder for the SWF browse dialog, which it must open in on both rounds.
    SetConfigValue("SWFPath", FFiles);
    TAddSWFForm form;
    for (bool choose : {false, true}) {
        QString openedIn;
        QString filter;
        // The file dialog runs modally inside click(), so it is answered from a zero-delay timer.
        // ASSERT_NE here only leaves the lambda.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            openedIn = dialog->directory().absolutePath() + "/";
            filter = dialog->selectedNameFilter();
            if (!choose) {
                dialog->reject();
                return;
            }
            dialog->selectFile(other + "chosen.swf");
            static_cast<QDialog*>(dialog)->accept();
        });
        form.File->SetFileName("typed.swf");
        form.File->BtnBrowse->click();
        EXPECT_EQ(openedIn, FFiles);
        EXPECT_EQ(filter, "*.swf (*.swf)");
        // Cancelling keeps the typed name and the remembered folder. Choosing a file stores its
        // full path and remembers its folder, with a trailing slash.
        EXPECT_EQ(form.File->FileName(), choose ? other + "chosen.swf" : "typed.swf");
        EXPECT_EQ(Config().SWFPath, choose ? other : FFiles);
    }
}

class SoundPreviewTest : public ElementDialogsTest {
protected:
    void SetUp() override
    {
        ElementDialogsTest::SetUp();
        // The dummy device plays in real time without a sound card.
        qputenv("SDL_AUDIODRIVER", "dummy");
    }
    // Unsets the variable so later tests start without the dummy audio driver.
    void TearDown() override { qunsetenv("SDL_AUDIODRIVER"); }
};

TEST_F(SoundPreviewTest, PlayThenStopOrEnd)
{
    TAddSndForm form;
    // A missing file is named, and nothing plays.
    form.File->SetFileName(FFiles + "gone.mp3");
    {
        test::MessageBoxAnswerer boxes;
        form.BtnPlay->click();
        // A missing file is reported in the application-titled box, and the play button stays
        // enabled.
        EXPECT_EQ(boxes.Seen, QStringList{"Pagewright Studio|\"" + FFiles + "gone.mp3\" do not exist."});
    }
    EXPECT_TRUE(form.BtnPlay->isEnabled());
    EXPECT_FALSE(form.Player()->IsPlaying());

    // A file that is no sound: the player's error, and nothing plays.
    form.File->SetFileName(FFiles + "pic.jpg");
    {
        test::MessageBoxAnswerer boxes;
        form.BtnPlay->click();
        // The wording of this error comes from the player, so only the box title is checked.
        ASSERT_EQ(boxes.Seen.size(), 1);
        EXPECT_TRUE(boxes.Seen[0].startsWith("Pagewright Studio|")) << boxes.Seen[0].toStdString();
    }
    EXPECT_TRUE(form.BtnPlay->isEnabled());

    // Stop by the button.
    form.File->SetFileName(FFiles + "tone.wav");
    form.BtnPlay->click();
    // While playing, only Stop is enabled. Stopping swaps the two buttons back.
    EXPECT_FALSE(form.BtnPlay->isEnabled());
    EXPECT_TRUE(form.BtnStop->isEnabled());
    EXPECT_TRUE(form.Player()->IsPlaying());
    form.BtnStop->click();
    EXPECT_TRUE(form.BtnPlay->isEnabled());
    EXPECT_FALSE(form.BtnStop->isEnabled());
    EXPECT_FALSE(form.Player()->IsPlaying());

    // Played to its end (0.05 s), the player reports state 5.
    std::vector<int> states;
    QEventLoop loop;
    // Uses the loop as the connection's context, so the connection ends with the loop. The first
    // state change quits the loop, and the check expects that first change to be psEnded.
    QObject::connect(form.Player(), &TSoundPlayer::StateChanged, &loop, [&](int state) {
        states.push_back(state);
        loop.quit();
    });
    // If the sound never ends, this timer quits the loop, states stays empty and the check fails
    // instead of hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a bound, not a measure
    form.BtnPlay->click();
    loop.exec();
    EXPECT_EQ(states, std::vector<int>{TSoundPlayer::psEnded});
    EXPECT_TRUE(form.BtnPlay->isEnabled());
    EXPECT_FALSE(form.BtnStop->isEnabled());

    // Closing the dialog stops what plays.
    form.BtnPlay->click();
    // Cancelling the dialog while a sound plays stops the player.
    form.BtnCancel->click();
    EXPECT_FALSE(form.Player()->IsPlaying());
}

} // namespace
} // namespace pw
