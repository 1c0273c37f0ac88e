/*
 * Base behaviour of the persistent model objects: loading attributes and child nodes through the
 * class's property list, saving them with a filter for default values, and naming elements after
 * classes. TMBasicObjects saves each owned item as a child element, and an object property holding
 * a list is written either inside its own element or straight into the parent, depending on the
 * save mode.
 */
#include "model/MBasicObject.h"

#include <exception>

#include "core/MorLog.h"
#include "model/ModelError.h"
#include "model/PropText.h"
#include "model/XMLDoc.h"

namespace pw {

// Process-wide default save mode, atomic so threads can read and set it; the default argument of
// SaveToNode reads it.
std::atomic<TBookSaveMode> BookSaveMode{bsmProject};

PW_DEFINE_PERSISTENT_CLASS(TMBasicObject)
PW_DEFINE_PERSISTENT_CLASS(TMBasicObjects)

QString ClassNameToElementName(const QString& className)
{
    // Example: "TMBox" loses its first two letters and becomes "box"; a name not starting with T
    // is only lowered.
    QString name = className;
    if (name.startsWith(QLatin1Char('T')))
        name.remove(0, 2);
    return name.toLower();
}

bool UsesOwnElementName(const QString& className)
{
    // Items of these three classes are named through ElementName when a list saves them; every
    // other item's name comes straight from ClassNameToElementName.
    return className == QLatin1String("TMPage") || className == QLatin1String("TMImg") ||
           className == QLatin1String("TMArea");
}

// ---------------------------------------------------------------- TMBasicObject

TMBasicObject::TMBasicObject(TMPersistent* owner) : TMPersistent(owner)
{
}

const TPropertyList& TMBasicObject::ClassProps()
{
    static const TPropertyList list;
    return list;
}

void TMBasicObject::LoadFromNode(const pugi::xml_node& element)
{
    // Attributes load before child nodes.
    LoadXMLAttr(element);
    LoadXMLNodes(element);
}

void TMBasicObject::LoadXMLAttr(const pugi::xml_node& element)
{
    const TPropertyList& props = Props();
    for (const pugi::xml_attribute& attr : element.attributes()) {
        // Attributes with no matching property, and object properties, are skipped without error.
        const TPropertyInfo* prop = props.Find(attr.name());
        if (!prop || prop->IsObject())
            continue;
        const QString text = FromXMLText(attr.value());
        try {
            prop->Set(*this, AttrTextToValue(prop->Kind, text));
        } catch (const std::exception& e) {
            const QString message = QString::fromUtf8(e.what());
            const QString name = FromXMLText(attr.name());
            // A secret stays out of the log even when its text is damaged.
            const bool secret = name.contains(QLatin1String("password"), Qt::CaseInsensitive);
            LogInfo(QStringLiteral("Error on LoadXMLAttr:") + message + QStringLiteral("  PropName:") + name +
                    QStringLiteral("  PropValue:") + (secret ? QStringLiteral("***") : text));
            // After logging, a failed conversion is rethrown as ModelError, so the element's
            // remaining attributes are not loaded.
            throw ModelError(message);
        }
    }
}

void TMBasicObject::LoadXMLNodes(const pugi::xml_node& element)
{
    LoadPropsFromChildren(*this, element, &NodeTextToValue);
}

bool TMBasicObject::IsDefaultValue(const QString& propName, const QString& text)
{
    // Names compare without letter case, texts mostly with it: "0.5" and "0.50" are the zoominit
    // default, and "True" counts only for turningenabled.
    auto is = [&propName](const char* name) { return propName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("password") || is("zoomsnap") || is("gaaccount") || is("gui"))
        return text.isEmpty();
    if (is("zoominit"))
        return text == QLatin1String("0.5") || text == QLatin1String("0.50");
    if (is("turningenabled"))
        return text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (is("startpage"))
        return text == QLatin1String("1");
    return false;
}

void TMBasicObject::SaveXMLAttr(pugi::xml_node element, const QString& name, const QString& text)
{
    const std::string key = ToXMLText(name);
    // An existing attribute is overwritten rather than added a second time.
    pugi::xml_attribute attr = element.attribute(key.c_str());
    if (!attr)
        attr = element.append_attribute(key.c_str());
    attr.set_value(ToXMLText(text).c_str());
}

void TMBasicObject::SaveToNode(pugi::xml_node element, TBookSaveMode mode) const
{
    SavePropsToNode(element, mode, &TMBasicObject::IsDefaultValue);
}

void TMBasicObject::SavePropsToNode(pugi::xml_node element, TBookSaveMode mode,
                                    bool (*leftOut)(const QString& propName, const QString& text)) const
{
    for (const TPropertyInfo& prop : Props()) {
        if (prop.IsObject()) {
            SaveObjectProp(prop, element, mode);
            continue;
        }
        try {
            const QString name = QString::fromLatin1(prop.Name);
            const QString text = PropValueToText(prop.Get(*this));
            // The filter sees the name and the text; true leaves the attribute out.
            if (!leftOut(name, text))
                SaveXMLAttr(element, name, text);
        } catch (const std::exception&) {
            // One value that cannot be written must not cost the rest.
        }
    }
}

void TMBasicObject::SaveObjectProp(const TPropertyInfo& prop, pugi::xml_node element, TBookSaveMode mode) const
{
    const TMPersistent* held = prop.Held(*this);
    if (auto* object = dynamic_cast<const TMBasicObject*>(held)) {
        object->SaveToNode(element.append_child(prop.Name), mode);
    } else if (auto* list = dynamic_cast<const TMBasicObjects*>(held)) {
        // In project mode a list gets its own element named after the property; in other modes its
        // items go straight into the parent element.
        if (mode == bsmProject)
            list->SaveToNode(element.append_child(prop.Name), mode);
        else
            list->SaveToNode(element, mode);
    }
}

QString TMBasicObject::GetXML(const QString& rootName, TBookSaveMode mode) const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(ToXMLText(rootName).c_str());
    SaveToNode(root, mode);
    return XMLNodeText(root);
}

