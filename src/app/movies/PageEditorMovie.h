#pragma once

// The page designer that stands in for "PageEditor.swf": it keeps its own
// copy of the page from the designer calls, draws it, lets the author draw
// a frame, select, move, resize and rotate elements, and reports back with
// the callbacks the movie makes, queued to the host's thread.

#include "app/ShockwaveEx.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <cstdint>
#include <vector>

class QTransform;

namespace pw {

// One element as the designer holds it: the attributes it was given and
// the geometry it shows.
struct TDesignerElement {
    QString Kind; // the element's XML name: "img", "gif", "vid", "snd", "txt", "area" ...
    QMap<QString, QString> Attributes;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int Rotation = 0;
    double ScaleX = 1.0;
    double ScaleY = 1.0;
    // The size that scale 1 stands for.
    double BaseWidth = 0;
    double BaseHeight = 0;

    QString Attr(const QString& name) const { return Attributes.value(name); }
};

class TPageEditorMovie : public TFlashMovie {
public:
    void Attach(TShockwaveFlashEx* host) override;
    void Load(const QString& path) override;
    void Unload() override;
    QString CallFunction(const QString& request) override;
    void Paint(QPainter& painter, const QRect& area) override;
    void MouseInput(const QMouseEvent& event) override;
    void KeyInput(int key, Qt::KeyboardModifiers shift) override;

    // Index 0 is the page file; the ids of the others are their indexes.
    const std::vector<TDesignerElement>& Elements() const { return FElements; }
    int SelectedId() const { return FSelected; }
    int StageWidth() const { return FStageWidth; }
    int StageHeight() const { return FStageHeight; }
    // 0xAARRGGBB, as the page's bgcolor.
    std::int64_t PageColor() const { return FPageColor; }
    QString WorkFolder() const { return FWorkFolder; }
    QString LoadedMovie() const { return FMovie; }
    // The requests received, oldest first (the last few hundred).
    const QStringList& Requests() const { return FRequests; }
    // The page as the designer draws it, in a picture of that size.
    QImage Render(const QSize& size);

private:
    enum class TDrag { None, Frame, Move, Resize, Rotate };

    void LoadPage(const QString& pageXML, const QString& workFolder, int stageWidth, int pageHeight);
    bool ParseElement(const QString& xml, TDesignerElement& element) const;
    bool ValidId(int id) const { return id >= 0 && id < static_cast<int>(FElements.size()); }
    void Send(const QString& name, const QStringList& numbers);
    void SendChanged(int id);

    QPointF ToStage(const QPointF& controlPoint) const;
    double PixelsPerUnit() const;
    QSizeF ShownSize(const TDesignerElement& element) const;
    QTransform ElementTransform(const TDesignerElement& element) const;
    int HitTest(const QPointF& stagePoint) const;
    QPointF ResizeHandle(const TDesignerElement& element) const;
    QPointF RotateHandle(const TDesignerElement& element) const;

    void PaintStage(QPainter& painter);
    void PaintElement(QPainter& painter, const TDesignerElement& element, bool pageFile);
    void PaintPicture(QPainter& painter, const QRectF& box, const QString& file, const QString& placeholder);
    void PaintSelection(QPainter& painter, const TDesignerElement& element);
    QString Resolve(const QString& path) const;
    const QImage& Picture(const QString& path);

    QPointer<TShockwaveFlashEx> FHost;
    QString FMovie;
    QString FWorkFolder;
    int FStageWidth = 0;
    int FStageHeight = 0;
    std::int64_t FPageColor = 0xFFCCCCCC;
    std::vector<TDesignerElement> FElements;
    int FSelected = -1;
    QStringList FRequests;
    QHash<QString, QImage> FPictures;
    QRect FArea;

    bool FFrameArmed = false;
    TDrag FDrag = TDrag::None;
    QPointF FDragStart;
    QPointF FDragNow;
    TDesignerElement FDragOrigin;
};

} // namespace pw
