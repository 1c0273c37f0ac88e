// makeresources PROGRAM_FOLDER: writes every binary file of the program
// folder. The text files (templates, layouts, INI files, themes) come from
// resources/ as they are; this program adds what cannot be read in a diff.

#include "Painter.h"
#include "SwfWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <cstdio>

using namespace pw::res;

namespace {

// Absolute program folder with a trailing slash, set by main before any file is made; every
// relative path is appended to it.
QString GRoot;
// Counts files that were not made or not written; main turns a nonzero count into exit code 1.
int GFailures = 0;

// Writes bytes to GRoot + rel. Empty bytes, which Encode returns when writing fails, are reported
// and counted instead of written. A file that already holds the same bytes is left alone, so a
// second run changes nothing on disk. Each failure is counted and the run goes on, so one bad file
// does not stop the others.
void Put(const QString& rel, const QByteArray& bytes)
{
    const QString path = GRoot + rel;
    if (bytes.isEmpty()) {
        std::fprintf(stderr, "makeresources: nothing made for %s\n", qPrintable(rel));
        ++GFailures;
        return;
    }
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return;
    // The read handle is closed before the same path is opened for writing.
    existing.close();
    // Missing parent folders are made first, e.g. res/navbtn/plain/ for the first button.
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    // A short write counts as a failure, just as a failed open does.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "makeresources: cannot write %s\n", qPrintable(path));
        ++GFailures;
    }
}

void Movie(const QString& rel, int width, int height)
{
    Put(rel, QByteArray::fromStdString(pw::swf::MinimalSwf(width, height)));
}

void Picture(const QString& rel, const QImage& picture)
{
    // The lower-cased suffix picks the format: "jpg" gets quality 90 and a white background, "bmp"
    // is flattened too, and "png" keeps transparency.
    Put(rel, Encode(picture, QFileInfo(rel).suffix().toLower().toLatin1().constData()));
}

// The commands of a button set's info.ini, each with its picture.
const QStringList kButtons = {"firstpage",  "lastpage",       "previous", "next",      "play",     "stop",  "thumbnail",
                              "fullscreen", "exitfullscreen", "music",    "mute",      "download", "print", "toc",
                              "zoomin",     "zoomout",        "share",    "bookmarks", "search"};

void PlayerFiles()
{
    Movie("res/files/framework.swf", 900, 600);
    Movie("res/files/book.swf", 900, 600);
    Movie("res/files/js/expressInstall.swf", 310, 140);
    // Makes an empty folder inside the program folder; nothing is written into it.
    QDir().mkpath(GRoot + "res/files/pagewright.app/Contents/Resources/files");

    Movie("res/other/mag.swf", 100, 100);
    Movie("res/other/videoskin.swf", 320, 40);
    Movie("res/other/PageEditor.swf", 464, 600);
    Movie("res/other/loading.swf", 100, 100);
    Movie("res/other/thumb.swf", 120, 160);
    Picture("res/other/input.png", Panel(160, 24, QColor(250, 250, 250), QColor(226, 229, 234), TMotif::Frame));
    Picture("res/other/custom.jpg", Panel(240, 180, QColor(120, 130, 145), QColor(70, 78, 90), TMotif::Book));
}

void Layouts()
{
    Picture("res/layout/layout1/thumb.jpg", Panel(220, 220, QColor(90, 98, 112), QColor(40, 44, 52), TMotif::Book));
    Picture("res/layout/layout2/thumb.jpg",
            Panel(220, 220, QColor(200, 205, 214), QColor(150, 156, 168), TMotif::Book));
}

void ButtonSets()
{
    struct Set {
        const char* folder;
        const char* prefix;
        int size;
        QColor face;
    };
    // Plain buttons are 30 pixels and named like next.png; rounded buttons are 36 pixels and named
    // like btn_next.png.
    for (const Set& set :
         {Set{"plain", "", 30, QColor(90, 98, 112)}, Set{"rounded", "btn_", 36, QColor(60, 122, 137)}}) {
        const QString folder = QString("res/navbtn/%1/").arg(set.folder);
        // Each of the 19 commands has its own glyph branch in DrawGlyph, so no button falls back
        // to the dot.
        for (const QString& command : kButtons)
            Picture(folder + set.prefix + command + ".png", ButtonPicture(command, set.size, set.face));
        // The preview strip holds six buttons side by side, 180 x 30 for plain and 216 x 36 for
        // rounded. The opaque grey fill, not Encode's white, shows around the rounded faces.
        QImage strip(6 * set.size, set.size, QImage::Format_ARGB32);
        strip.fill(QColor(236, 238, 242));
        {
            // The inner block ends the painter before the strip is encoded.
            QPainter p(&strip);
            int x = 0;
            for (const char* command : {"firstpage", "previous", "play", "next", "lastpage", "zoomin"}) {
                p.drawImage(x, 0, ButtonPicture(command, set.size, set.face));
                x += set.size;
            }
        }
        Picture(folder + "thumb.jpg", strip);
    }
    // A set may bring its own input picture.
    Picture("res/navbtn/rounded/input.png",
            Panel(160, 24, QColor(236, 246, 248), QColor(206, 226, 232), TMotif::Frame));
}

