/*
 * Keeps the program's folder settings and update flag in one lazily created TConfig, mirrored to
 * an XML file whose root element is "Path". LoadConfig fills the object from the file, writing a
 * default file first when none exists and falling back to the built-in defaults when it cannot be
 * read. SetConfigValue rewrites one element of the file, saves it and only then updates the
 * object. SetField is the one place that maps element names to fields, so reading and writing
 * share it.
 */
#include "core/uConfig.h"

#include "core/CoreError.h"
#include "core/FileUtils.h"
#include "core/MorLog.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

#include <pugixml.hpp>

#include <memory>
#include <sstream>
#include <utility>
#include <vector>

namespace pw {

namespace {

// Owns the single TConfig; null until Config() first runs and again after FreeConfig.
std::unique_ptr<TConfig> instance;

const char* const rootName = "Path";

std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString FromUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

// The default file's elements in their order. "PDFPath" is not among them:
// it is added the first time it is set.
std::vector<std::pair<QString, QString>> DefaultValues()
{
    // The folder texts are appended to directly with no separator added, as in documents +
    // "morvane/Pagewright Project".
    const QString pictures = GetMyPicturesFolder();
    const QString documents = GetPersonalFolder();
    return {
        {QStringLiteral("ImgPath"), pictures},
        {QStringLiteral("SWFPath"), pictures},
        {QStringLiteral("VidPath"), pictures},
        {QStringLiteral("SoundPath"), GetMyMusicFolder()},
        {QStringLiteral("ProjectPath"), documents + QStringLiteral("morvane/Pagewright Project")},
        {QStringLiteral("OutputPath"), documents + QStringLiteral("morvane/Pagewright Output")},
        {QStringLiteral("BgPath"), ProgramFolder() + QStringLiteral("res/background/static")},
        {QStringLiteral("LogoPath"), pictures},
        {QStringLiteral("OtherPath"), pictures},
        {QStringLiteral("CheckUpdate"), QStringLiteral("True")},
    };
}

// Only the ten fields named by DefaultValues are set; PDFPath keeps what it holds.
void ApplyDefaults(TConfig& config)
{
    for (const auto& [name, value] : DefaultValues())
        config.SetField(name, value);
}

void SaveDocument(pugi::xml_document& document, const QString& fileName)
{
    // A loaded document has lost its declaration; every save states it again.
    if (document.first_child().type() == pugi::node_declaration)
        document.remove_child(document.first_child());
    pugi::xml_node declaration = document.prepend_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string text = out.str();
    // QSaveFile writes beside the target and replaces it only on commit, so a failed write leaves
    // the old file in place.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit())
        throw CoreError("Cannot write the settings file \"" + fileName.toStdString() +
                        "\": " + file.errorString().toStdString());
}

// Reads "data.cfg"; false (with why) when it cannot be read or is no
// settings file.
bool LoadDocument(pugi::xml_document& document, QString& why)
{
    QFile file(ConfigFileName());
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    const pugi::xml_parse_result parsed = document.load_buffer(bytes.constData(), size_t(bytes.size()));
    if (!parsed) {
        why = QString::fromUtf8(parsed.description()) + QStringLiteral(" at offset ") + QString::number(parsed.offset);
        return false;
    }
    // The root name is compared exactly, so "path" or "PATH" is rejected as no settings file.
    if (std::string_view(document.document_element().name()) != rootName) {
        why = QStringLiteral("the root element is not \"Path\"");
        return false;
    }
    return true;
}

void LogDamaged(const QString& why)
{
    LogError(QStringLiteral("[Config] The settings file ") + ConfigFileName() + QStringLiteral(" cannot be read (") +
             why + QStringLiteral("); the defaults are used."));
}

} // namespace

bool TryTextToBool(const QString& text, bool& value)
{
    // Words are tried first, then a number in the user's locale, then in the C locale: "FALSE" and
    // "0" give false, "2.5" gives true, and "yes" returns false without touching value.
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    bool ok = false;
    double number = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        number = QLocale::c().toDouble(trimmed, &ok);
    if (!ok)
        return false;
    value = number != 0.0;
    return true;
}

bool TConfig::SetField(const QString& name, const QString& value)
{
    // The member pointers and the names below are parallel arrays: index i of one must stay the
    // field of index i of the other.
    QString TConfig::*const textFields[] = {
        &TConfig::ImgPath,     &TConfig::SWFPath,    &TConfig::VidPath, &TConfig::PDFPath,  &TConfig::SoundPath,
        &TConfig::ProjectPath, &TConfig::OutputPath, &TConfig::BgPath,  &TConfig::LogoPath, &TConfig::OtherPath};
    static const char* const textNames[] = {"ImgPath",     "SWFPath",    "VidPath", "PDFPath",  "SoundPath",
                                            "ProjectPath", "OutputPath", "BgPath",  "LogoPath", "OtherPath"};
    for (size_t i = 0; i < std::size(textNames); ++i) {
        if (name == QLatin1String(textNames[i])) {
            this->*textFields[i] = value;
            return true;
        }
    }
    if (name == QLatin1String("CheckUpdate")) {
        // The field is written only after the text has read as a boolean, so a bad text leaves
        // CheckUpdate as it was.
        bool flag = true;
        if (!TryTextToBool(value, flag))
            throw CoreError("\"" + value.toStdString() + "\" is not a valid boolean value");
        CheckUpdate = flag;
        return true;
    }
    // Unknown names are no error; LoadConfig skips them and SetConfigValue still keeps them in the
    // file.
    return false;
}

TConfig& Config()
{
    // Created on first call; ConfigInstance below never creates, so it returns null after
    // FreeConfig.
    if (!instance)
        instance = std::make_unique<TConfig>();
    return *instance;
}

TConfig* ConfigInstance()
{
    return instance.get();
}

QString ConfigFileName()
{
    return ProgramFolder() + QStringLiteral("data.cfg");
}

void WriteConfigDefaults(pugi::xml_node& root)
{
    const QString documents = GetPersonalFolder();
    if (!documents.isEmpty()) {
        // Every missing level, the documents folder too: many Linux homes
        // have none, and the first Publish needs its output folder.
        QDir().mkpath(documents + QStringLiteral("morvane/Pagewright Project"));
        QDir().mkpath(documents + QStringLiteral("morvane/Pagewright Output"));
    }
    for (const auto& [name, value] : DefaultValues())
        root.append_child(Utf8(name).c_str()).text().set(Utf8(value).c_str());
}

void CreateConfigFile()
{
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(rootName);
    WriteConfigDefaults(root);
    SaveDocument(document, ConfigFileName());
}

namespace {

// Writes the default file at start; a failure is logged, never raised.
bool CreateConfigFileLogged()
{
    try {
        CreateConfigFile();
        return true;
    } catch (const CoreError& error) {
        LogError(QStringLiteral("[Config] ") + QString::fromStdString(error.what()));
        return false;
    }
}

} // namespace

void LoadConfig()
{
    TConfig& config = Config();
    // A missing file is written first and then read like any other; only when that write fails are
    // the defaults applied straight to the object.
    if (!QFileInfo::exists(ConfigFileName()) && !CreateConfigFileLogged()) {
        ApplyDefaults(config);
        return;
    }
    pugi::xml_document document;
    QString why;
    // The damaged file is then overwritten with a default one; a failure to write it is only
    // logged.
    if (!LoadDocument(document, why)) {
        LogDamaged(why);
        ApplyDefaults(config);
        CreateConfigFileLogged();
        return;
    }
    // Fields whose element is absent keep the value they already hold, on a fresh object an empty
    // text or CheckUpdate false.
    for (pugi::xml_node child = document.document_element().first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        const QString name = FromUtf8(child.name());
        const QString value = FromUtf8(child.child_value());
        try {
            config.SetField(name, value);
        } catch (const CoreError& error) {
            LogError(QStringLiteral("[Config] ") + name + QStringLiteral(": ") + QString::fromStdString(error.what()) +
                     QStringLiteral("; the default is used."));
            // Only "CheckUpdate" can raise here, so this resets it to true, the value the default
            // file writes.
            config.SetField(name, QStringLiteral("True"));
        }
    }
}

void SetConfigValue(const QString& key, const QString& value)
{
    // The key becomes an XML element name, so it is checked before the file is touched; "1st" and
    // "a b" are rejected.
    static const QRegularExpression elementName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.-]*$"));
    if (!elementName.match(key).hasMatch())
        throw CoreError("\"" + key.toStdString() + "\" cannot name a setting");
    bool flag = true;
    // The boolean is checked up front too, so a bad "CheckUpdate" text raises before anything is
    // written and the later SetField cannot raise.
    if (key == QLatin1String("CheckUpdate") && !TryTextToBool(value, flag))
        throw CoreError("\"" + value.toStdString() + "\" is not a valid boolean value");

    TConfig& config = Config();
    if (!QFileInfo::exists(ConfigFileName()))
        CreateConfigFile();
    pugi::xml_document document;
    QString why;
    // After one rewrite with the defaults, a second failed read raises CoreError.
    if (!LoadDocument(document, why)) {
        LogDamaged(why);
        CreateConfigFile();
        if (!LoadDocument(document, why))
            throw CoreError("Cannot read the settings file \"" + ConfigFileName().toStdString() + "\"");
    }
    pugi::xml_node root = document.document_element();
    const std::string keyText = Utf8(key);
    // root.child finds the first element of that exact name; any later element of the same name is
    // left as it is.
    pugi::xml_node element = root.child(keyText.c_str());
    if (!element)
        element = root.append_child(keyText.c_str());
    element.text().set(Utf8(value).c_str());
    // The file is saved before the field is set, so a failed save raises with the object
    // unchanged.
    SaveDocument(document, ConfigFileName());
    config.SetField(key, value);
}

void FreeConfig()
{
    instance.reset();
}

} // namespace pw
