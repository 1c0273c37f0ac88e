#pragma once

// Everything that lies on a page: the page's own picture or movie and the
// pictures, clips, GIFs, videos, sounds, texts and areas placed on it.

#include <cstdint>

#include "model/MBasicObject.h"

namespace pw {

class TMBasicPageElement : public TMBasicObject {
    PW_PERSISTENT_CLASS(TMBasicPageElement)

public:
    explicit TMBasicPageElement(TMPersistent* owner = nullptr) : TMBasicObject(owner) {}
};

class TBasicVisualPageElement : public TMBasicPageElement {
    PW_PERSISTENT_CLASS(TBasicVisualPageElement)

public:
    explicit TBasicVisualPageElement(TMPersistent* owner = nullptr) : TMBasicPageElement(owner) {}
    static const TPropertyList& ClassProps();

    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t orgwd = 0;
    int32_t orght = 0;
    int32_t rotation = 0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    bool mouseenabled = true;
};

class TBasicVisualPageFileElement : public TBasicVisualPageElement {
    PW_PERSISTENT_CLASS(TBasicVisualPageFileElement)

public:
    explicit TBasicVisualPageFileElement(TMPersistent* owner = nullptr) : TBasicVisualPageElement(owner) {}
    static const TPropertyList& ClassProps();

    const QString& Src() const { return FSrc; }
    // Also names the element "gif" for a GIF file and "img" for any other.
    void SetSrc(const QString& value);

    QString thumb;
    uint32_t pos_ = 0;
    uint32_t size_ = 0;
    uint32_t pos_thumb_ = 0;
    uint32_t size_thumb_ = 0;

private:
    QString FSrc;
};

// A picture or SWF clip, the picture of an online video, or a page's own
// page file.
class TMImg : public TBasicVisualPageFileElement {
    PW_PERSISTENT_CLASS(TMImg)

public:
    explicit TMImg(TMPersistent* owner = nullptr) : TBasicVisualPageFileElement(owner) {}
    static const TPropertyList& ClassProps();

    bool keepar = false;
    bool yt = false;
    bool aa = false;
    bool rasterize = false;
    bool sameappdomain = false;
    bool samesecdomain = false;
    QString url;
    QString target = QStringLiteral("_blank");
    QString linktype = QStringLiteral("none");
    int32_t page = 1;
    QString email;
};

class TMGif : public TBasicVisualPageFileElement {
    PW_PERSISTENT_CLASS(TMGif)

public:
    explicit TMGif(TMPersistent* owner = nullptr) : TBasicVisualPageFileElement(owner) {}
    static const TPropertyList& ClassProps();

    bool cache = true;
};

class TMSnd : public TBasicVisualPageFileElement {
    PW_PERSISTENT_CLASS(TMSnd)

public:
    explicit TMSnd(TMPersistent* owner = nullptr) : TBasicVisualPageFileElement(owner) {}
    static const TPropertyList& ClassProps();

    int32_t delay = 0;
    int32_t fade = 2000;
    bool loop = true;
    bool onlywhenactive = true;
    bool restart = false;
};

class TMVid : public TBasicVisualPageFileElement {
    PW_PERSISTENT_CLASS(TMVid)

public:
    explicit TMVid(TMPersistent* owner = nullptr) : TBasicVisualPageFileElement(owner) {}
    static const TPropertyList& ClassProps();

    bool autoplay = true;
    int32_t delay = 0;
    int32_t fade = 2000;
    QString gui = QStringLiteral("res/other/videoskin.swf");
    int64_t guicolor = 0xCC333333; // 0xAARRGGBB
    bool loop = true;
    bool nopause = false;
    bool onlywhenactive = false;
    QString preview;
    bool restart = false;
    uint32_t pos_pre_ = 0;
    uint32_t size_pre_ = 0;
};

// A text, optionally a link. It shares the base class's rotation, so a
// change made through the base reaches what the text element saves.
class TMTxt : public TBasicVisualPageElement {
    PW_PERSISTENT_CLASS(TMTxt)

public:
    explicit TMTxt(TMPersistent* owner = nullptr) : TBasicVisualPageElement(owner) {}
    static const TPropertyList& ClassProps();

    QString align = QStringLiteral("left");
    uint32_t color = 0;
    QString content;
    bool rasterize = true;
    bool selectable = false;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int32_t size = 12;
    QString font = QStringLiteral("Tahoma");
    QString url;
    QString target = QStringLiteral("_blank");
    QString linktype = QStringLiteral("none");
    int32_t page = 1;
    QString email;
};

// A clickable coloured area.
class TMArea : public TBasicVisualPageElement {
    PW_PERSISTENT_CLASS(TMArea)

public:
    explicit TMArea(TMPersistent* owner = nullptr) : TBasicVisualPageElement(owner) {}
    static const TPropertyList& ClassProps();

    QString url;
    QString target = QStringLiteral("_blank");
    QString linktype; // empty, unlike the other link elements
    int32_t page = 1;
    QString email;
    uint32_t bgcolor = 0xFFFFFF;
    double alpha = 0.2;
    double orgWidth = 0;
    double orgHeight = 0;
};

// A page's elements; item 0 is the page's own page file, so the elements
// the author adds have ids from 1.
class TBasicVisualPageElements : public TMBasicObjects {
    PW_PERSISTENT_CLASS(TBasicVisualPageElements)

public:
    explicit TBasicVisualPageElements(TMPersistent* owner = nullptr);

    using TMBasicObjects::Add;
    // Typed: a new element of that class owned by this list, appended.
    template <class E> E* AddNewOf()
    {
        auto item = std::make_unique<E>(this);
        E* raw = item.get();
        Add(std::move(item));
        return raw;
    }
    TBasicVisualPageElement* GetItem(int index) const
    {
        return static_cast<TBasicVisualPageElement*>(TMBasicObjects::GetItem(index));
    }

protected:
    // Chooses each item's class by its element's name.
    const TMClassInfo& ItemClassFor(const pugi::xml_node& element) const override;
};

// The path with every "/" replaced by "\".
QString SrcToBackslashPath(const QString& path);
// The extension of a backslash path, dot included ("" when it has none).
QString ExtractFileExt(const QString& path);

} // namespace pw