void NavigationBars()
{
    struct Bar {
        const char* folder;
        QColor colour;
    };
    for (const Bar& bar : {Bar{"dark", QColor(47, 52, 57)}, Bar{"light", QColor(201, 206, 214)}}) {
        const QString folder = QString("res/navbar/%1/").arg(bar.folder);
        // Both bars are 100 x 35; the bottom one is 10 percent darker.
        Picture(folder + "top.jpg", BarPicture(100, 35, bar.colour));
        Picture(folder + "bottom.jpg", BarPicture(100, 35, bar.colour.darker(110)));
        // Red is the list's transparent colour around the bar.
        QImage thumb(120, 24, QImage::Format_RGB32);
        thumb.fill(QColor(255, 0, 0));
        // The 112 x 16 bar at (4, 4) leaves a 4-pixel red border on every side: 4 + 112 + 4 = 120
        // and 4 + 16 + 4 = 24. The temporary painter ends with the statement, before the picture
        // is encoded.
        QPainter(&thumb).drawImage(4, 4, BarPicture(112, 16, bar.colour));
        Picture(folder + "thumb.bmp", thumb);
    }
}

void Galleries()
{
    struct Item {
        const char* rel; // without extension
        QColor top, bottom;
        TMotif motif;
    };
    // Preloaders: the picture names the movie beside it.
    for (const Item& i : {Item{"res/preloader/tunnel", QColor(60, 70, 90), QColor(20, 24, 32), TMotif::Circle},
                          Item{"res/preloader/dots", QColor(230, 232, 236), QColor(190, 194, 202), TMotif::Dots}}) {
        // Each rel gets its extension here, so a 120 x 120 picture and a 900 x 600 movie share one
        // name.
        Picture(QString(i.rel) + ".jpg", Panel(120, 120, i.top, i.bottom, i.motif));
        Movie(QString(i.rel) + ".swf", 900, 600);
    }
    // Themes by category, each picture beside its project file.
    for (const Item& i :
         {Item{"res/templates/theme/classic01", QColor(110, 84, 60), QColor(60, 44, 30), TMotif::Book},
          Item{"res/templates/theme/classic02", QColor(60, 84, 110), QColor(30, 44, 60), TMotif::Book},
          Item{"res/templates/theme/quiet01", QColor(200, 204, 210), QColor(150, 156, 166), TMotif::Book},
          Item{"res/templates/feature/landscape", QColor(90, 120, 90), QColor(50, 70, 50), TMotif::Frame},
          Item{"res/templates/feature/hardpage", QColor(120, 90, 90), QColor(70, 50, 50), TMotif::Frame},
          Item{"res/templates/feature/righttoleft", QColor(90, 90, 120), QColor(50, 50, 70), TMotif::Frame},
          Item{"res/templates/feature/openbook", QColor(120, 120, 90), QColor(70, 70, 50), TMotif::Frame}})
        Picture(QString(i.rel) + ".jpg", Panel(240, 180, i.top, i.bottom, i.motif));
    // Clip-art and effects: the gallery shows the picture and adds the movie.
    for (const Item& i :
         {Item{"res/elements/funny/star", QColor(250, 200, 80), QColor(230, 150, 40), TMotif::Star},
          Item{"res/elements/funny/smile", QColor(120, 200, 240), QColor(60, 140, 200), TMotif::Circle},
          Item{"res/elements/shapes/frame", QColor(180, 180, 180), QColor(120, 120, 120), TMotif::Frame},
          Item{"res/elements/shapes/stripes", QColor(160, 190, 160), QColor(100, 140, 100), TMotif::Stripes}}) {
        // A 60 x 60 picture sits beside a 100 x 100 movie; the effects below use 80 x 80 and 200 x
        // 200.
        Picture(QString(i.rel) + ".jpg", Panel(60, 60, i.top, i.bottom, i.motif));
        Movie(QString(i.rel) + ".swf", 100, 100);
    }
    for (const Item& i : {Item{"res/effect/sparkle", QColor(40, 40, 60), QColor(10, 10, 20), TMotif::Star},
                          Item{"res/effect/bubbles", QColor(40, 80, 120), QColor(10, 30, 60), TMotif::Dots}}) {
        Picture(QString(i.rel) + ".jpg", Panel(80, 80, i.top, i.bottom, i.motif));
        Movie(QString(i.rel) + ".swf", 200, 200);
    }
    Picture("res/thumbstyle/plain.jpg", Panel(120, 160, QColor(250, 250, 250), QColor(220, 222, 226), TMotif::Frame));
    Picture("res/thumbstyle/shadow.jpg", Panel(120, 160, QColor(210, 212, 216), QColor(150, 152, 158), TMotif::Frame));

    // Backgrounds: static ones are the pictures themselves, dynamic ones a
    // preview picture beside the movie.
    Picture("res/background/Static/paper.jpg", Panel(800, 600, QColor(244, 240, 232), QColor(222, 216, 204)));
    // Like paper.jpg, this takes the default motif None: a plain 800 x 600 gradient.
    Picture("res/background/Static/slate.jpg", Panel(800, 600, QColor(84, 92, 104), QColor(44, 48, 56)));
    Picture("res/background/Static/lines.jpg",
            Panel(200, 200, QColor(236, 238, 242), QColor(226, 228, 232), TMotif::Stripes));
    Picture("res/background/Dynamic/waves.jpg",
            Panel(120, 90, QColor(70, 120, 160), QColor(20, 50, 90), TMotif::Stripes));
    Movie("res/background/Dynamic/waves.swf", 900, 600);
    Picture("res/background/Dynamic/drift.jpg",
            Panel(120, 90, QColor(140, 140, 150), QColor(80, 80, 90), TMotif::Dots));
    Movie("res/background/Dynamic/drift.swf", 900, 600);
}

