/*
 * Writes and reads the invoke XML with pugixml: the merger builds one "invoke" element with an
 * "arguments" child and appends a typed element per argument, and the parser loads a text and
 * collects the texts of the argument elements in document order.
 */
#include "model/FlashParams.h"

#include <sstream>

namespace pw {

TFlashParamMerger::TFlashParamMerger(const QString& name)
{
    if (name.isEmpty())
        return;
    // Only a non-empty name creates the nodes; otherwise FInvoke and FArguments stay empty handles
    // and adding arguments does nothing.
    FInvoke = FDoc.append_child("invoke");
    FInvoke.append_attribute("name").set_value(name.toStdString().c_str());
    FInvoke.append_attribute("returntype").set_value("xml");
    FArguments = FInvoke.append_child("arguments");
}

// An empty argument stays an empty element, as the XML writer of the
// movies' own hosts writes it.
static void AppendArgument(pugi::xml_node arguments, const char* kind, const QString& text)
{
    if (!arguments)
        return;
    pugi::xml_node arg = arguments.append_child(kind);
    if (!text.isEmpty())
        arg.text().set(text.toStdString().c_str());
}

void TFlashParamMerger::AddNumber(const QString& text)
{
    AppendArgument(FArguments, "number", text);
}

void TFlashParamMerger::AddString(const QString& text)
{
    AppendArgument(FArguments, "string", text);
}

QString TFlashParamMerger::Request() const
{
    if (!FInvoke)
        return {};
    std::ostringstream out;
    // Printing the node rather than the document leaves out the declaration; format_raw writes no
    // indentation or line breaks.
    FInvoke.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

TFlashParamParser::TFlashParamParser(const QString& request)
{
    if (request.trimmed().isEmpty())
        return;
    const std::string data = request.toStdString();
    // A document that does not load leaves nothing half-read behind.
    if (!FDoc.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_utf8)) {
        FDoc.reset();
        return;
    }
    FInvoke = FDoc.child("invoke");
    if (!FInvoke)
        return;
    FArgumentsNode = FInvoke.child("arguments");
    // Only element children count, so comments or stray text between arguments are skipped; an
    // element without text gives an empty string.
    for (pugi::xml_node arg = FArgumentsNode.first_child(); arg; arg = arg.next_sibling()) {
        if (arg.type() == pugi::node_element)
            FArguments.append(QString::fromUtf8(arg.child_value()));
    }
}

QString TFlashParamParser::FunctionName() const
{
    return FInvoke ? QString::fromUtf8(FInvoke.attribute("name").value()) : QString();
}

} // namespace pw
