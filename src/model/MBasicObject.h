#pragma once

// Base of every book-model class and of every list of them, with the book
// XML rules: scalars as attributes in property order, held objects as
// child elements named after the property, lists wrapped in the project
// form and unwrapped in the player form.

#include <atomic>
#include <memory>
#include <vector>

#include <pugixml.hpp>

#include <QString>

#include "model/MOwnedList.h"
#include "model/PropList.h"

namespace pw {

enum TBookSaveMode : int { bsmProject = 0, bsmPlayer = 1 };

// The form a save uses when its caller names none. Savers take their form
// as a parameter, so a worker's save never depends on this being stable.
extern std::atomic<TBookSaveMode> BookSaveMode;

class TMBasicObjects;

class TMBasicObject : public TMPersistent {
    PW_PERSISTENT_CLASS(TMBasicObject)

public:
    explicit TMBasicObject(TMPersistent* owner = nullptr);
    static const TPropertyList& ClassProps();

    // Sets scalar properties from the attributes, then properties from the
    // child elements; what the element does not name keeps its value.
    void LoadFromNode(const pugi::xml_node& element) override;
    void LoadXMLAttr(const pugi::xml_node& element);
    void LoadXMLNodes(const pugi::xml_node& element);

    virtual void SaveToNode(pugi::xml_node element, TBookSaveMode mode = BookSaveMode) const;
    void SaveObjectProp(const TPropertyInfo& prop, pugi::xml_node element, TBookSaveMode mode = BookSaveMode) const;
    // True for the few property values that a save leaves out.
    static bool IsDefaultValue(const QString& propName, const QString& text);
    static void SaveXMLAttr(pugi::xml_node element, const QString& name, const QString& text);

    // This object's XML under a root of that name, on one line.
    QString GetXML(const QString& rootName, TBookSaveMode mode = BookSaveMode) const;
    // Position in the owning list, -1 when the owner is no list or lacks it.
    int GetIndex() const;

    // The class name less its first two letters, lower-cased, until a
    // setter of a subclass names it otherwise.
    const QString& ElementName() const;
    void SetElementName(const QString& name) { FElementName = name; }

    std::unique_ptr<TMBasicObject> CloneObject(TMPersistent* owner = nullptr) const;

protected:
    // The save walk: object properties as child elements, scalars as
    // attributes unless leftOut says otherwise.
    void SavePropsToNode(pugi::xml_node element, TBookSaveMode mode,
                         bool (*leftOut)(const QString& propName, const QString& text)) const;

private:
    // Not published and not copied: setters of subclasses keep it.
    mutable QString FElementName;
};

class TMBasicObjects : public TMOwnedList<TMBasicObject> {
    PW_PERSISTENT_CLASS(TMBasicObjects)

public:
    explicit TMBasicObjects(TMPersistent* owner = nullptr);
    static const TPropertyList& ClassProps();

    // Replaces the items with one item per child element.
    void LoadFromNode(const pugi::xml_node& element) override;
    void SaveToNode(pugi::xml_node element, TBookSaveMode mode = BookSaveMode) const;
};

// "TMChapter" gives "chapter": a name starting with "T" loses its first
// two characters; the rest is lower-cased.
QString ClassNameToElementName(const QString& className);
// The classes whose list items are named by their ElementName.
bool UsesOwnElementName(const QString& className);

} // namespace pw
