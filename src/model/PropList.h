#pragma once

// Published-property lists: each persistent class declares its properties
// once, in a table beside the class, and generic code walks that table to
// save, load, copy, create and free. The table is the only place that
// knows a class's property order.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include <QString>

namespace pugi {
class xml_node;
}

namespace pw {

class TMPersistent;
class TPropertyList;

enum class TPropKind { Integer, Unsigned, Int64, Double, Boolean, Text, WideText, Object };

// A scalar value in its kind's type: Integer int32_t, Unsigned uint32_t,
// Int64 int64_t, Double double, Boolean bool, Text and WideText QString.
using TPropValue = std::variant<int32_t, uint32_t, int64_t, double, bool, QString>;

// What a class reference is in the model: its name, its virtual
// constructor and its published-property list.
struct TMClassInfo {
    const char* Name;
    std::unique_ptr<TMPersistent> (*Create)(TMPersistent* owner);
    const TPropertyList& (*Props)();
};

struct TPropertyInfo {
    const char* Name = "";
    TPropKind Kind = TPropKind::Integer;
    // Scalars only.
    std::function<TPropValue(const TMPersistent&)> Get;
    std::function<void(TMPersistent&, const TPropValue&)> Set;
    // Objects only: the class that CreateObjectProps makes, the held
    // object (null before creation) and the store that takes ownership.
    const TMClassInfo* HeldClass = nullptr;
    std::function<TMPersistent*(const TMPersistent&)> Held;
    std::function<void(TMPersistent&, std::unique_ptr<TMPersistent>)> Store;

    bool IsObject() const { return Kind == TPropKind::Object; }
};

// Names are matched ignoring ASCII letter case.
bool SamePropName(std::string_view a, std::string_view b);

class TPropertyList {
public:
    const std::vector<TPropertyInfo>& Items() const { return FItems; }
    int Count() const { return static_cast<int>(FItems.size()); }
    const TPropertyInfo& operator[](int index) const { return FItems[static_cast<size_t>(index)]; }
    int IndexOf(std::string_view name) const;
    const TPropertyInfo* Find(std::string_view name) const;
    // Appends, or replaces in place when the name is already declared, so
    // a redeclared property keeps its inherited position.
    void Declare(TPropertyInfo info);

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    std::vector<TPropertyInfo> FItems;
};

// Root of everything that has a class reference and an owner: property
// bags and their lists. Not copyable by construction; copies are made
// with Clone or Assign, which follow the property list.
class TMPersistent {
public:
    explicit TMPersistent(TMPersistent* owner = nullptr) : Owner(owner) {}
    virtual ~TMPersistent() = default;
    TMPersistent(const TMPersistent&) = delete;
    TMPersistent& operator=(const TMPersistent&) = delete;

    virtual const TMClassInfo& ClassType() const = 0;
    // Reads this object, or this list's items, from an XML element.
    virtual void LoadFromNode(const pugi::xml_node& element) = 0;
    QString ClassName() const { return QString::fromLatin1(ClassType().Name); }
    const TPropertyList& Props() const { return ClassType().Props(); }

    // Copies every published property of this object's class from source
    // (held objects and lists deeply, each keeping its own instance).
    virtual void Assign(const TMPersistent& source);
    // A new object of this object's exact class, assigned from this one.
    std::unique_ptr<TMPersistent> Clone(TMPersistent* owner = nullptr) const;

