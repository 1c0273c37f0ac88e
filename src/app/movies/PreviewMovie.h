#pragma once

#include "app/ShockwaveEx.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace pw {

// The book player of the Design tab's preview. Loading the work tree's
// "files/book.swf" makes it read the book XML from the tail of the data
// movie "res/other/mag.swf" beside it (as the reader page does) and the
// filled player layout "res/other/toolbar.swf"; it paints the spreads with
// the book's background, the bars, the toolbar buttons, the title and the
// logo, turns pages by click, button or key, and reports "onMagazineComplete",
// "fullscreen_error" and "flash_error" to its host.
class TPreviewMovie : public TFlashMovie {
public:
    struct TElement {
        QString Kind; // "img", "gif", "txt" or "area"
        QRectF Box;
        QString Source;
        QString Text;
        QColor Color;
        int Size = 12;
        QString Font;
        bool Bold = false;
        bool Italic = false;
        bool Underline = false;
    };
    struct TPage {
        bool Spread = false;
        QColor Background;
        QList<TElement> Elements;
        int Number = 0;
        int LastNumber = 0;
    };
    struct TButton {
        QString Group;
        QString Command;
        QString Image;
        int Width = 30;
        int Height = 30;
    };
    struct TBar {
        bool Shown = false;
        int Height = 0;
        QString Background;
    };

    // The largest data movie and layout file that are read.
    static constexpr qint64 MaxDataSize = 64 * 1024 * 1024;
    static constexpr qint64 MaxLayoutSize = 4 * 1024 * 1024;

    void Attach(TShockwaveFlashEx* host) override { FHost = host; }
    void Load(const QString& path) override;
    void Unload() override;
    QString CallFunction(const QString& request) override;
    void Paint(QPainter& painter, const QRect& area) override;
    void MouseInput(const QMouseEvent& event) override;
    void KeyInput(int key, Qt::KeyboardModifiers shift) override;

    // What the book holds, for the window and for tests.
    bool Loaded() const { return FLoaded; }
    bool Disposed() const { return FDisposed; }
    // Why the book could not be read; empty when it was.
    const QString& Error() const { return FError; }
    int PageCount() const { return int(FPages.size()); }
    int SpreadCount() const { return int(FSpreads.size()); }
    int CurrentSpreadIndex() const { return FCurrent; }
    // Page indexes (from 0) of the spread on show.
    QList<int> CurrentSpread() const;
    const TPage& Page(int index) const { return FPages.at(index); }
    const QString& BookBackground() const { return FBookBackground; }
    const TBar& TopBar() const { return FTopBar; }
    const TBar& BottomBar() const { return FBottomBar; }
    const QList<TButton>& Buttons() const { return FButtons; }
    const QString& Title() const { return FTitle; }
    const QString& LogoImage() const { return FLogoImage; }
    bool RightToLeft() const { return !FLtr; }

    void ShowSpread(int index);
    void Turn(int step) { ShowSpread(FCurrent + step); }
    // Runs a toolbar command as its button would.
    void RunCommand(const QString& command);

private:
    void Clear();
    bool ReadBook(QString& error);
    void ReadLayout();
    void LayOut();
    int SpreadOfNumber(int pageNumber) const;
    // A picture of the book's folder by its relative name; a null picture
    // for a name that leaves the folder or does not load.
    const QImage& Picture(const QString& name);
    void Raise(const QString& request) const;
    void Repaint() const;
    void PaintBackground(QPainter& painter, const QRectF& area);
    void PaintBar(QPainter& painter, const TBar& bar, const QRectF& box);
    void PaintPage(QPainter& painter, const TPage& page, const QRectF& box);
    void PaintToolbar(QPainter& painter, const QRectF& bar);
    void PaintLogo(QPainter& painter, const QRectF& stage);

    TShockwaveFlashEx* FHost = nullptr;
    QString FFolder;
    bool FLoaded = false;
    bool FDisposed = false;
    QString FError;
    QList<TPage> FPages;
    QList<QList<int>> FSpreads;
    int FCurrent = 0;
    double FPageWidth = 0;
    double FPageHeight = 0;
    bool FLtr = true;
    int FStartPage = 1;
    double FZoom = 1;
    QColor FBookColor;
    QString FBookBackground;
    bool FBackgroundRepeat = false;
    double FBackgroundAlpha = 1;
    TBar FTopBar;
    TBar FBottomBar;
    QList<TButton> FButtons;
    QString FTitle;
    QColor FTitleColor;
    int FTitleSize = 12;
    bool FPageNumbers = false;
    QColor FPageNumberColor;
    QString FLogoImage;
    QString FLogoAnchors;
    QSize FLogoSize;
    QHash<QString, QImage> FPictures;
    // Where the last paint put the spread and each button.
    QRectF FSpreadBox;
    QList<QPair<QRectF, QString>> FButtonBoxes;
};

} // namespace pw