void Skin()
{
    const QString common = "skin/en/common/";
    const QColor edge(64, 70, 80), face(96, 104, 118);
    struct Piece {
        const char* name;
        int width, height;
        QColor top, bottom;
    };
    // The eight pieces are BMP files, so Encode flattens each gradient onto white. The middle
    // pieces are one pixel thick: LeftM and RightM are 8 x 1, TopM is 1 x 32 and BottomM is 1 x 8.
    for (const Piece& piece :
         {Piece{"LeftT", 8, 32, face, edge}, Piece{"LeftM", 8, 1, edge, edge}, Piece{"LeftB", 8, 8, edge, edge},
          Piece{"TopM", 1, 32, face, edge}, Piece{"BottomM", 1, 8, edge, edge}, Piece{"RightT", 8, 32, face, edge},
          Piece{"RightM", 8, 1, edge, edge}, Piece{"RightB", 8, 8, edge, edge}})
        Picture(common + piece.name + ".bmp", Panel(piece.width, piece.height, piece.top, piece.bottom));
    struct State {
        const char* suffix;
        int lighter;
    };
    // Factor 100 leaves the colour as it is, 85 darkens it and 120 lightens it. Each common
    // button's top is 20 points lighter than its bottom, e.g. hot runs from lighter(140) to
    // lighter(120).
    for (const State& state : {State{"up", 100}, State{"down", 85}, State{"hot", 120}}) {
        // The close button reuses the filled square of the stop glyph.
        Picture(common + "btnClose_" + state.suffix + ".bmp",
                ButtonPicture("stop", 24, QColor(150, 70, 70).lighter(state.lighter)));
        Picture(common + "btnCommon_" + state.suffix + ".bmp",
                Panel(80, 26, face.lighter(state.lighter + 20), face.lighter(state.lighter)));
    }
    // The icon is made once and the same bytes go to both paths; Put is called directly because
    // they are already file bytes.
    const QByteArray icon = IconFile(Panel(32, 32, QColor(90, 110, 140), QColor(40, 50, 70), TMotif::Book));
    Put(common + "pgw.ico", icon);
    Put("skin/en/ico/pgw.ico", icon);

    // The margins dialog shows this button in each corner of its preview.
    Picture("skin/en/other/btnmargin.png", ButtonPicture("toc", 24, QColor(90, 98, 112)));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A wrong argument count exits with 2 before anything is written.
    if (argc != 2) {
        std::fprintf(stderr, "Usage: makeresources PROGRAM_FOLDER\n");
        return 2;
    }
    // A relative folder is made absolute from the current directory.
    GRoot = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + '/';
    // Every section runs even after failures, and the exit code is 1 if any file failed.
    PlayerFiles();
    Layouts();
    ButtonSets();
    NavigationBars();
    Galleries();
    Skin();
    return GFailures == 0 ? 0 : 1;
}
