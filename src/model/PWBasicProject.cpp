/*
 * Converts settings objects to and from their project XML, layering its own value conversions over
 * the book model's shared ones. Saving walks the property table and writes one child element per
 * property, recursing into held settings objects and lists. Loading runs the same table twice:
 * first over the element's attributes with a strict reading, then over its child elements with a
 * lenient one.
 */
#include "model/PWBasicProject.h"

#include "model/ModelError.h"
#include "model/PropText.h"
#include "model/XMLDoc.h"

namespace pw {

PW_DEFINE_PERSISTENT_CLASS(TPWBasicProject)
PW_DEFINE_PERSISTENT_CLASS(TPWBasicProjects)

namespace {

// Doubles are written with "." everywhere, but project and theme files
// written with a comma locale's separator must read the same, so both are read.
bool TryProjectTextToDouble(const QString& text, double& value)
{
    QString t = text;
    // Every comma becomes a dot, so "1,5" reads as 1.5.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return TryTextToDouble(t, value);
}

} // namespace

QString ProjectValueToText(const TPropValue& value)
{
    if (const bool* b = std::get_if<bool>(&value))
        return *b ? QStringLiteral("True") : QStringLiteral("False");
    // The bits are kept and read as signed, so 4294967295 is written as "-1".
    if (const uint32_t* u = std::get_if<uint32_t>(&value))
        return QString::number(static_cast<int32_t>(*u));
    return PropValueToText(value);
}

TPropValue ProjectAttrTextToValue(TPropKind kind, const QString& text)
{
    switch (kind) {
    case TPropKind::Double: {
        double d = 0;
        if (!TryProjectTextToDouble(text, d))
            throw ModelError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
        return d;
    }
    case TPropKind::Unsigned:
        // The project writes unsigned values as signed 32 bits.
        if (text.trimmed().startsWith(QLatin1Char('-')))
            return static_cast<uint32_t>(std::get<int32_t>(AttrTextToValue(TPropKind::Integer, text)));
        return AttrTextToValue(kind, text);
    default:
        return AttrTextToValue(kind, text);
    }
}

TPropValue ProjectNodeTextToValue(TPropKind kind, const QString& text)
{
    switch (kind) {
    case TPropKind::Double: {
        double d = 0;
        if (!TryProjectTextToDouble(text, d))
            d = 0;
        return d;
    }
    case TPropKind::Unsigned:
        // Every unsigned child text is read as signed 32 bits, the inverse of ProjectValueToText,
        // so "-1" loads as 4294967295.
        return static_cast<uint32_t>(std::get<int32_t>(NodeTextToValue(TPropKind::Integer, text)));
    default:
        return NodeTextToValue(kind, text);
    }
}

// ---------------------------------------------------------------- TPWBasicProject

TPWBasicProject::TPWBasicProject(TMPersistent* owner) : TMPersistent(owner)
{
}

const TPropertyList& TPWBasicProject::ClassProps()
{
    // Empty: derived tables are built on top of it, so this base adds no properties.
    static const TPropertyList list;
    return list;
}

void TPWBasicProject::SaveToNode(pugi::xml_node element) const
{
    for (const TPropertyInfo& prop : Props()) {
        if (prop.IsObject()) {
            SaveObjectProp(prop, element);
            continue;
        }
        pugi::xml_node child = element.append_child(prop.Name);
        const std::string text = ToXMLText(ProjectValueToText(prop.Get(*this)));
        // The child is appended even when its text is empty, so each scalar property still appears
        // in the file.
        if (!text.empty())
            child.text().set(text.c_str());
    }
}

void TPWBasicProject::SaveObjectProp(const TPropertyInfo& prop, pugi::xml_node element) const
{
    pugi::xml_node child = element.append_child(prop.Name);
    const TMPersistent* held = prop.Held(*this);
    // A null or unrecognised held object leaves the child element empty, since dynamic_cast of a
    // null pointer yields null.
    if (auto* object = dynamic_cast<const TPWBasicProject*>(held))
        object->SaveToNode(child);
    else if (auto* list = dynamic_cast<const TPWBasicProjects*>(held))
        list->SaveToNode(child);
}

void TPWBasicProject::LoadFromNode(const pugi::xml_node& element)
{
    LoadXMLAttr(element);
    // Children are applied after attributes, so when both name a setting, the child element's
    // value is the one applied last.
    LoadXMLNodes(element);
}

void TPWBasicProject::LoadXMLAttr(const pugi::xml_node& element)
{
    const TPropertyList& props = Props();
    for (const pugi::xml_attribute& attr : element.attributes()) {
        const TPropertyInfo* prop = props.Find(attr.name());
        // Unknown names and object-valued properties are skipped. A text that fails to convert
        // raises ModelError out of this loop, and the attributes read before it stay applied.
        if (prop && !prop->IsObject())
            prop->Set(*this, ProjectAttrTextToValue(prop->Kind, FromXMLText(attr.value())));
    }
}

void TPWBasicProject::LoadXMLNodes(const pugi::xml_node& element)
{
    LoadPropsFromChildren(*this, element, &ProjectNodeTextToValue);
}

// --------------------------------------------------------------- TPWBasicProjects

TPWBasicProjects::TPWBasicProjects(TMPersistent* owner) : TMOwnedList(owner)
{
}

const TPropertyList& TPWBasicProjects::ClassProps()
{
    static const TPropertyList list;
    return list;
}

void TPWBasicProjects::SaveToNode(pugi::xml_node element) const
{
    for (const auto& item : FItems)
        item->SaveToNode(element.append_child(item->ClassType().Name));
}

} // namespace pw
