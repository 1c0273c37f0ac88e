#pragma once

// The project and skin settings: the settings a project keeps besides its
// book, saved as the project XML (root "project"), which is also the
// format of theme files. Every published setting is a public field named
// as in the XML; the property tables in PWProject.cpp fix their order.

#include <cstdint>
#include <memory>

#include <QString>

#include "model/PWBasicProject.h"

class QIODevice;

namespace pw {

// The title text that the player shows.
class TPWText : public TPWBasicProject {
    PW_PERSISTENT_CLASS(TPWText)

public:
    explicit TPWText(TMPersistent* owner = nullptr);
    static const TPropertyList& ClassProps();

    QString value = QStringLiteral("Pagewright Studio");
    uint32_t color = 0xFFFFFF;
    int32_t size = 12;
    QString font = QStringLiteral("Tahoma");
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString url = QStringLiteral("http://www.pagewright.example/");
};

class TPWPagination : public TPWBasicProject {
    PW_PERSISTENT_CLASS(TPWPagination)

public:
    explicit TPWPagination(TMPersistent* owner = nullptr);
    static const TPropertyList& ClassProps();

    bool usepagination = true;
    uint32_t color = 0xFFFFFF;
    int32_t size = 12;
    QString font = QStringLiteral("Tahoma");
    bool bold = false;
    bool italic = false;
    bool underline = false;
};

class TPWNavBar : public TPWBasicProject {
    PW_PERSISTENT_CLASS(TPWNavBar)

public:
    explicit TPWNavBar(TMPersistent* owner = nullptr);
    static const TPropertyList& ClassProps();

    bool usetop = true;
    bool usebottom = true;
    // Bars are pictures; otherwise they are filled with color.
    bool usefile = true;
    uint32_t color = 0x333333;
    QString name;
    QString topfile;
    QString bottomfile;
    int32_t height = 45;
    QString scale9grid = QStringLiteral("15,1,85,34");
    bool backgroundrepeat = false;
    QString anchors_top = QStringLiteral("0,0,pw");
    QString anchors_bottom = QStringLiteral("0,ph-h,pw");
    int32_t left = 0;
    int32_t right = 0;
    // Where the bar pictures sit in the project file.
    int32_t pos_ = 0;
    uint32_t size_ = 0;
};

class TPWBasicBg : public TPWBasicProject {
    PW_PERSISTENT_CLASS(TPWBasicBg)

public:
    explicit TPWBasicBg(TMPersistent* owner = nullptr);
    static const TPropertyList& ClassProps();

    bool usefile = false;
    bool usegradient = false;
    // "radial", "linear-vertical" or "linear-horziontal" (the player's spelling).
    QString gradienttype = QStringLiteral("radial");
    uint32_t color = 0;
    uint32_t color2 = 0x999999;
    QString filename;
    QString filenamesrc;
    bool backgroundrepeat = false;
    QString scale9grid;
    QString filltype;
    int32_t width = 0;
    int32_t height = 0;
    double alpha = 1.0;
    QString anchors;
    int32_t pos_ = 0;
    uint32_t size_ = 0;
};

class TPWBackground : public TPWBasicBg {
    PW_PERSISTENT_CLASS(TPWBackground)

public:
    explicit TPWBackground(TMPersistent* owner = nullptr);
};

class TPWLogo : public TPWBasicProject {
    PW_PERSISTENT_CLASS(TPWLogo)

public:
    explicit TPWLogo(TMPersistent* owner = nullptr);
    static const TPropertyList& ClassProps();

    bool usefile = false;
    QString filename;
    // "logo_left_bottom", "logo_left_top", "logo_right_bottom" or "logo_right_top".
    QString position = QStringLiteral("logo_left_bottom");
    int32_t width = 0;
    int32_t height = 0;
    QString url;
    uint32_t pos_ = 0;
    uint32_t size_ = 0;
};

// A file that the project carries, with its place in the project file.
class TPWBasicFile : public TPWBasicProject {
    PW_PERSISTENT_CLASS(TPWBasicFile)

public:
    explicit TPWBasicFile(TMPersistent* owner = nullptr);
    static const TPropertyList& ClassProps();

    QString filename;
    uint32_t pos_ = 0;
    uint32_t size_ = 0;
};

// The table-of-contents file.
class TPWToc : public TPWBasicFile {
    PW_PERSISTENT_CLASS(TPWToc)

public:
    explicit TPWToc(TMPersistent* owner = nullptr);
};

// The preloader movie.
class TPWPreloader : public TPWBasicFile {
    PW_PERSISTENT_CLASS(TPWPreloader)

public:
    explicit TPWPreloader(TMPersistent* owner = nullptr);
};

// Toolbar buttons, their margins and the keyboard keys (Windows
// virtual-key codes, which the player expects).
class TPWButtons : public TPWBasicProject {
    PW_PERSISTENT_CLASS(TPWButtons)

public:
    explicit TPWButtons(TMPersistent* owner = nullptr);
    static const TPropertyList& ClassProps();

