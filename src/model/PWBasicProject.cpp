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
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return TryTextToDouble(t, value);
}

} // namespace

QString ProjectValueToText(const TPropValue& value)
{
    if (const bool* b = std::get_if<bool>(&value))
        return *b ? QStringLiteral("True") : QStringLiteral("False");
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
        if (!text.empty())
            child.text().set(text.c_str());
    }
}

void TPWBasicProject::SaveObjectProp(const TPropertyInfo& prop, pugi::xml_node element) const
{
    pugi::xml_node child = element.append_child(prop.Name);
    const TMPersistent* held = prop.Held(*this);
    if (auto* object = dynamic_cast<const TPWBasicProject*>(held))
        object->SaveToNode(child);
    else if (auto* list = dynamic_cast<const TPWBasicProjects*>(held))
        list->SaveToNode(child);
}

void TPWBasicProject::LoadFromNode(const pugi::xml_node& element)
{
    LoadXMLAttr(element);
    LoadXMLNodes(element);
}

void TPWBasicProject::LoadXMLAttr(const pugi::xml_node& element)
{
    const TPropertyList& props = Props();
    for (const pugi::xml_attribute& attr : element.attributes()) {
        const TPropertyInfo* prop = props.Find(attr.name());
        if (prop && !prop->IsObject())
            prop->Set(*this, ProjectAttrTextToValue(prop->Kind, FromXMLText(attr.value())));
    }
}

void TPWBasicProject::LoadXMLNodes(const pugi::xml_node& element)
{
    const TPropertyList& props = Props();
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() != pugi::node_element)
            continue;
        const TPropertyInfo* prop = props.Find(child.name());
        if (!prop)
            continue;
        if (prop->IsObject()) {
            TMPersistent* held = prop->Held(*this);
            if (auto* object = dynamic_cast<TPWBasicProject*>(held))
                object->LoadFromNode(child);
            else if (auto* list = dynamic_cast<TPWBasicProjects*>(held))
                list->LoadFromNode(child);
            continue;
        }
        prop->Set(*this, ProjectNodeTextToValue(prop->Kind, FromXMLText(child.text().get())));
    }
}

// --------------------------------------------------------------- TPWBasicProjects

TPWBasicProjects::TPWBasicProjects(TMPersistent* owner) : TMPersistent(owner)
{
}

const TPropertyList& TPWBasicProjects::ClassProps()
{
    static const TPropertyList list;
    return list;
}

TPWBasicProject* TPWBasicProjects::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        throw ModelError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FItems[static_cast<size_t>(index)].get();
}

int TPWBasicProjects::Add(std::unique_ptr<TPWBasicProject> item)
{
    FItems.push_back(std::move(item));
    return Count() - 1;
}

TPWBasicProject* TPWBasicProjects::AddNew()
{
    std::unique_ptr<TPWBasicProject> item = CreateItem(*ItemClass);
    TPWBasicProject* raw = item.get();
    Add(std::move(item));
    return raw;
}

std::unique_ptr<TPWBasicProject> TPWBasicProjects::CreateItem(const TMClassInfo& itemClass)
{
    std::unique_ptr<TMPersistent> made = itemClass.Create(this);
    auto* item = dynamic_cast<TPWBasicProject*>(made.get());
    if (!item)
        throw ModelError(QStringLiteral("%1 is no settings class").arg(QLatin1String(itemClass.Name)));
    made.release();
    return std::unique_ptr<TPWBasicProject>(item);
}

void TPWBasicProjects::Assign(const TMPersistent& source)
{
    if (&source == this)
        return;
    auto* from = dynamic_cast<const TPWBasicProjects*>(&source);
    if (!from)
        throw ModelError(QStringLiteral("Cannot assign a %1 to a %2").arg(source.ClassName(), ClassName()));
    Clear();
    for (const auto& item : from->FItems) {
        std::unique_ptr<TPWBasicProject> copy = CreateItem(item->ClassType());
        copy->Assign(*item);
        Add(std::move(copy));
    }
}

void TPWBasicProjects::LoadFromNode(const pugi::xml_node& element)
{
    Clear();
    for (const pugi::xml_node& child : element.children()) {
        if (child.type() != pugi::node_element)
            continue;
        std::unique_ptr<TPWBasicProject> item = CreateItem(*ItemClass);
        item->LoadFromNode(child);
        Add(std::move(item));
    }
}

void TPWBasicProjects::SaveToNode(pugi::xml_node element) const
{
    for (const auto& item : FItems)
        item->SaveToNode(element.append_child(item->ClassType().Name));
}

} // namespace pw
