/*
 * Applies the chosen design to the work folder and reloads the preview player. Picking a theme
 * loads the XML beside its gallery picture. Four template names (landscape, hardpage, righttoleft,
 * openbook) change single project flags, and any other theme is applied whole, with its layout and
 * preloader names kept inside their folders. BtnApplyChangeClick copies the toolbar layout, video
 * skin, background and preloader into the work tree, rebuilds the outline and the book model, then
 * refreshes the preview. Calls coming back from the preview movie are dispatched by function name.
 */
#include "app/windows/Main.h"

#include "app/MainDefaults.h"
#include "app/ShockwaveEx.h"
#include "app/WorkFolder.h"
#include "app/windows/MainWidgets.h"
#include "core/MediaUtils.h"
#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "media/GDIUtils.h"
#include "model/FlashParams.h"
#include "model/MBook.h"
#include "model/PWProject.h"
#include "model/ProjectToBook.h"
#include "platform/Paths.h"
#include "publish/PublishHelpers.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>

namespace pw {

// Themes, the book settings derived from the project, applying the design
// to the work tree and the preview.

namespace {

// Fallback layout, used when the project's layout is empty, leads outside res/layout/, or names a
// file missing under the program folder.
const QString defaultLayoutFile = QStringLiteral("res\\layout\\layout1\\toolbar.swf");

// A stored name inside the given program subfolder ("res/layout/"), or
// empty when it leaves it.
QString InsideFolder(const QString& storedName, const QString& folder)
{
    // cleanPath folds ".." and turns native separators into "/", so the "res/layout/" prefix test
    // sees the real target: "res/layout/../x.swf" becomes "res/x.swf" and is refused.
    const QString native = QDir::cleanPath(StoredNameToNative(storedName.trimmed()));
    if (!IsSafeStoredName(NativeToStoredName(native)) || !native.startsWith(folder, Qt::CaseInsensitive))
        return {};
    return NativeToStoredName(native);
}

// The extension with its dot, from a stored or native name.
QString ExtensionOf(const QString& path)
{
    const QString name = QFileInfo(StoredNameToNative(path)).fileName();
    // Only the last dot of the file name counts, so a dot in a folder name is ignored: "a.b/c"
    // gives empty and "pic.tar.gz" gives ".gz".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

bool ReplaceFile(const QString& source, const QString& target)
{
    // When both names resolve to the same file, this returns before the remove below, which would
    // otherwise delete the source itself.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath())
        return true;
    // QFile::copy does not overwrite an existing file, so the old target is removed first.
    QFile::remove(target);
    return QFile::copy(source, target);
}

} // namespace

void TMainForm::ConnectDesignApply()
{
    connect(BtnApplyChange, &QPushButton::clicked, this, [this] {
        try {
            BtnApplyChangeClick();
        } catch (const std::exception& error) {
            // A failure from a button click is logged and shown, while the tab-switch path below
            // only logs it.
            LogInfo(QStringLiteral("[Apply]: Error: ") + QString::fromUtf8(error.what()));
            QMessageBox::critical(this, QStringLiteral("Error"), QString::fromUtf8(error.what()));
        }
    });
    // Opening the Design tab applies the design, so the preview is current.
    connect(PcMain, &QStackedWidget::currentChanged, this, [this] {
        // Runs only when the Design tab becomes current, the book has pages, and the first show
        // has finished.
        if (PcMain->currentWidget() != tsDesign || !HasPages() || !FFirstShowDone)
            return;
        try {
            BtnApplyChangeClick();
        } catch (const std::exception& error) {
            LogInfo(QStringLiteral("[Apply]: Error: ") + QString::fromUtf8(error.what()));
        }
        // Focus goes to the preview whether or not applying succeeded.
        SWF->setFocus();
    });
    SWF->OnFlashCall = [this](TShockwaveFlashEx*, const QString& request) { SWFFlashCall(request); };
}

bool TMainForm::HandleDesignMessage(TMessage&)
{
    // Claims no message, so the caller passes it to its other handlers.
    return false;
}

// ------------------------------------------------------------------ themes

void TMainForm::PVThemeImageSelect()
{
    const QFileInfo picture(PictureOf(PVTheme->currentItem()));
    // The theme XML shares the picture's folder and base name, e.g. ".../blue.jpg" leads to
    // ".../blue.xml".
    const QString themeFile = picture.path() + QLatin1Char('/') + picture.completeBaseName() + QStringLiteral(".xml");
    if (picture.fileName().isEmpty() || !QFileInfo(themeFile).isFile())
        return;
    try {
        ApplyTheme(themeFile);
        // Same gate as the tab switch: the design is re-applied only once pages exist and the form
        // has shown.
        if (HasPages() && FFirstShowDone)
            BtnApplyChangeClick();
    } catch (const std::exception& error) {
        LogInfo(QStringLiteral("[Theme]: Error: ") + QString::fromUtf8(error.what()));
        QMessageBox::critical(this, QStringLiteral("Error"), QString::fromUtf8(error.what()));
    }
}

void TMainForm::ApplyTheme(const QString& themeFile)
{
    // Only a template name that matches none of the feature themes falls through to the full
    // theme.
    if (!ApplyFeatureTheme(themeFile))
        ApplyFullTheme(themeFile);
}

bool TMainForm::ApplyFeatureTheme(const QString& themeFile)
{
    TPWProject theme;
    theme.LoadFromFile(themeFile);
    // Lower-casing makes the match case-insensitive, so "HardPage" also matches.
    const QString name = theme.templatename.toLower();
    // The earlier value is saved and restored rather than cleared, so a call made while panels are
    // already being filled leaves the flag set.
    const bool filling = FFillingPanels;
    FFillingPanels = true;
    bool matched = true;
    if (name == QLatin1String("landscape")) {
        SetAllPagesLandscape();
    } else if (name == QLatin1String("hardpage")) {
        FProject->hardcover = true;
        FProject->hardpage = true;
        CbxHardCover->setChecked(true);
        CbxHardPage->setChecked(true);
    } else if (name == QLatin1String("righttoleft")) {
        FProject->right2left = true;
        CbxRight2Left->setChecked(true);
    } else if (name == QLatin1String("openbook")) {
        FProject->canclose = false;
        CbxCanClose->setChecked(false);
    } else {
        matched = false;
    }
    FFillingPanels = filling;
    return matched;
}

void TMainForm::ApplyFullTheme(const QString& themeFile)
{
    pw::ApplyFullTheme(FProject, themeFile);
    // A theme names its layout and preloader; neither may lead elsewhere.
    if (!FProject->layoutfile.isEmpty()) {
        const QString layout = InsideFolder(FProject->layoutfile, QStringLiteral("res/layout/"));
        // A layout leading outside res/layout/ is replaced by the default, while an empty one
        // stays empty until BtnApplyChangeClick substitutes the default.
        FProject->layoutfile = layout.isEmpty() ? defaultLayoutFile : layout;
    }
    // Only the file name is kept; CopyPreloaderMovie looks that name up in the preloaders folder.
    FProject->preloader->filename = QFileInfo(StoredNameToNative(FProject->preloader->filename)).fileName();
    ProjectToPanels();
}

void TMainForm::SetAllPagesLandscape()
{
    const int count = FChapter ? FChapter->Pages->Count() : 0;
    // The first and last pages get false and inner pages true: with 4 pages the values are false,
    // true, true, false, and a single page gets false.
    for (int i = 0; i < count; ++i)
        FitPageFile(i, i != 0 && i != count - 1);
}

// ------------------------------------------------------------------ applying

void TMainForm::BtnApplyChangeClick()
{
    QString layout = InsideFolder(FProject->layoutfile, QStringLiteral("res/layout/"));
    // The fallback is written back to the project, so later steps and saves see the layout that
    // was actually used.
    if (layout.isEmpty() || !QFileInfo::exists(ProgramFolder() + StoredNameToNative(layout))) {
        layout = defaultLayoutFile;
        FProject->layoutfile = layout;
    }
    // The copy result is not checked; the steps below run either way.
    ReplaceFile(ProgramFolder() + StoredNameToNative(layout), GetToolbarFolder(true) + QStringLiteral("toolbar.swf"));
    CopyVideoSkin();
    CopyBackgroundFile();
    BuildPlayerLayout();
    CopyPreloaderMovie();
    // The outline and the book model are rebuilt before RefreshPreview, which serialises
    // FOpenBook.
    OutlineToXML();
    ProjectToBook();
    RefreshPreview();
    SWF->update();
}

bool TMainForm::FitImageFile(const QString& source, const QString& target, int maxWidth, int maxHeight)
{
    int width = 0;
    int height = 0;
    if (!GetImageSize(source, width, height))
        return false;
    // Images are only ever shrunk; one that already fits keeps its own size.
    if (width > maxWidth || height > maxHeight) {
        const QSize fitted = FitSize(width, height, maxWidth, maxHeight);
        width = fitted.width();
        height = fitted.height();
    }
    return ResizeImageFile(source, target, width, height, 0);
}

void TMainForm::CopyBackgroundFile()
{
    const QString source = StoredNameToNative(FProject->background->filename);
    if (source.trimmed().isEmpty() || !QFileInfo(source).isFile())
        return;
    const QString target = GetBackgroundFolder(true) + QStringLiteral("background") + ExtensionOf(source);
    // When the project already points at the target file, nothing is copied.
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        return;
    // Images are scaled to fit within 2048×2048, while other files are copied unchanged.
    if (IsImageFile(source, true))
        FitImageFile(source, target, 2048, 2048);
    else
        ReplaceFile(source, target);
}

void TMainForm::CopyPreloaderMovie()
{
    // Only the file name counts: the preloader always comes from its folder.
    const QString name = QFileInfo(StoredNameToNative(FProject->preloader->filename)).fileName();
    // Names that would be a folder reference rather than a file are refused.
    if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
        return;
    const QString source = GetPreloadersFolder(true) + name;
    if (QFileInfo(source).isFile())
        ReplaceFile(source, GetBookFile(true));
}

void TMainForm::ProjectToBook()
{
    pw::ProjectToBook(*FProject, *FOpenBook);
}

// ------------------------------------------------------------------ preview

void TMainForm::RefreshPreview()
{
    // The player-mode book XML and the search text are written before the movie loads, so the
    // player reads the current book.
    MergeMagazineXML(FOpenBook->SaveToBytes(bsmPlayer), GetFilesFolder(true));
    WriteSearchText(*FOpenBook);
    DisposePreview();
    // Switching to "None.swf" first makes the player load the book file again even when its path
    // is unchanged.
    SWF->SetMovie(QStringLiteral("None.swf"));
    SWF->SetMovie(GetBookFile(true));
}

void TMainForm::DisposePreview()
{
    const QString movie = SWF->Movie();
    // "dispose" is sent only when a movie is loaded and its file still exists.
    if (!movie.isEmpty() && QFileInfo::exists(movie))
        SWF->CallFunction(TFlashParamMerger(QStringLiteral("dispose")).Request());
}

void TMainForm::SWFFlashCall(const QString& request)
{
    // Requests containing "function(" are dropped before any parsing.
    if (request.contains(QLatin1String("function(")))
        return;
    const TFlashParamParser call(request);
    const QString name = call.FunctionName();
    const QStringList& arguments = call.Arguments();
    if (name == QLatin1String("onMagazineComplete")) {
        // value(0) yields an empty string when the player sent no argument.
        SetZoomFromPlayer(arguments.value(0));
    } else if (name == QLatin1String("fullscreen_error")) {
        QMessageBox::information(this, QStringLiteral("Information"),
                                 QStringLiteral("Fullscreen is not avaliable in design mode."));
    } else if (name == QLatin1String("flash_error")) {
        LogInfo(arguments.value(0) + QLatin1Char(':') + arguments.value(1));
    }
}

} // namespace pw