int TMBasicObject::GetIndex() const
{
    auto* list = dynamic_cast<const TMBasicObjects*>(Owner);
    // -1 when the owner is not a TMBasicObjects list, including when there is no owner.
    return list ? list->IndexOf(this) : -1;
}

const QString& TMBasicObject::ElementName() const
{
    // Computed on the first call and kept; later calls return the stored name.
    if (FElementName.isEmpty())
        FElementName = ClassNameToElementName(ClassName());
    return FElementName;
}

std::unique_ptr<TMBasicObject> TMBasicObject::CloneObject(TMPersistent* owner) const
{
    // The released pointer is cast without checking, so Clone must return an object derived from
    // TMBasicObject.
    return std::unique_ptr<TMBasicObject>(static_cast<TMBasicObject*>(Clone(owner).release()));
}

// --------------------------------------------------------------- TMBasicObjects

TMBasicObjects::TMBasicObjects(TMPersistent* owner) : TMOwnedList(owner)
{
}

const TPropertyList& TMBasicObjects::ClassProps()
{
    static const TPropertyList list;
    return list;
}

void TMBasicObjects::LoadFromNode(const pugi::xml_node& element)
{
    LoadItems(element);
}

void TMBasicObjects::SaveToNode(pugi::xml_node element, TBookSaveMode mode) const
{
    for (const auto& item : FItems) {
        const QString className = item->ClassName();
        // Each item becomes one child element, in list order.
        const QString name = UsesOwnElementName(className) ? item->ElementName() : ClassNameToElementName(className);
        item->SaveToNode(element.append_child(ToXMLText(name).c_str()), mode);
    }
}

} // namespace pw
