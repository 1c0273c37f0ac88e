/*
 * Decides whether optional content shows. The constructor reads the default configuration /D of
 * /OCProperties once into sets of group dictionaries (ON, OFF, and the groups whose viewing usage
 * /AS applies for View), keyed by address, so later lookups compare resolved dictionaries by
 * identity. Visible sorts a marker into a single group or a membership dictionary. GroupOn answers
 * for a group from those sets. MembershipVisible combines groups by a policy, or hands a /VE
 * expression to the recursive Expression with a shared step budget.
 */
#include "pdf/document/PDFOptionalContent.h"

#include "pdf/document/PDFObjects.h"

#include <string>

namespace pw::pdf {

const TPDFDictionary* PDFOptionalContentProperties(const TPDFDictionary* catalog)
{
    // GetValue with resolve set follows the reference, so an indirect /OCProperties is found; a
    // missing catalog or a value that is no dictionary gives none.
    return catalog ? PDFCast<TPDFDictionary>(catalog->GetValue("OCProperties", true)) : nullptr;
}

namespace {

// Follows one reference only; a reference to a reference stays unresolved and then fails every
// cast below, and null stays null.
const TPDFObject* Resolved(const TPDFObject* object)
{
    if (auto* reference = PDFCast<TPDFIndRef>(object))
        return reference->Resolve();
    return object;
}

const TPDFDictionary* DictionaryOf(const TPDFObject* object)
{
    return PDFCast<TPDFDictionary>(Resolved(object));
}

std::string NameOf(const TPDFObject* object)
{
    // Anything that is not a name gives the empty string, which no comparison in this file looks
    // for.
    auto* name = PDFCast<TPDFName>(Resolved(object));
    return name ? name->GetValue() : std::string();
}

// Whether a name, or an array of names, holds the name.
bool Names(const TPDFObject* object, const std::string& wanted)
{
    object = Resolved(object);
    // Only the array's own items are checked, each resolved one hop; a nested array never matches.
    if (auto* array = PDFCast<TPDFArray>(object)) {
        for (int i = 0; i < array->Count(); ++i)
            if (NameOf(array->GetItem(i)) == wanted)
                return true;
        return false;
    }
    return NameOf(object) == wanted;
}

} // namespace

TPDFOptionalContent::TPDFOptionalContent(const TPDFDictionary* properties)
{
    // Without a /D dictionary FConfigured stays false, and GroupOn falls back to each group's own
    // /Usage /View /ViewState.
    const TPDFDictionary* config = properties ? DictionaryOf(properties->GetValue("D")) : nullptr;
    if (!config)
        return;
    FConfigured = true;
    // Unchanged is meaningful only for other configurations; here it is ON.
    FBaseOn = NameOf(config->GetValue("BaseState")) != "OFF";
    // A group in both lists ends up off, since GroupOn checks FOff before FOn.
    Collect(config->GetValue("ON"), FOn);
    Collect(config->GetValue("OFF"), FOff);
    // An /AS entry counts only when its /Event is View and its /Category is or includes View; its
    // /OCGs then let each group's viewing usage override the lists.
    if (auto* automatic = PDFCast<TPDFArray>(Resolved(config->GetValue("AS")))) {
        for (int i = 0; i < automatic->Count(); ++i) {
            const TPDFDictionary* entry = DictionaryOf(automatic->GetItem(i));
            if (entry && NameOf(entry->GetValue("Event")) == "View" && Names(entry->GetValue("Category"), "View"))
                Collect(entry->GetValue("OCGs"), FByUsage);
        }
    }
}

void TPDFOptionalContent::Collect(const TPDFObject* list, std::unordered_set<const TPDFDictionary*>& into) const
{
    // Accepts an array of groups or a single group; items that are no dictionary are skipped, and
    // duplicates collapse in the set.
    list = Resolved(list);
    if (auto* array = PDFCast<TPDFArray>(list)) {
        for (int i = 0; i < array->Count(); ++i)
            if (const TPDFDictionary* group = DictionaryOf(array->GetItem(i)))
                into.insert(group);
    } else if (auto* group = PDFCast<TPDFDictionary>(list)) {
        into.insert(group);
    }
}

bool TPDFOptionalContent::ViewStateOff(const TPDFDictionary& group)
{
    // Only an explicit /ViewState OFF turns the group off; a missing usage, view or state leaves
    // it on.
    const TPDFDictionary* usage = DictionaryOf(group.GetValue("Usage"));
    const TPDFDictionary* view = usage ? DictionaryOf(usage->GetValue("View")) : nullptr;
    return view && NameOf(view->GetValue("ViewState")) == "OFF";
}

bool TPDFOptionalContent::GroupOn(const TPDFDictionary& group) const
{
    if (!FConfigured)
        return !ViewStateOff(group);
    // For an /AS group a ViewState of ON or OFF decides first; any other value falls through to
    // /OFF, /ON and /BaseState in that order.
    if (FByUsage.count(&group)) {
        const TPDFDictionary* usage = DictionaryOf(group.GetValue("Usage"));
        const TPDFDictionary* view = usage ? DictionaryOf(usage->GetValue("View")) : nullptr;
        const std::string state = view ? NameOf(view->GetValue("ViewState")) : std::string();
        if (state == "ON" || state == "OFF")
            return state == "ON";
    }
    if (FOff.count(&group))
        return false;
    if (FOn.count(&group))
        return true;
    return FBaseOn;
}

bool TPDFOptionalContent::Visible(const TPDFObject* object) const
{
    // Anything that is no dictionary, such as null or a broken reference, shows.
    const TPDFDictionary* dictionary = DictionaryOf(object);
    if (!dictionary)
        return true;
    const std::string type = NameOf(dictionary->GetValue("Type"));
    // A dictionary typed OCMD, or not typed OCG but carrying /OCGs or /VE, is a membership
    // dictionary; one typed OCG always goes to GroupOn.
    if (type == "OCMD" || (type != "OCG" && (dictionary->GetValue("OCGs") || dictionary->GetValue("VE"))))
        return MembershipVisible(*dictionary);
    return GroupOn(*dictionary);
}

bool TPDFOptionalContent::Shows(const TPDFDictionary& object) const
{
    // No /OC entry means the object is not optional and shows.
    const TPDFObject* marker = object.GetValue("OC");
    return !marker || Visible(marker);
}

bool TPDFOptionalContent::MembershipVisible(const TPDFDictionary& membership) const
{
    // An expression, where there is one, decides instead of the groups and their policy.
    if (auto* expression = PDFCast<TPDFArray>(Resolved(membership.GetValue("VE")))) {
        // The budget lives here and is passed by reference, so every recursive call draws on the
        // one count.
        int steps = PDFVisibilityStepLimit;
        return Expression(expression, 0, steps);
    }

    // A set, so a group listed twice counts once toward the policy.
    std::unordered_set<const TPDFDictionary*> groups;
    Collect(membership.GetValue("OCGs"), groups);
    // No groups: the dictionary has no effect.
    if (groups.empty())
        return true;
    // Example: three groups with two on give AllOn false, AnyOff true, AllOff false, and the
    // default (AnyOn or any other /P) true.
    std::size_t on = 0;
    for (const TPDFDictionary* group : groups)
        on += GroupOn(*group) ? 1 : 0;
    const std::string policy = NameOf(membership.GetValue("P"));
    if (policy == "AllOn")
        return on == groups.size();
    if (policy == "AnyOff")
        return on < groups.size();
    if (policy == "AllOff")
        return on == 0;
    return on > 0;
}

bool TPDFOptionalContent::Expression(const TPDFObject* object, int depth, int& steps) const
{
    // Decrementing first means the call that crosses zero, and every call after it, counts as
    // shown.
    if (--steps < 0)
        return true;
    object = Resolved(object);
    if (auto* group = PDFCast<TPDFDictionary>(object))
        return GroupOn(*group);
    auto* array = PDFCast<TPDFArray>(object);
    // Arrays with fewer than two items and parts past the depth limit count as shown.
    if (!array || array->Count() < 2 || depth >= PDFVisibilityDepthLimit)
        return true;
    const std::string op = NameOf(array->GetItem(0));
    // Not uses only its first operand.
    if (op == "Not")
        return !Expression(array->GetItem(1), depth + 1, steps);
    // An unknown operator counts as shown.
    if (op != "And" && op != "Or")
        return true;
    // And stops at the first false operand, Or at the first true; for [/Or g1 g2] with g1 on, g2
    // is never evaluated.
    const bool all = op == "And";
    for (int i = 1; i < array->Count(); ++i)
        if (Expression(array->GetItem(i), depth + 1, steps) != all)
            return !all;
    return all;
}

} // namespace pw::pdf
