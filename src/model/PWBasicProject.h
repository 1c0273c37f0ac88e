#pragma once

// Base of the project and skin settings. The settings share the book
// model's property tables, but have their own XML: every setting is a
// child element with text, nothing is left out, booleans are "True" or
// "False", and unsigned values are written as their signed 32 bits.

#include <memory>
#include <vector>

#include <pugixml.hpp>

#include <QString>

#include "model/MOwnedList.h"
#include "model/PropList.h"

namespace pw {

class TPWBasicProject : public TMPersistent {
    PW_PERSISTENT_CLASS(TPWBasicProject)

public:
    explicit TPWBasicProject(TMPersistent* owner = nullptr);
    static const TPropertyList& ClassProps();

    // One child element per published property, in property order.
    void SaveToNode(pugi::xml_node element) const;
    void SaveObjectProp(const TPropertyInfo& prop, pugi::xml_node element) const;

    // Attributes first, then child elements; what the element does not
    // name keeps its current value.
    void LoadFromNode(const pugi::xml_node& element) override;
    void LoadXMLAttr(const pugi::xml_node& element);
    void LoadXMLNodes(const pugi::xml_node& element);
};

// A list of settings objects that owns them. No settings class holds one
// today; the walker still handles it so that a new list setting needs no
// new persistence code.
class TPWBasicProjects : public TMOwnedList<TPWBasicProject> {
    PW_PERSISTENT_CLASS(TPWBasicProjects)

public:
    explicit TPWBasicProjects(TMPersistent* owner = nullptr);
    static const TPropertyList& ClassProps();

    // Replaces the items by one item of ItemClass per child element.
    void LoadFromNode(const pugi::xml_node& element) override { LoadItems(element); }
    // One child per item, named by the item's class name.
    void SaveToNode(pugi::xml_node element) const;
};

// The project XML's text of a scalar.
QString ProjectValueToText(const TPropValue& value);
// From an attribute: strict, raising ModelError for a text that does not
// convert. Doubles are read with "." or ",".
TPropValue ProjectAttrTextToValue(TPropKind kind, const QString& text);
// From a child element's text: numbers that do not convert give 0; a
// boolean that is neither "True" nor "False" (any case) raises.
TPropValue ProjectNodeTextToValue(TPropKind kind, const QString& text);

} // namespace pw