    QString name;
    int32_t margin_lt_x = 5;
    int32_t margin_lt_y = 8;
    int32_t margin_lb_x = 5;
    int32_t margin_lb_y = 8;
    int32_t margin_rt_x = 5;
    int32_t margin_rb_x = 5;
    bool firstpage = true;
    bool previous = true;
    bool play = true;
    bool thumbnail = true;
    bool fullscreen = true;
    bool music = true;
    bool print = true;
    bool toc = true;
    bool zoomin = true;
    bool share = true;
    bool download = false;
    bool bookmarks = true;
    bool email = true;
    bool search = false;
    bool searchbox = true;
    bool usekey = true;
    int32_t keyfullscreen = 122; // F11
    int32_t keyprevpage = 37;    // Left
    int32_t keynextpage = 39;    // Right
    int32_t keyfirstpage = 36;   // Home
    int32_t keylastpage = 35;    // End
    int32_t keyzoomin = 38;      // Up
    int32_t keyzoomout = 40;     // Down
    uint32_t pos_ = 0;
    uint32_t size_ = 0;
};

class TPWProject : public TPWBasicProject {
    PW_PERSISTENT_CLASS(TPWProject)

public:
    explicit TPWProject(TMPersistent* owner = nullptr);
    static const TPropertyList& ClassProps();

    // The project XML. Loading does not reset first: settings the XML does
    // not name keep their values, so a theme applies only what it holds.
    void SaveToFile(const QString& fileName);
    void SaveToStream(QIODevice& stream) const;
    void LoadFromFile(const QString& fileName);
    void LoadFromStream(QIODevice& stream);

    // The project file this project was opened from or saved to; empty
    // when it has never been saved.
    void SetProjectFile(const QString& fileName) { FProjectFile = fileName; }
    const QString& ProjectFile() const { return FProjectFile; }
    // The XML file last loaded or saved.
    const QString& XMLFileName() const { return FXMLFileName; }

    QString templatename;
    QString videoskin = QStringLiteral("01");
    // 0xAARRGGBB, copied into every video element.
    int64_t videoskincolor = 0xCC333333;
    int32_t pagewidth = 0;
    int32_t pageheight = 0;
    std::unique_ptr<TPWText> title;
    std::unique_ptr<TPWPagination> pagination;
    bool right2left = false;
    bool hardcover = false;
    bool hardpage = false;
    double pagethickness = 0.3;
    double spinecurvature = -0.5;
    QString gaaccount;
    bool landscape = false;
    bool canclose = true;
    bool centercovor = true;
    std::unique_ptr<TPWNavBar> navbar;
    std::unique_ptr<TPWButtons> navbtn;
    std::unique_ptr<TPWBackground> background;
    bool usepassword = false;
    // Kept in the project XML because the player reads it from there.
    QString password;
    QString dragarea = QStringLiteral("top,middle,bottom");
    QString dragrange = QStringLiteral("auto");
    double slidedelay = 3.0;
    bool sliderepeat = false;
    bool slidestart = false;
    bool handcursor = false;
    QString layoutfile;
    std::unique_ptr<TPWPreloader> preloader;
    std::unique_ptr<TPWLogo> logo;
    std::unique_ptr<TPWToc> toc;
    bool bgsound = true;
    bool pagesound = true;
    // Entries of the player movies and the input picture in the project file.
    uint32_t pos_bookinfo_ = 0;
    uint32_t size_bookinfo_ = 0;
    uint32_t pos_mag_ = 0;
    uint32_t size_mag_ = 0;
    uint32_t pos_toolbar_ = 0;
    uint32_t size_toolbar_ = 0;
    uint32_t pos_input_ = 0;
    uint32_t size_input_ = 0;
    uint32_t pos_vs_ = 0;
    uint32_t size_vs_ = 0;
    uint32_t pos_thumbswf_ = 0;
    uint32_t size_thumbswf_ = 0;
    bool fullscreenopened = false;
    QString tag_title = QStringLiteral("Pagewright");
    QString tag_keywords;
    QString tag_description;
    QString tag_generator;
    QString exetitle = QStringLiteral("Flash Player");

private:
    QString FXMLFileName;
    QString FProjectFile;
};

} // namespace pw