    // The list holding this object, or the object whose property it is.
    TMPersistent* Owner = nullptr;
};

// Generic walkers over a property list.
void CreateObjectProps(TMPersistent& object);
void AssignProps(TMPersistent& dest, const TMPersistent& source);
// Copies one property by name; properties the source lacks, or declares
// with another kind, are left alone.
void AssignProp(const QString& name, TMPersistent& dest, const TMPersistent& source);
TMPersistent* HeldObject(const TMPersistent& object, const TPropertyInfo& prop);
// Sets properties from the element's child elements named like them: a
// held object or list loads the child, a scalar takes the child's text
// through convert. Children that name no property are ignored.
void LoadPropsFromChildren(TMPersistent& object, const pugi::xml_node& element,
                           TPropValue (*convert)(TPropKind kind, const QString& text));

// Typed builder of a class's table. C is the declaring class; setters are
// member functions taking the value (by value or const reference).
template <class C> class TPropBuilder {
public:
    TPropBuilder() = default;
    explicit TPropBuilder(const TPropertyList& inherited) : FList(inherited) {}

    template <class S = std::nullptr_t> TPropBuilder& Integer(const char* name, int32_t C::*field, S setter = nullptr)
    {
        return Scalar(TPropKind::Integer, name, field, setter);
    }
    template <class S = std::nullptr_t> TPropBuilder& Unsigned(const char* name, uint32_t C::*field, S setter = nullptr)
    {
        return Scalar(TPropKind::Unsigned, name, field, setter);
    }
    template <class S = std::nullptr_t> TPropBuilder& Int64(const char* name, int64_t C::*field, S setter = nullptr)
    {
        return Scalar(TPropKind::Int64, name, field, setter);
    }
    template <class S = std::nullptr_t> TPropBuilder& Double(const char* name, double C::*field, S setter = nullptr)
    {
        return Scalar(TPropKind::Double, name, field, setter);
    }
    template <class S = std::nullptr_t> TPropBuilder& Boolean(const char* name, bool C::*field, S setter = nullptr)
    {
        return Scalar(TPropKind::Boolean, name, field, setter);
    }
    template <class S = std::nullptr_t> TPropBuilder& Text(const char* name, QString C::*field, S setter = nullptr)
    {
        return Scalar(TPropKind::Text, name, field, setter);
    }
    template <class S = std::nullptr_t> TPropBuilder& WideText(const char* name, QString C::*field, S setter = nullptr)
    {
        return Scalar(TPropKind::WideText, name, field, setter);
    }

    // An owned object or list of exactly class H (H::StaticClass()).
    template <class H> TPropBuilder& Object(const char* name, std::unique_ptr<H> C::*field)
    {
        TPropertyInfo info;
        info.Name = name;
        info.Kind = TPropKind::Object;
        info.HeldClass = &H::StaticClass();
        info.Held = [field](const TMPersistent& o) -> TMPersistent* { return (static_cast<const C&>(o).*field).get(); };
        info.Store = [field](TMPersistent& o, std::unique_ptr<TMPersistent> p) {
            (static_cast<C&>(o).*field).reset(static_cast<H*>(p.release()));
        };
        FList.Declare(std::move(info));
        return *this;
    }

    TPropertyList Build() const { return FList; }

private:
    template <class T, class S> TPropBuilder& Scalar(TPropKind kind, const char* name, T C::*field, S setter)
    {
        TPropertyInfo info;
        info.Name = name;
        info.Kind = kind;
        info.Get = [field](const TMPersistent& o) -> TPropValue { return static_cast<const C&>(o).*field; };
        if constexpr (std::is_same_v<S, std::nullptr_t>) {
            info.Set = [field](TMPersistent& o, const TPropValue& v) { static_cast<C&>(o).*field = std::get<T>(v); };
        } else {
            info.Set = [setter](TMPersistent& o, const TPropValue& v) { (static_cast<C&>(o).*setter)(std::get<T>(v)); };
        }
        FList.Declare(std::move(info));
        return *this;
    }

    TPropertyList FList;
};

// Declares the class reference of a persistent class; put it first in the
// class body. The class needs a constructor taking (TMPersistent* owner)
// and a static ClassProps() (inherited from its base when it adds none).
#define PW_PERSISTENT_CLASS(Cls)                                                                                       \
public:                                                                                                                \
    static const ::pw::TMClassInfo& StaticClass();                                                                     \
    const ::pw::TMClassInfo& ClassType() const override                                                                \
    {                                                                                                                  \
        return StaticClass();                                                                                          \
    }

// Defines it, in the class's .cpp inside namespace pw.
#define PW_DEFINE_PERSISTENT_CLASS(Cls)                                                                                \
    const ::pw::TMClassInfo& Cls::StaticClass()                                                                        \
    {                                                                                                                  \
        static const ::pw::TMClassInfo info{#Cls,                                                                      \
                                            [](::pw::TMPersistent* owner) -> std::unique_ptr<::pw::TMPersistent> {     \
                                                return std::make_unique<Cls>(owner);                                   \
                                            },                                                                         \
                                            &Cls::ClassProps};                                                         \
        return info;                                                                                                   \
    }

} // namespace pw
