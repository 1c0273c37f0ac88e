/*
 * Implements the generic walkers over published-property tables: name lookup, declaration,
 * cloning, creation of held objects and loading from XML child elements. Copying goes through
 * AssignProps, which pairs each destination property with the source's, by index or by name. It
 * hands each pair to AssignOne, which recurses through Assign for held objects. Loading and
 * copying only fill held objects that already exist, so CreateObjectProps has to run first.
 */
#include "model/PropList.h"

#include <pugixml.hpp>

namespace pw {

bool SamePropName(std::string_view a, std::string_view b)
{
    // Only ASCII A-Z are folded, so "Color" matches "COLOR", while any other byte, including UTF-8
    // letters, must be equal.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

int TPropertyList::IndexOf(std::string_view name) const
{
    // A linear scan that returns the first match, or -1 when there is none.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (SamePropName(FItems[i].Name, name))
            return static_cast<int>(i);
    return -1;
}

const TPropertyInfo* TPropertyList::Find(std::string_view name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &FItems[static_cast<size_t>(i)];
}

void TPropertyList::Declare(TPropertyInfo info)
{
    const int i = IndexOf(info.Name);
    if (i >= 0)
        FItems[static_cast<size_t>(i)] = std::move(info);
    else
        FItems.push_back(std::move(info));
}

void TMPersistent::Assign(const TMPersistent& source)
{
    AssignProps(*this, source);
}

std::unique_ptr<TMPersistent> TMPersistent::Clone(TMPersistent* owner) const
{
    // Create comes from the dynamic class, so a derived object clones as its own class, and the
    // virtual Assign then runs any override.
    std::unique_ptr<TMPersistent> copy = ClassType().Create(owner);
    copy->Assign(*this);
    return copy;
}

TMPersistent* HeldObject(const TMPersistent& object, const TPropertyInfo& prop)
{
    return prop.IsObject() && prop.Held ? prop.Held(object) : nullptr;
}

void CreateObjectProps(TMPersistent& object)
{
    // Only missing objects are made, each owned by this object; objects already present keep their
    // contents.
    for (const TPropertyInfo& prop : object.Props())
        if (prop.IsObject() && !prop.Held(object))
            prop.Store(object, prop.HeldClass->Create(&object));
}

void LoadPropsFromChildren(TMPersistent& object, const pugi::xml_node& element,
                           TPropValue (*convert)(TPropKind kind, const QString& text))
{
    const TPropertyList& props = object.Props();
    for (const pugi::xml_node& child : element.children()) {
        // Text, comment and other non-element nodes are skipped. When a name repeats, the later
        // child overrides the earlier one.
        if (child.type() != pugi::node_element)
            continue;
        const TPropertyInfo* prop = props.Find(child.name());
        if (!prop)
            continue;
        if (prop->IsObject()) {
            // A held object that was never created leaves its child unread.
            if (TMPersistent* held = prop->Held(object))
                held->LoadFromNode(child);
            continue;
        }
        // If convert throws, the properties read before this child stay set.
        prop->Set(object, convert(prop->Kind, QString::fromUtf8(child.text().get())));
    }
}

namespace {

void AssignOne(const TPropertyInfo& destProp, TMPersistent& dest, const TPropertyInfo& sourceProp,
               const TMPersistent& source)
{
    // Same names with different kinds are skipped, so std::get inside Set never meets the wrong
    // type.
    if (destProp.Kind != sourceProp.Kind)
        return;
    if (destProp.IsObject()) {
        TMPersistent* to = destProp.Held(dest);
        const TMPersistent* from = sourceProp.Held(source);
        // When either side lacks its object, nothing is copied. The destination keeps its own
        // instance rather than sharing the source's.
        if (to && from)
            to->Assign(*from);
        return;
    }
    destProp.Set(dest, sourceProp.Get(source));
}

} // namespace

void AssignProps(TMPersistent& dest, const TMPersistent& source)
{
    if (&dest == &source)
        return;
    const TPropertyList& destProps = dest.Props();
    const TPropertyList& sourceProps = source.Props();
    const bool sameList = &destProps == &sourceProps;
    for (int i = 0; i < destProps.Count(); ++i) {
        // A shared table means a shared layout, so pairs go by index. Otherwise each destination
        // name is looked up, and properties the source lacks are left as they are.
        const TPropertyInfo* from = sameList ? &sourceProps[i] : sourceProps.Find(destProps[i].Name);
        if (from)
            AssignOne(destProps[i], dest, *from, source);
    }
}

void AssignProp(const QString& name, TMPersistent& dest, const TMPersistent& source)
{
    const std::string key = name.toStdString();
    const TPropertyInfo* to = dest.Props().Find(key);
    const TPropertyInfo* from = source.Props().Find(key);
    if (to && from)
        AssignOne(*to, dest, *from, source);
}

} // namespace pw
