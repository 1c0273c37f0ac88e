#pragma once

// The ExternalInterface request XML that the movie host exchanges with its
// movies: the merger writes a call into a movie, the parser reads a call
// coming out of one.

#include <pugixml.hpp>

#include <QString>
#include <QStringList>

namespace pw {

// Builds <invoke name="..." returntype="xml"><arguments>...</arguments></invoke>
// on one line, without declaration. Create, add the arguments in call order,
// take the Request.
class TFlashParamMerger {
public:
    // An empty name builds no request: Request then gives an empty text.
    explicit TFlashParamMerger(const QString& name);

    void AddNumber(const QString& text);
    void AddString(const QString& text);
    QString Request() const;
    bool IsValid() const { return !FInvoke.empty(); }

private:
    pugi::xml_document FDoc;
    pugi::xml_node FInvoke;
    pugi::xml_node FArguments;
};

// Reads the function name and the argument texts of a request. A request
// that does not parse gives an empty name and no arguments, never an error.
class TFlashParamParser {
public:
    explicit TFlashParamParser(const QString& request);

    QString FunctionName() const;
    const QStringList& Arguments() const { return FArguments; }

private:
    pugi::xml_document FDoc;
    pugi::xml_node FInvoke;
    pugi::xml_node FArgumentsNode;
    QStringList FArguments;
};

} // namespace pw
