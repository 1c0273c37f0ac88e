#pragma once

// The book: viewer settings, its background, its chapters with their pages
// and elements, and the language positions; written as the book XML of a
// project file or of the player.

#include <cstdint>
#include <memory>

#include <QStringList>

#include "model/MBackground.h"
#include "model/MBasicObject.h"
#include "model/MPageElements.h"

class QIODevice;

namespace pw {

class TMPage : public TMBasicObject {
    PW_PERSISTENT_CLASS(TMPage)

public:
    explicit TMPage(TMPersistent* owner = nullptr);
    static const TPropertyList& ClassProps();

    bool IsSimplePage() const { return FIsSimplePage; }
    // A landscape page spans the spread and is written "spreadpage".
    void SetIsSimplePage(bool value);

    // The page's XML under the root "page", also for a spread page.
    void SaveToFile(const QString& path, TBookSaveMode mode = BookSaveMode) const;
    using TMBasicObject::GetXML;
    QString GetXML(TBookSaveMode mode = BookSaveMode) const;

    int64_t bgcolor = 0xFFCCCCCC; // 0xAARRGGBB
    double foldfx = 1.0;
    double shadows = 0.5;
    bool stiff = false;
    bool turningenabled = true;
    QString print;
    QString searchtxt;
    QString download;
    std::unique_ptr<TBasicVisualPageElements> elem;
    uint32_t pos_print_ = 0;
    uint32_t size_print_ = 0;
    uint32_t pos_search_ = 0;
    uint32_t size_search_ = 0;
    uint32_t pos_download_ = 0;
    uint32_t size_download_ = 0;

private:
    bool FIsSimplePage = false;
};

class TMPages : public TMBasicObjects {
    PW_PERSISTENT_CLASS(TMPages)

public:
    explicit TMPages(TMPersistent* owner = nullptr);

    using TMBasicObjects::Add;
    TMPage* Add() { return static_cast<TMPage*>(AddNew()); }
    TMPage* GetItem(int index) const { return static_cast<TMPage*>(TMBasicObjects::GetItem(index)); }

    // Moves the pages at the listed indexes (decimal texts) so that they
    // stand from target on, in ascending order; target counts in the list
    // before the move. The moved pages are new objects. An index that is no
    // number or outside the list raises and changes nothing.
    void MovePages(const QStringList& indexes, int target);
};

class TMChapter : public TMBasicObject {
    PW_PERSISTENT_CLASS(TMChapter)

public:
    explicit TMChapter(TMPersistent* owner = nullptr);
    static const TPropertyList& ClassProps();

    std::unique_ptr<TMPages> Pages;
    QString bgsound;
    int32_t fade = 1000;
    int64_t bgcolor = 0xFFCCCCCC;
    uint32_t pos_ = 0;
    uint32_t size_ = 0;
};

class TMChapters : public TMBasicObjects {
    PW_PERSISTENT_CLASS(TMChapters)

public:
    explicit TMChapters(TMPersistent* owner = nullptr);

    using TMBasicObjects::Add;
    TMChapter* Add() { return static_cast<TMChapter*>(AddNew()); }
    TMChapter* GetItem(int index) const { return static_cast<TMChapter*>(TMBasicObjects::GetItem(index)); }
};

class TMBook : public TMBasicObject {
    PW_PERSISTENT_CLASS(TMBook)

public:
    explicit TMBook(TMPersistent* owner = nullptr);
    static const TPropertyList& ClassProps();

    // The book XML (root "book", UTF-8 with declaration, indented). The
    // file and SaveToStream write the project form, SaveToPlayerStream the
    // player form; the streams are written at their current position.
    void SaveToFile(const QString& path) const;
    void SaveToStream(QIODevice& stream) const;
    void SaveToPlayerStream(QIODevice& stream) const;
    QByteArray SaveToBytes(TBookSaveMode mode) const;

    // Reads a book XML into this book without resetting it first: what
    // the file does not name keeps its value; the chapters are rebuilt.
    void LoadFromFile(const QString& path);
    void LoadFromStream(QIODevice& stream);
    void LoadFromBytes(const QByteArray& data);

    QString uid;
    QString asulextension = QStringLiteral("swf");
    int64_t bgcolor = 0xCCCCCC;
    double foldfx = 0.5;
    QString plugins;
    QString guipath = QStringLiteral("res/other/");
    QString gaaccount;
    QString lang;
    bool handcursor = true;
    bool ltr = true;
    double pagethickness = 0.3;
    bool pagepreview = false;
    bool pagesounds = true;
    int32_t pagewidth = 0;
    int32_t pageheight = 0;
    bool reflection = false;
    double reflectionalpha = 0.25;
    int32_t rotate = 0;
    int32_t startpage = 1;
    double slidedelay = 3.0;
    bool sliderepeat = false;
    bool slidestart = false;
    bool centercovers = true;
    bool cornerhint = false;
    QString pluginpath = QStringLiteral("plugins/");
    double dragspeed = 0.5;
    QString dragarea = QStringLiteral("top,middle,bottom");
    QString dragrange = QStringLiteral("auto");
    double zoominit = 0.5;
    double zoomminscale = 0.2;
    double zoommaxscale = 5.0;
    bool zoomliquidscaling = true;
    QString zoomsnap;
    bool zoomwheel = false;
    double spinecurvature = -0.5;
    int32_t maxloaded = 12;
    bool bggradient = false;
    // The player asks for it; it is never logged.
    QString password;
    bool simplepage = false;
    QString searchindex;
    bool searchclear = false;
    int32_t printmaxpages = 100;
    int32_t printthumbsperpage = 30;
    bool printselectcurrent = true;
    bool printstretch = true;
    int32_t keyfullscreen = 0;
    int32_t keyprevpage = 0;
    int32_t keynextpage = 0;
    int32_t keyfirstpage = 0;
    int32_t keylastpage = 0;
    int32_t keyzoomin = 0;
    int32_t keyzoomout = 0;
    bool fullscreenopened = false;
    QString langpath = QStringLiteral("res/languages/");
    QString download;
    std::unique_ptr<TMBackground> background;
    std::unique_ptr<TMChapters> Chapters;
    uint32_t pos_search_ = 0;
    uint32_t size_search_ = 0;
    uint32_t pos_download_ = 0;
    uint32_t size_download_ = 0;
    std::unique_ptr<TMLangPos> langpos;
};

// A new GUID text in braces, upper-case hexadecimal.
QString NewBookUID();

} // namespace pw
