#pragma once

// The book's background and its box, the language positions every book
// carries, and the skin boxes of the player's layout file.

#include <cstdint>
#include <memory>

#include "model/MBasicObject.h"

namespace pw {

// How the background fills the stage. Writes its own attributes: the
// values the player assumes anyway are left out.
class TMBox : public TMBasicObject {
    PW_PERSISTENT_CLASS(TMBox)

public:
    explicit TMBox(TMPersistent* owner = nullptr) : TMBasicObject(owner) {}
    static const TPropertyList& ClassProps();

    void SaveToNode(pugi::xml_node element, TBookSaveMode mode = BookSaveMode) const override;

    QString anchors = QStringLiteral("0, 0, pw, ph");
    int32_t width = 0;
    int32_t height = 0;
    // "image(path)", "gradient(type,second,first)" or "color(value)".
    QString background;
    bool backgroundrepeat = false;
    QString scale9grid;
    double alpha = 1.0;
    int32_t pos = 0;
};

class TMBackground : public TMBasicObject {
    PW_PERSISTENT_CLASS(TMBackground)

public:
    explicit TMBackground(TMPersistent* owner = nullptr);
    static const TPropertyList& ClassProps();

    std::unique_ptr<TMBox> box;
};

// One text and one project-file entry per player plug-in; the editor
// leaves them empty.
class TMLangPos : public TMBasicObject {
    PW_PERSISTENT_CLASS(TMLangPos)

public:
    explicit TMLangPos(TMPersistent* owner = nullptr) : TMBasicObject(owner) {}
    static const TPropertyList& ClassProps();

    QString bookmarkbox, download, magazine, password, print, searchbox, share, slideshow, thumbnails, toc, toolbar,
        zoom;
    uint32_t pos_bookmarkbox = 0, size_bookmarkbox = 0;
    uint32_t pos_download = 0, size_download = 0;
    uint32_t pos_magazine = 0, size_magazine = 0;
    uint32_t pos_password = 0, size_password = 0;
    uint32_t pos_print = 0, size_print = 0;
    uint32_t pos_searchbox = 0, size_searchbox = 0;
    uint32_t pos_share = 0, size_share = 0;
    uint32_t pos_slideshow = 0, size_slideshow = 0;
    uint32_t pos_thumbnails = 0, size_thumbnails = 0;
    uint32_t pos_toc = 0, size_toc = 0;
    uint32_t pos_toolbar = 0, size_toolbar = 0;
    uint32_t pos_zoom = 0, size_zoom = 0;
};

class TMBasicGUI : public TMBasicObject {
    PW_PERSISTENT_CLASS(TMBasicGUI)

public:
    explicit TMBasicGUI(TMPersistent* owner = nullptr) : TMBasicObject(owner) {}
    static const TPropertyList& ClassProps();

    int32_t width = 0;
    int32_t height = 0;
    // "image(path)" or "color(value)".
    QString background;
};

class TMGUIBox : public TMBasicGUI {
    PW_PERSISTENT_CLASS(TMGUIBox)

public:
    explicit TMGUIBox(TMPersistent* owner = nullptr) : TMBasicGUI(owner) {}
    static const TPropertyList& ClassProps();

    using TMBasicObject::GetXML;
    // The "box" element of the layout file, on one line.
    QString GetXML() const;
    // A tiled box writes its repeat flag and no grid; a stretched box its
    // grid and no flag.
    void SaveBoxToNode(pugi::xml_node element) const;

    QString anchors;
    QString scale9grid;
    bool backgroundrepeat = false;
};

// The skin box of the navigation bar.
class TMGUIBackground : public TMGUIBox {
    PW_PERSISTENT_CLASS(TMGUIBackground)

public:
    explicit TMGUIBackground(TMPersistent* owner = nullptr) : TMGUIBox(owner) {}
};

} // namespace pw
