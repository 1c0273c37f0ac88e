/*
 * Drives the main window's design tab through its controls and checks what reaches the project,
 * the book, the settings and the files on disk. A table of control rows round-trips each setting
 * through the project's XML. Further tests cover background, navigation bar and logo files, zoom
 * and sounds, feature and full themes, the paths a theme may name, the preview built on apply, and
 * what the log holds. Fixture helpers write pictures and theme files into a temporary folder owned
 * by the fixture.
 */
#include "MainWindowFixture.h"
#include "app/MainDefaults.h"
#include "app/ShockwaveEx.h"
#include "app/movies/PreviewMovie.h"
#include "app/windows/ColorEdit.h"
#include "app/windows/Main.h"
#include "core/uConfig.h"
#include "core/uPathGetter.h"
#include "media/GDIUtils.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "ui/uMorToolTip.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolBox>
#include <QToolButton>

#include <functional>
#include <tuple>

#include <gtest/gtest.h>

namespace pw {
namespace {

class DesignTab : public test::MainWindowTest {
protected:
    // These accessors dereference the form's current project, open book and chapter with no null
    // check.
    TPWProject& Project() { return *FForm->Project(); }
    TMBook& Book() { return *FForm->OpenBook(); }
    TMPages& Pages() { return *FForm->Chapter()->Pages; }

    // Appends count pages to the current chapter; tests then index them from 0.
    void AddPages(int count)
    {
        for (int i = 0; i < count; ++i)
            Pages().Add();
    }

    // Writes a solid-colour picture of the given size into the fixture's folder and returns its
    // full path. A failed save marks the test failed but still returns the path.
    QString WritePicture(const QString& name, int width, int height)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(QColor(40, 90, 160));
        const QString path = FFiles.file(name);
        EXPECT_TRUE(picture.save(path));
        return path;
    }

    // A theme file: the default project with a template name and one change.
    QString WriteTheme(const QString& templateName, const std::function<void(TPWProject&)>& change = {})
    {
        // Starts from the default project, so only templatename and the change differ from a
        // defaults file. The file is named after the template.
        auto theme = CreateDefaultProject();
        theme->templatename = templateName;
        if (change)
            change(*theme);
        const QString path = FFiles.file(templateName + QStringLiteral(".xml"));
        theme->SaveToFile(path);
        return path;
    }

