#pragma once

// The part that the book-model lists and the settings lists share: an
// ordered list that owns its items, makes new ones through the item
// class's virtual constructor, copies deeply and checks every index it is
// given before it changes anything.

#include <memory>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include <QString>

#include "model/ModelError.h"
#include "model/PropList.h"

namespace pw {

template <class Item> class TMOwnedList : public TMPersistent {
public:
    explicit TMOwnedList(TMPersistent* owner = nullptr) : TMPersistent(owner) {}

    // The class of the items that loading and AddNew make.
    const TMClassInfo* ItemClass = &Item::StaticClass();

    int Count() const { return static_cast<int>(FItems.size()); }

    // Appends without changing the item's Owner; returns the new index.
    int Add(std::unique_ptr<Item> item)
    {
        FItems.push_back(std::move(item));
        return Count() - 1;
    }

    // A new item of ItemClass owned by this list, appended.
    Item* AddNew()
    {
        std::unique_ptr<Item> item = CreateItem(*ItemClass);
        Item* raw = item.get();
        Add(std::move(item));
        return raw;
    }

    Item* GetItem(int index) const
    {
        CheckIndex(index);
        return FItems[static_cast<size_t>(index)].get();
    }

    void Clear() { FItems.clear(); }

    void Insert(int index, std::unique_ptr<Item> item)
    {
        if (index < 0 || index > Count())
            throw ModelError(QStringLiteral("List index out of bounds (%1)").arg(index));
        FItems.insert(FItems.begin() + index, std::move(item));
    }

    int IndexOf(const Item* item) const
    {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].get() == item)
                return static_cast<int>(i);
        return -1;
    }

    // Frees the item and closes the gap.
    virtual void Delete(int index)
    {
        CheckIndex(index);
        FItems.erase(FItems.begin() + index);
    }

    virtual void Exchange(int index1, int index2)
    {
        CheckIndex(index1);
        CheckIndex(index2);
        std::swap(FItems[static_cast<size_t>(index1)], FItems[static_cast<size_t>(index2)]);
    }

    // The others close up behind the moved item.
    virtual void Move(int currentIndex, int newIndex)
    {
        CheckIndex(currentIndex);
        CheckIndex(newIndex);
        if (currentIndex == newIndex)
            return;
        std::unique_ptr<Item> item = std::move(FItems[static_cast<size_t>(currentIndex)]);
        FItems.erase(FItems.begin() + currentIndex);
        FItems.insert(FItems.begin() + newIndex, std::move(item));
    }

    // Deep copy: every item a new object of its source item's exact class.
    void Assign(const TMPersistent& source) override
    {
        if (&source == this)
            return;
        auto* from = dynamic_cast<const TMOwnedList*>(&source);
        if (!from)
            throw ModelError(QStringLiteral("Cannot assign a %1 to a %2").arg(source.ClassName(), ClassName()));
        Clear();
        for (const auto& item : from->FItems) {
            std::unique_ptr<Item> copy = CreateItem(item->ClassType());
            copy->Assign(*item);
            Add(std::move(copy));
        }
    }

protected:
    void CheckIndex(int index) const
    {
        if (index < 0 || index >= Count())
            throw ModelError(QStringLiteral("List index out of bounds (%1)").arg(index));
    }

    // Makes an item of that class owned by this list.
    std::unique_ptr<Item> CreateItem(const TMClassInfo& itemClass)
    {
        std::unique_ptr<TMPersistent> made = itemClass.Create(this);
        auto* item = dynamic_cast<Item*>(made.get());
        if (!item)
            throw ModelError(
                QStringLiteral("%1 cannot be an item of %2").arg(QLatin1String(itemClass.Name), ClassName()));
        made.release();
        return std::unique_ptr<Item>(item);
    }

    // The class that a child element loads as.
    virtual const TMClassInfo& ItemClassFor(const pugi::xml_node& /*element*/) const { return *ItemClass; }

    // Replaces the items with one item per child element.
    void LoadItems(const pugi::xml_node& element)
    {
        Clear();
        for (const pugi::xml_node& child : element.children()) {
            if (child.type() != pugi::node_element)
                continue;
            std::unique_ptr<Item> item = CreateItem(ItemClassFor(child));
            item->LoadFromNode(child);
            Add(std::move(item));
        }
    }

    std::vector<std::unique_ptr<Item>> FItems;
};

} // namespace pw