    test::TempFolder FFiles;
};

// One row per control: set it as the author would, what the project then
// holds, and whether the control shows that value after the panels were
// filled again. Every value differs from the default project's.
struct TControlCase {
    // Name that SCOPED_TRACE reports when the row fails.
    const char* Control;
    // Writes the row's value through the control.
    std::function<void(TMainForm&)> Set;
    // True when the project holds the row's value.
    std::function<bool(const TPWProject&)> Stored;
    // True when the control shows the row's value.
    std::function<bool(const TMainForm&)> Shown;
};

// Builds the rows with pointer-to-member helpers, one per kind of control, so each row names only
// the form member, the value and the project field it lands in.
std::vector<TControlCase> ControlCases()
{
    using F = TMainForm;
    using P = TPWProject;
    // Returns a setter and a checker for a check box; both use the same value, so a row can expect
    // either true or false.
    const auto check = [](QCheckBox* F::*box, bool value) {
        return std::pair<std::function<void(F&)>, std::function<bool(const F&)>>{
            [box, value](F& form) { (form.*box)->setChecked(value); },
            [box, value](const F& form) { return (form.*box)->isChecked() == value; }};
    };
    std::vector<TControlCase> cases;
    const auto addCheck = [&](const char* name, QCheckBox* F::*box, bool value, std::function<bool(const P&)> stored) {
        auto [set, shown] = check(box, value);
        cases.push_back({name, set, std::move(stored), shown});
    };
    // Toggle and radio rows always switch on, so their stored predicate must read true only once
    // set.
    const auto addToggle = [&](const char* name, QToolButton* F::*button, std::function<bool(const P&)> stored) {
        cases.push_back({name, [button](F& form) { (form.*button)->setChecked(true); }, std::move(stored),
                         [button](const F& form) { return (form.*button)->isChecked(); }});
    };
    // Text rows compare the project's string exactly with what was typed.
    const auto addText = [&](const char* name, QLineEdit* F::*edit, const QString& text,
                             std::function<QString(const P&)> stored) {
        cases.push_back({name, [edit, text](F& form) { (form.*edit)->setText(text); },
                         [stored, text](const P& project) { return stored(project) == text; },
                         [edit, text](const F& form) { return (form.*edit)->text() == text; }});
    };
    const auto addColour = [&](const char* name, TColorEdit* F::*edit, std::function<uint32_t(const P&)> stored) {
        // Platform red (0x0000FF) is stored as 0xFF0000.
        cases.push_back({name, [edit](F& form) { (form.*edit)->SetColor(0x0000FF); },
                         [stored](const P& project) { return stored(project) == 0xFF0000; },
                         [edit](const F& form) { return (form.*edit)->Color() == 0x0000FF; }});
    };
    const auto addRadio = [&](const char* name, QRadioButton* F::*button, std::function<bool(const P&)> stored) {
        cases.push_back({name, [button](F& form) { (form.*button)->setChecked(true); }, std::move(stored),
                         [button](const F& form) { return (form.*button)->isChecked(); }});
    };

    addText("EdtTitle", &F::EdtTitle, QStringLiteral("My Book"), [](const P& p) { return p.title->value; });
    addText("EdtTitleURL", &F::EdtTitleURL, QStringLiteral("http://books.example/"),
            [](const P& p) { return p.title->url; });
    addColour("CeTitle", &F::CeTitle, [](const P& p) { return p.title->color; });
    cases.push_back({"CbxTitleSize", [](F& f) { f.CbxTitleSize->setCurrentText(QStringLiteral("24")); },
                     [](const P& p) { return p.title->size == 24; },
                     [](const F& f) { return f.CbxTitleSize->currentText() == QLatin1String("24"); }});
    cases.push_back({"CbTitleFont", [](F& f) { f.CbTitleFont->setCurrentText(QStringLiteral("Serif Test")); },
                     [](const P& p) { return p.title->font == QLatin1String("Serif Test"); },
                     [](const F& f) { return f.CbTitleFont->currentText() == QLatin1String("Serif Test"); }});
    addToggle("BtnTitleBold", &F::BtnTitleBold, [](const P& p) { return p.title->bold; });
    addToggle("BtnTitleItalic", &F::BtnTitleItalic, [](const P& p) { return p.title->italic; });
    addToggle("BtnTitleUnderline", &F::BtnTitleUnderline, [](const P& p) { return p.title->underline; });
    addCheck("CbxRight2Left", &F::CbxRight2Left, true, [](const P& p) { return p.right2left; });
    addCheck("CbxHardCover", &F::CbxHardCover, true, [](const P& p) { return p.hardcover; });
    addCheck("CbxHardPage", &F::CbxHardPage, true, [](const P& p) { return p.hardpage; });
    // Rows whose value is false expect the negated field, so the default project must hold true
    // there.
    addCheck("CbxCanClose", &F::CbxCanClose, false, [](const P& p) { return !p.canclose; });
    addCheck("CbxCenterCover", &F::CbxCenterCover, false, [](const P& p) { return !p.centercovor; });
    addCheck("CbxPassword", &F::CbxPassword, true, [](const P& p) { return p.usepassword; });
    addText("EdtPassword", &F::EdtPassword, QStringLiteral("s3cret"), [](const P& p) { return p.password; });
    addText("EdtDragArea", &F::EdtDragArea, QStringLiteral("top,bottom"), [](const P& p) { return p.dragarea; });
    addText("EdtDragRange", &F::EdtDragRange, QStringLiteral("40"), [](const P& p) { return p.dragrange; });
    // "Show Arrow" off means the hand cursor.
    addCheck("CbxShowArrow", &F::CbxShowArrow, false, [](const P& p) { return p.handcursor; });
    addText("EdtGA", &F::EdtGA, QStringLiteral("UA-12345-67"), [](const P& p) { return p.gaaccount; });
    cases.push_back({"EdtSpine", [](F& f) { f.EdtSpine->setValue(0.3); },
                     [](const P& p) { return qFuzzyCompare(p.spinecurvature, 0.3); },
                     [](const F& f) { return qFuzzyCompare(f.EdtSpine->value(), 0.3); }});
    cases.push_back({"EdtPageThickness", [](F& f) { f.EdtPageThickness->setValue(1.5); },
                     [](const P& p) { return qFuzzyCompare(p.pagethickness, 1.5); },
                     [](const F& f) { return qFuzzyCompare(f.EdtPageThickness->value(), 1.5); }});
    addColour("CeBgColor1", &F::CeBgColor1, [](const P& p) { return p.background->color; });
    addColour("CeBgColor2", &F::CeBgColor2, [](const P& p) { return p.background->color2; });
    addCheck("CbxBgUseGradient", &F::CbxBgUseGradient, true, [](const P& p) { return p.background->usegradient; });
    // The combo shows the short name while the project keeps the long form; the row checks each
    // side against its own spelling.
    cases.push_back({"CbxBgGradientType", [](F& f) { f.CbxBgGradientType->setCurrentText(QStringLiteral("linear-v")); },
                     [](const P& p) { return p.background->gradienttype == QLatin1String("linear-vertical"); },
                     [](const F& f) { return f.CbxBgGradientType->currentText() == QLatin1String("linear-v"); }});

    addCheck("CbxNavTop", &F::CbxNavTop, false, [](const P& p) { return !p.navbar->usetop; });
    addCheck("CbxNavBottom", &F::CbxNavBottom, false, [](const P& p) { return !p.navbar->usebottom; });
    addRadio("rbNavBgColor", &F::rbNavBgColor, [](const P& p) { return !p.navbar->usefile; });
    addColour("CeNavBgColor", &F::CeNavBgColor, [](const P& p) { return p.navbar->color; });
    cases.push_back({"CbxNavBarFile", [](F& f) { f.CbxNavBarFile->setCurrentText(QStringLiteral("light")); },
                     [](const P& p) { return p.navbar->name == QLatin1String("light"); },
                     [](const F& f) { return f.CbxNavBarFile->currentText() == QLatin1String("light"); }});
    // The three navigation bar edits share one lambda, which picks the field by the name's suffix.
    // edtNavBarHeight ends in neither Left nor Right, so it reads height.
    for (const auto& row :
         {std::tuple{"edtNavBarLeft", &F::edtNavBarLeft, 10}, std::tuple{"edtNavBarRight", &F::edtNavBarRight, 20},
          std::tuple{"edtNavBarHeight", &F::edtNavBarHeight, 50}}) {
        // Named copies: lambdas cannot capture structured bindings everywhere.
        const auto name = std::get<0>(row);
        const auto edit = std::get<1>(row);
        const auto value = std::get<2>(row);
        cases.push_back({name, [edit, value](F& f) { (f.*edit)->setValue(value); },
                         [name, value](const P& p) {
                             const QString n = QString::fromLatin1(name);
                             return (n.endsWith(QLatin1String("Left"))    ? p.navbar->left
                                     : n.endsWith(QLatin1String("Right")) ? p.navbar->right
                                                                          : p.navbar->height) == value;
                         },
                         [edit, value](const F& f) { return (f.*edit)->value() == value; }});
    }

    // Every visibility box starts as the default project has it; the row turns it over.
    const TPWButtons defaults;
    // Each row takes the opposite of TPWButtons' default. That way, the round-trip test's check
    // that a row changes the default holds whatever those defaults are.
    for (const auto& row :
         {std::tuple{"CbxFirstPage", &F::CbxFirstPage, &TPWButtons::firstpage},
          std::tuple{"CbxPrevious", &F::CbxPrevious, &TPWButtons::previous},
          std::tuple{"CbxPlay", &F::CbxPlay, &TPWButtons::play},
          std::tuple{"CbxFullscreen", &F::CbxFullscreen, &TPWButtons::fullscreen},
          std::tuple{"CbxDownload", &F::CbxDownload, &TPWButtons::download},
          std::tuple{"CbxShare", &F::CbxShare, &TPWButtons::share},
          std::tuple{"CbxPrint", &F::CbxPrint, &TPWButtons::print}, std::tuple{"CbxToc", &F::CbxToc, &TPWButtons::toc},
          std::tuple{"CbxThumbnail", &F::CbxThumbnail, &TPWButtons::thumbnail},
          std::tuple{"CbxZoom", &F::CbxZoom, &TPWButtons::zoomin},
          std::tuple{"CbxSearch", &F::CbxSearch, &TPWButtons::search},
          std::tuple{"CbxBookmarks", &F::CbxBookmarks, &TPWButtons::bookmarks},
          std::tuple{"CbxMusic", &F::CbxMusic, &TPWButtons::music},
          std::tuple{"CbxSearchBox", &F::CbxSearchBox, &TPWButtons::searchbox},
          std::tuple{"CbxKey", &F::CbxKey, &TPWButtons::usekey}}) {
        const auto name = std::get<0>(row);
        const auto box = std::get<1>(row);
        const auto field = std::get<2>(row);
        const bool value = !(defaults.*field);
        addCheck(name, box, value, [field, value](const P& p) { return p.navbtn.get()->*field == value; });
    }

    addCheck("CbxPagination", &F::CbxPagination, false, [](const P& p) { return !p.pagination->usepagination; });
    addColour("CePageNum", &F::CePageNum, [](const P& p) { return p.pagination->color; });
    cases.push_back({"CbxPageNumSize", [](F& f) { f.CbxPageNumSize->setCurrentText(QStringLiteral("18")); },
                     [](const P& p) { return p.pagination->size == 18; },
                     [](const F& f) { return f.CbxPageNumSize->currentText() == QLatin1String("18"); }});
    cases.push_back({"CbxPageNumFont", [](F& f) { f.CbxPageNumFont->setCurrentText(QStringLiteral("Mono Test")); },
                     [](const P& p) { return p.pagination->font == QLatin1String("Mono Test"); },
                     [](const F& f) { return f.CbxPageNumFont->currentText() == QLatin1String("Mono Test"); }});
    addToggle("BtnPageNumBold", &F::BtnPageNumBold, [](const P& p) { return p.pagination->bold; });
    addToggle("BtnPageNumItalic", &F::BtnPageNumItalic, [](const P& p) { return p.pagination->italic; });
    addToggle("BtnPageNumUnderLine", &F::BtnPageNumUnderLine, [](const P& p) { return p.pagination->underline; });

    addCheck("CbxLogo", &F::CbxLogo, true, [](const P& p) { return p.logo->usefile; });
    // The logo path keeps its letter case.
    addText("EdtLogoFile", &F::EdtLogoFile, QStringLiteral("/Pictures/Our Logo.PNG"),
            [](const P& p) { return p.logo->filename; });
    cases.push_back({"EdtLogoWd", [](F& f) { f.EdtLogoWd->setValue(120); },
                     [](const P& p) { return p.logo->width == 120; },
                     [](const F& f) { return f.EdtLogoWd->value() == 120; }});
    cases.push_back({"EdtLogoHt", [](F& f) { f.EdtLogoHt->setValue(60); },
                     [](const P& p) { return p.logo->height == 60; },
                     [](const F& f) { return f.EdtLogoHt->value() == 60; }});
    addText("EdtLogoURL", &F::EdtLogoURL, QStringLiteral("http://logo.example/"),
            [](const P& p) { return p.logo->url; });
    addRadio("RbLogoRightTop", &F::RbLogoRightTop,
             [](const P& p) { return p.logo->position == QLatin1String("logo_right_top"); });

    cases.push_back({"EdtSlideDelay", [](F& f) { f.EdtSlideDelay->setValue(5.5); },
                     [](const P& p) { return qFuzzyCompare(p.slidedelay, 5.5); },
                     [](const F& f) { return qFuzzyCompare(f.EdtSlideDelay->value(), 5.5); }});
    addCheck("Cbxslidestart", &F::Cbxslidestart, true, [](const P& p) { return p.slidestart; });
    addCheck("CbxSlideRepeat", &F::CbxSlideRepeat, true, [](const P& p) { return p.sliderepeat; });
    addCheck("CbxBackgroundSound", &F::CbxBackgroundSound, false, [](const P& p) { return !p.bgsound; });
    return cases;
}

// Each control writes its setting, and the panels show it again after the
// project went through its XML and back.
TEST_F(DesignTab, EachControlRoundTripsItsSetting)
{
    // The panels are first filled from a saved default project so every row starts from known
    // values; each row's Set then adds to the same project.
    const QString defaults = FFiles.file(QStringLiteral("defaults.xml"));
    CreateDefaultProject()->SaveToFile(defaults);
    FForm->ApplyFullTheme(defaults);
    const std::vector<TControlCase> cases = ControlCases();
    for (const TControlCase& item : cases) {
        SCOPED_TRACE(item.Control);
        // Before setting, fails any row whose value the default already holds, since its round
        // trip would prove nothing.
        ASSERT_FALSE(item.Stored(Project())) << "the row must change the default";
        item.Set(*FForm);
        // The control must write the project at once, without an apply.
        EXPECT_TRUE(item.Stored(Project()));
    }
    const QString written = FFiles.file(QStringLiteral("written.xml"));
    Project().SaveToFile(written);

    // Reapplying the defaults must turn every control back. A control the filler left alone would
    // still show its row's value and fail here.
    FForm->ApplyFullTheme(defaults);
    for (const TControlCase& item : cases) {
        SCOPED_TRACE(item.Control);
        EXPECT_FALSE(item.Shown(*FForm));
    }
    // Loading the written file must bring every value back to both the controls and the project.
    FForm->ApplyFullTheme(written);
    for (const TControlCase& item : cases) {
        SCOPED_TRACE(item.Control);
        EXPECT_TRUE(item.Shown(*FForm));
        EXPECT_TRUE(item.Stored(Project()));
    }
}

TEST_F(DesignTab, BackgroundFileTransparencyAndFillType)
{
    const QString picture = WritePicture(QStringLiteral("bg.png"), 200, 100);
    // Choosing the file option and naming a picture sets both file name fields, and swaps the
    // colour controls for the transparency slider.
    FForm->rbBgFile->setChecked(true);
    FForm->EdtBgFile->setText(picture);
    const TPWBackground& background = *Project().background;
    EXPECT_TRUE(background.usefile);
    EXPECT_EQ(background.filename, picture);
    EXPECT_EQ(background.filenamesrc, picture);
    EXPECT_FALSE(FForm->CeBgColor1->isEnabled());
    EXPECT_TRUE(FForm->tbBgAlpha->isEnabled());

    // Slider positions run from 0 to 10 and the transparency is their inverse: alpha = (10 -
    // position) / 10. So position 3 gives 0.7 and the label shows 70%.
    const struct {
        int position;
        const char* label;
        double alpha;
    } alphas[] = {{3, "70%", 0.7}, {0, "100%", 1.0}, {10, "0%", 0.0}, {7, "30%", 0.3}};
    for (const auto& item : alphas) {
        FForm->tbBgAlpha->setValue(item.position);
        EXPECT_EQ(FForm->lbBgAlpha->text(), QString::fromLatin1(item.label));
        EXPECT_DOUBLE_EQ(background.alpha, item.alpha) << item.position;
    }

    // Tile repeats the picture over the whole page with width 0. Center stores the picture's own
    // 200x100 and anchors it in the middle. Stretch goes back to width 0 and whole-page anchors.
    FForm->CbxBgFillType->setCurrentText(QStringLiteral("Tile"));
    EXPECT_TRUE(background.backgroundrepeat);
    EXPECT_EQ(background.anchors, QStringLiteral("0,0,pw,ph"));
    EXPECT_EQ(background.width, 0);
    FForm->CbxBgFillType->setCurrentText(QStringLiteral("Center"));
    EXPECT_FALSE(background.backgroundrepeat);
    EXPECT_EQ(background.width, 200);
    EXPECT_EQ(background.height, 100);
    EXPECT_EQ(background.anchors, QStringLiteral("(pw-w)/2, (ph-h)/2"));
    FForm->CbxBgFillType->setCurrentText(QStringLiteral("Stretch"));
    EXPECT_EQ(background.width, 0);
    EXPECT_EQ(background.anchors, QStringLiteral("0,0,pw,ph"));

    // The filler shows the transparency the project holds.
    Project().background->alpha = 0.4;
    // Refilling maps alpha back to the slider: 0.4 gives (1 - 0.4) x 10 = 6.
    FForm->ProjectToPanels();
    EXPECT_EQ(FForm->tbBgAlpha->value(), 6);
    EXPECT_EQ(FForm->lbBgAlpha->text(), QStringLiteral("40%"));
}

TEST_F(DesignTab, NavigationBarTakesItsSetFromInfoIniOrDefaults)
{
    // The folder exists without info.ini, so the bar takes the built-in values asserted below. Its
    // height edit is disabled while a file bar is chosen.
    QDir().mkpath(ProgramFolder() + QStringLiteral("res/navbar/bare"));
    FForm->CbxNavBarFile->addItem(QStringLiteral("bare"));
    FForm->rbNavBgFile->setChecked(true);
    FForm->CbxNavBarFile->setCurrentText(QStringLiteral("bare"));
    const TPWNavBar& bar = *Project().navbar;
    EXPECT_EQ(bar.height, 35);
    EXPECT_EQ(bar.scale9grid, QStringLiteral("15,1,85,34"));
    EXPECT_EQ(bar.topfile, QStringLiteral("top.jpg"));
    EXPECT_EQ(bar.anchors_bottom, QStringLiteral("0, ph-h, pw, 0"));
    EXPECT_FALSE(FForm->edtNavBarHeight->isEnabled());

    const QString info = ProgramFolder() + QStringLiteral("res/navbar/bare/info.ini");
    // After info.ini is written, a change to another navbar edit is enough for the bar to take the
    // file's height, top file, grid and repeat flag, while left still comes from the edit.
    test::WriteFileBytes(info, "[info]\r\nheight=44\r\ntop=t.png\r\nscale9grid=1,2,3,4\r\nbackgroundrepeat=true\r\n");
    FForm->edtNavBarLeft->setValue(7);
    EXPECT_EQ(bar.height, 44);
    EXPECT_EQ(bar.topfile, QStringLiteral("t.png"));
    EXPECT_EQ(bar.scale9grid, QStringLiteral("1,2,3,4"));
    EXPECT_TRUE(bar.backgroundrepeat);
    EXPECT_EQ(bar.left, 7);

    // A colour bar takes its height from the edit.
    FForm->rbNavBgColor->setChecked(true);
    EXPECT_TRUE(FForm->edtNavBarHeight->isEnabled());
    FForm->edtNavBarHeight->setValue(28);
    EXPECT_EQ(bar.height, 28);
}

TEST_F(DesignTab, ALogoPictureIsFittedIntoThreeHundredAndKeepsItsName)
{
    // A 600x300 picture is halved to fit the 300 limit, keeping 2:1, so it becomes 300x150. The
    // stored name keeps its spaces and letter case.
    const QString wide = WritePicture(QStringLiteral("Wide Logo.PNG"), 600, 300);
    FForm->CbxLogo->setChecked(true);
    FForm->SetLogoFile(wide);
    EXPECT_EQ(FForm->EdtLogoWd->value(), 300);
    EXPECT_EQ(FForm->EdtLogoHt->value(), 150);
    EXPECT_EQ(Project().logo->filename, wide);
    EXPECT_EQ(Project().logo->width, 300);
    EXPECT_EQ(Project().logo->height, 150);
    // The folder is remembered in the settings file for the next start.
    const QString folder = QFileInfo(wide).absolutePath();
    EXPECT_EQ(Config().LogoPath, folder);
    // Freeing and loading the configuration again shows that LogoPath reached the settings file.
    FreeConfig();
    LoadConfig();
    EXPECT_EQ(Config().LogoPath, folder);

    // A picture within the limit keeps its own 120x40.
    const QString small = WritePicture(QStringLiteral("small.png"), 120, 40);
    FForm->SetLogoFile(small);
    EXPECT_EQ(Project().logo->width, 120);
    EXPECT_EQ(Project().logo->height, 40);
    FForm->ProjectToPanels();
    EXPECT_EQ(FForm->EdtLogoURL->text(), QStringLiteral("http://")) << "a blank link shows the scheme";
}

TEST_F(DesignTab, ZoomAndSoundsGoToTheBook)
{
    AddPages(1);
    // With zoom-in at start checked, the book keeps the edit's zoom and no liquid scaling.
    // Unchecking switches liquid scaling on with zoom 0.5, and edits made while unchecked are not
    // stored.
    FForm->EdtZoom->setValue(2.25);
    FForm->CbxZoomInStart->setChecked(true);
    EXPECT_FALSE(Book().zoomliquidscaling);
    EXPECT_DOUBLE_EQ(Book().zoominit, 2.25);
    FForm->CbxZoomInStart->setChecked(false);
    EXPECT_TRUE(Book().zoomliquidscaling);
    EXPECT_DOUBLE_EQ(Book().zoominit, 0.5) << "whatever the edit shows";
    FForm->EdtZoom->setValue(1.75);
    EXPECT_DOUBLE_EQ(Book().zoominit, 0.5);

    // Turning page sound off clears pagesounds. The background sound file goes to the chapter;
    // unchecking background sound clears the project flag and the chapter's file, and disables the
    // file edit.
    FForm->CbxPageSound->setChecked(false);
    EXPECT_FALSE(Book().pagesounds);
    FForm->CbxBackgroundSound->setChecked(true);
    FForm->SetBackgroundSoundFile(QStringLiteral("/music/Theme.mp3"));
    EXPECT_EQ(FForm->Chapter()->bgsound, QStringLiteral("/music/Theme.mp3"));
    FForm->CbxBackgroundSound->setChecked(false);
    EXPECT_FALSE(Project().bgsound);
    EXPECT_EQ(FForm->Chapter()->bgsound, QString());
    EXPECT_FALSE(FForm->EdtBackgroundFile->isEnabled());

    // Refilling from a book with zoom 1.25 and no liquid scaling checks the box and shows 1.25.
    Book().zoominit = 1.25;
    Book().zoomliquidscaling = false;
    FForm->ProjectToPanels();
    EXPECT_TRUE(FForm->CbxZoomInStart->isChecked());
    EXPECT_DOUBLE_EQ(FForm->EdtZoom->value(), 1.25);
}

TEST_F(DesignTab, ChangesRemindOfApplyAndOddValuesStayBounded)
{
    // A size that is no number leaves the size and still writes the rest.
    FForm->CbxTitleSize->setEditText(QStringLiteral("big"));
    FForm->EdtTitle->setText(QStringLiteral("After"));
    // The size that is no number leaves the title size at 12.
    EXPECT_EQ(Project().title->size, 12);
    EXPECT_EQ(Project().title->value, QStringLiteral("After"));

    // The auto-play step takes the delay back from the edit, within its range.
    Project().slidedelay = 0;
    // Refilling clamps 0 to the edit's lowest value, 0.1, and writes that back to the project.
    FForm->ProjectToPanels();
    EXPECT_DOUBLE_EQ(Project().slidedelay, 0.1);

    // On the customise page a change shows the balloon on the apply button.
    EXPECT_EQ(FForm->ToolTip->Balloon(), nullptr);
    // The balloon appears only once the design tab's customise page is current; flipping the print
    // box stands for any change.
    FForm->SelectTabSheet(FForm->tsDesign);
    FForm->PcTemplate->setCurrentWidget(FForm->tsCustomize);
    FForm->CbxPrint->setChecked(!FForm->CbxPrint->isChecked());
    ASSERT_NE(FForm->ToolTip->Balloon(), nullptr);
    EXPECT_TRUE(FForm->ToolTip->Balloon()->isVisible());
}

// ------------------------------------------------------------------ themes

TEST_F(DesignTab, AFeatureThemeChangesOnlyItsOneSetting)
{
    // Four pages let the Landscape row tell the inner pages 1 and 2 from the first and last.
    AddPages(4);
    const struct {
        const char* name;
        std::function<void(TPWProject&)> expected;
    } cases[] = {
        {"OpenBook", [](TPWProject& p) { p.canclose = false; }},
        {"HARDPAGE",
         [](TPWProject& p) {
             p.hardcover = true;
             p.hardpage = true;
         }},
        {"rightToleft", [](TPWProject& p) { p.right2left = true; }},
        {"Landscape", [](TPWProject&) {}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        // Each row starts from the saved defaults with every page made non-simple, so one row's
        // changes cannot leak into the next.
        const QString defaults = FFiles.file(QStringLiteral("defaults.xml"));
        CreateDefaultProject()->SaveToFile(defaults);
        FForm->ApplyFullTheme(defaults);
        for (int i = 0; i < Pages().Count(); ++i)
            Pages().GetItem(i)->SetIsSimplePage(false);
        // The theme file differs from the project in many ways; only the feature counts.
        const QString theme = WriteTheme(QString::fromLatin1(item.name), [](TPWProject& p) {
            p.title->value = QStringLiteral("Other");
            p.canclose = true;
            p.navbar->name = QStringLiteral("light");
        });
        // The expected project is the defaults plus only the row's change. Comparing the two saved
        // XML files byte for byte catches any other field the theme touched.
        auto expected = CreateDefaultProject();
        expected->LoadFromFile(defaults);
        item.expected(*expected);

        // ApplyTheme is the call under test; the defaults were loaded with ApplyFullTheme.
        FForm->ApplyTheme(theme);
        const QString expectedFile = FFiles.file(QStringLiteral("expected.xml"));
        const QString actualFile = FFiles.file(QStringLiteral("actual.xml"));
        expected->SaveToFile(expectedFile);
        Project().SaveToFile(actualFile);
        EXPECT_EQ(test::ReadFileBytes(actualFile), test::ReadFileBytes(expectedFile));
        EXPECT_EQ(FForm->CbxCanClose->isChecked(), Project().canclose);
        EXPECT_EQ(FForm->CbxHardCover->isChecked(), Project().hardcover);
        EXPECT_EQ(FForm->CbxRight2Left->isChecked(), Project().right2left);
        // Only Landscape marks pages as simple, and then only the inner pages 1 and 2 of the four.
        const bool landscape = QString::fromLatin1(item.name) == QLatin1String("Landscape");
        EXPECT_EQ(Pages().GetItem(1)->IsSimplePage(), landscape);
        EXPECT_EQ(Pages().GetItem(2)->IsSimplePage(), landscape);
        EXPECT_FALSE(Pages().GetItem(0)->IsSimplePage());
        EXPECT_FALSE(Pages().GetItem(3)->IsSimplePage());
    }
}

TEST_F(DesignTab, AFullThemeReplacesTheProjectButKeepsPageSizeKeysAndOutline)
{
    // Page size, the next-page key and the outline file are set first, so the test sees them
    // survive a theme that holds other values for width and key.
    Project().pagewidth = 777;
    Project().pageheight = 555;
    Project().navbtn->keynextpage = 78;
    Project().toc->filename = QStringLiteral("res\\other\\mine.xml");
    const QString theme = WriteTheme(QStringLiteral("bold01"), [](TPWProject& p) {
        p.title->value = QStringLiteral("Themed");
        p.title->color = 0x112233;
        p.navbar->name = QStringLiteral("light");
        p.background->usegradient = true;
        p.navbtn->keynextpage = 99;
        p.pagewidth = 100;
        p.hardcover = true;
    });
    FForm->ApplyTheme(theme);
    EXPECT_EQ(Project().templatename, QStringLiteral("bold01"));
    EXPECT_EQ(Project().title->value, QStringLiteral("Themed"));
    EXPECT_EQ(Project().title->color, 0x112233u);
    EXPECT_EQ(Project().navbar->name, QStringLiteral("light"));
    EXPECT_TRUE(Project().background->usegradient);
    EXPECT_TRUE(Project().hardcover);
    EXPECT_EQ(Project().pagewidth, 777);
    EXPECT_EQ(Project().pageheight, 555);
    EXPECT_EQ(Project().navbtn->keynextpage, 78);
    EXPECT_EQ(Project().toc->filename, QStringLiteral("res\\other\\mine.xml"));
    // After the theme the project has no file path.
    EXPECT_TRUE(Project().ProjectFile().isEmpty());
    // The panels show the theme.
    EXPECT_EQ(FForm->EdtTitle->text(), QStringLiteral("Themed"));
    EXPECT_TRUE(FForm->CbxHardCover->isChecked());
    EXPECT_EQ(FForm->CbxNavBarFile->currentText(), QStringLiteral("light"));
}

TEST_F(DesignTab, ThemeLayoutAndPreloaderNamesStayInTheirFolders)
{
    // Each row gives the layout and preloader names a theme holds, then what the project keeps. A
    // layout path that is absolute or climbs out with .. falls back to
    // res\layout\layout1\toolbar.swf, even one that begins in res\layout. The preloader keeps only
    // its last path part.
    const struct {
        const char* layout;
        const char* preloader;
        const char* storedLayout;
        const char* storedPreloader;
    } cases[] = {
        {"res\\layout\\layout2\\toolbar.swf", "dots.swf", "res\\layout\\layout2\\toolbar.swf", "dots.swf"},
        {"..\\..\\..\\etc\\toolbar.swf", "..\\..\\secret\\evil.swf", "res\\layout\\layout1\\toolbar.swf", "evil.swf"},
        {"res\\layout\\..\\..\\files\\toolbar.swf", "/tmp/evil.swf", "res\\layout\\layout1\\toolbar.swf", "evil.swf"},
        {"/etc/toolbar.swf", "res\\preloader\\tunnel.swf", "res\\layout\\layout1\\toolbar.swf", "tunnel.swf"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.layout);
        const QString theme = WriteTheme(QStringLiteral("paththeme"), [&](TPWProject& p) {
            p.layoutfile = QString::fromLatin1(item.layout);
            p.preloader->filename = QString::fromLatin1(item.preloader);
        });
        FForm->ApplyTheme(theme);
        EXPECT_EQ(Project().layoutfile, QString::fromLatin1(item.storedLayout));
        EXPECT_EQ(Project().preloader->filename, QString::fromLatin1(item.storedPreloader));
    }
}

TEST_F(DesignTab, ALargeBackgroundPictureIsWrittenAtMost2048)
{
    // A 4000x3000 picture is written scaled to 2048 wide, keeping 4:3, so 2048x1536; a 300x200
    // picture is written at its own size.
    Project().background->filename = WritePicture(QStringLiteral("huge.png"), 4000, 3000);
    FForm->CopyBackgroundFile();
    int width = 0;
    int height = 0;
    ASSERT_TRUE(GetImageSize(GetBackgroundFolder(true) + QStringLiteral("background.png"), width, height));
    EXPECT_EQ(width, 2048);
    EXPECT_EQ(height, 1536);

    Project().background->filename = WritePicture(QStringLiteral("small.png"), 300, 200);
    FForm->CopyBackgroundFile();
    ASSERT_TRUE(GetImageSize(GetBackgroundFolder(true) + QStringLiteral("background.png"), width, height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
}

// ------------------------------------------------------------------ apply and preview

TEST_F(DesignTab, ApplyRebuildsThePreviewFromTheWorkTree)
{
    // Five pages each hold one 464x600 picture, matching the page size set below.
    AddPages(5);
    for (int i = 0; i < 5; ++i) {
        auto* picture = Pages().GetItem(i)->elem->AddNewOf<TMImg>();
        picture->SetSrc(QStringLiteral("res/pages/page_%1.jpg").arg(i + 1));
        picture->width = 464;
        picture->height = 600;
    }
    Project().pagewidth = 464;
    Project().pageheight = 600;
    Project().canclose = false;
    Project().preloader->filename = QStringLiteral("dots.swf");
    // The layout names a folder that does not exist; the apply must replace it with the first
    // layout.
    Project().layoutfile = QStringLiteral("res\\layout\\missing\\toolbar.swf");
    Book().zoominit = 1.25;
    FForm->BtnApplyChange->click();
    QApplication::processEvents();

    auto* movie = dynamic_cast<TPreviewMovie*>(FForm->SWF->MoviePlayer());
    ASSERT_NE(movie, nullptr);
    ASSERT_TRUE(movie->Loaded()) << movie->Error().toStdString();
    EXPECT_EQ(movie->PageCount(), 5);
    EXPECT_EQ(movie->CurrentSpread(), (QList<int>{1, 2})) << "a book that cannot close opens at page 2";
    EXPECT_EQ(FForm->SWF->Movie(), GetBookFile(true));
    // The missing layout fell back to the first, copied into the work tree.
    EXPECT_EQ(Project().layoutfile, QStringLiteral("res\\layout\\layout1\\toolbar.swf"));
    EXPECT_TRUE(QFileInfo::exists(GetToolbarFolder(true) + QStringLiteral("toolbar.swf")));
    // The book file in the work tree holds the same bytes as the copied dots.swf preloader.
    EXPECT_EQ(test::ReadFileBytes(GetBookFile(true)),
              test::ReadFileBytes(GetPreloadersFolder(true) + QStringLiteral("dots.swf")));

    // The first completion puts the player's zoom into the edit, once.
    EXPECT_DOUBLE_EQ(FForm->EdtZoom->value(), 1.25);
    Book().zoominit = 2.5;
    // A second apply with zoom 2.5 leaves the edit at 1.25.
    FForm->BtnApplyChange->click();
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(FForm->EdtZoom->value(), 1.25);

    // A changed setting shows after the next apply, and the old book was disposed first.
    Project().canclose = true;
    FForm->BtnApplyChange->click();
    QApplication::processEvents();
    // The movie pointer taken earlier now shows spread {0}, since the book can close.
    EXPECT_EQ(movie->CurrentSpread(), QList<int>{0});
}

TEST_F(DesignTab, OpeningTheDesignTabAppliesAndPreviewCallbacksAreAnswered)
{
    AddPages(3);
    // Selecting the design tab alone, without an apply click, loads a preview of the three pages.
    FForm->SelectTabSheet(FForm->tsDesign);
    QApplication::processEvents();
    auto* movie = dynamic_cast<TPreviewMovie*>(FForm->SWF->MoviePlayer());
    ASSERT_TRUE(movie->Loaded());
    EXPECT_EQ(movie->PageCount(), 3);

    // Requests that carry script are ignored; an error is logged.
    FForm->SWFFlashCall(QStringLiteral("<invoke name=\"flash_error\" returntype=\"xml\"><arguments>"
                                       "<string>function(){}</string></arguments></invoke>"));
    FForm->SWFFlashCall(QStringLiteral("<invoke name=\"flash_error\" returntype=\"xml\"><arguments>"
                                       "<string>loader</string><string>broken</string></arguments></invoke>"));
    const QByteArray log = test::ReadFileBytes(FProgram.file(QStringLiteral("Log/log1.txt")));
    // The two string arguments of flash_error are logged joined by a colon.
    EXPECT_TRUE(log.contains("loader:broken"));
    EXPECT_FALSE(log.contains("function(){}"));
}

TEST_F(DesignTab, ThePasswordIsNeverLogged)
{
    AddPages(2);
    // The password goes through an apply and a second opening of the design tab; neither may write
    // it to log1.txt.
    FForm->CbxPassword->setChecked(true);
    FForm->EdtPassword->setText(QStringLiteral("Pa55-never-logged"));
    FForm->BtnApplyChange->click();
    QApplication::processEvents();
    FForm->SelectTabSheet(FForm->tsFile);
    FForm->SelectTabSheet(FForm->tsDesign);
    QApplication::processEvents();
    EXPECT_FALSE(test::ReadFileBytes(FProgram.file(QStringLiteral("Log/log1.txt"))).contains("Pa55-never-logged"));
}

// With PW_SCREENSHOT_DIR set, saves the theme viewer, the customise page
// and the preview.
TEST_F(DesignTab, RendersForScreenshots)
{
    AddPages(6);
    // Each of the six pages gets its own hue, in steps of 50, and its number drawn large. It is
    // saved into the pages folder and referenced by a 464x600 picture element.
    for (int i = 0; i < 6; ++i) {
        const QString name = QStringLiteral("page_%1.png").arg(i + 1);
        QImage picture(464, 600, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 50, 60, 240));
        QPainter painter(&picture);
        painter.setPen(Qt::darkGray);
        QFont font = painter.font();
        font.setPixelSize(120);
        painter.setFont(font);
        painter.drawText(picture.rect(), Qt::AlignCenter, QString::number(i + 1));
        painter.end();
        picture.save(GetPagesFolder(true) + name);
        auto* element = Pages().GetItem(i)->elem->AddNewOf<TMImg>();
        element->SetSrc(QStringLiteral("res/pages/") + name);
        element->width = 464;
        element->height = 600;
    }
    Project().pagewidth = 464;
    Project().pageheight = 600;
    FForm->resize(1100, 719);
    FForm->SelectTabSheet(FForm->tsDesign);
    QApplication::processEvents();
    auto* movie = dynamic_cast<TPreviewMovie*>(FForm->SWF->MoviePlayer());
    ASSERT_TRUE(movie->Loaded());
    movie->Turn(1);
    const QString folder = qEnvironmentVariable("PW_SCREENSHOT_DIR");
    QApplication::processEvents();
    const QPixmap viewer = FForm->grab();
    EXPECT_FALSE(viewer.isNull());
    FForm->PcTemplate->setCurrentWidget(FForm->tsCustomize);
    // The customise grabs show the first and seventh sections of gbCustom.
    FForm->gbCustom->setCurrentIndex(0);
    QApplication::processEvents();
    const QPixmap customise = FForm->grab();
    FForm->gbCustom->setCurrentIndex(6);
    QApplication::processEvents();
    const QPixmap other = FForm->grab();
    const QPixmap preview = FForm->SWF->grab();
    // Without PW_SCREENSHOT_DIR nothing is saved, and only the viewer grab is checked.
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        viewer.save(QDir(folder).filePath(QStringLiteral("design-themes.png")));
        customise.save(QDir(folder).filePath(QStringLiteral("design-customise.png")));
        other.save(QDir(folder).filePath(QStringLiteral("design-other.png")));
        preview.save(QDir(folder).filePath(QStringLiteral("design-preview.png")));
    }
}

} // namespace
} // namespace pw
