#pragma once

#include <QString>

namespace pugi {
class xml_node;
}

namespace pw {

// The folders last used for each kind of file and the update-check flag,
// kept between runs in "data.cfg" beside the program (XML root "Path").
// Main thread only.
class TConfig {
public:
    QString ImgPath;
    QString SWFPath;
    QString VidPath;
    QString PDFPath;
    QString SoundPath;
    QString ProjectPath;
    QString OutputPath;
    QString BgPath;
    QString LogoPath;
    QString OtherPath;
    bool CheckUpdate = false; // off until "data.cfg" turns it on

    // Stores a value under its element name; false for a name that is not
    // one of the eleven. Raises CoreError for a "CheckUpdate" text that is
    // no boolean.
    bool SetField(const QString& name, const QString& value);
};

// The process-wide settings, created on first use.
TConfig& Config();
// The settings object when there is one, else null.
TConfig* ConfigInstance();

// The settings file: program folder + "data.cfg".
QString ConfigFileName();

// Creates the settings when needed, writes the default file when it is
// missing and reads it. A damaged file is logged and replaced by the
// defaults, and a value that does not read is logged and takes its
// default, so a bad file never stops the start.
void LoadConfig();

// Writes a new "data.cfg" with the defaults; raises CoreError when it cannot
// be written.
void CreateConfigFile();

// Appends the ten default elements to the root, in their order, and makes
// the project and output folders below the documents folder with every
// missing level.
void WriteConfigDefaults(pugi::xml_node& root);

// Sets one element of "data.cfg" (letter case counts; a missing element is
// appended), saves at once and stores the value in its field. Writes the
// default file first when it is missing or damaged. Raises CoreError when
// the file cannot be written, for a key that is no element name, or for a
// "CheckUpdate" text that is no boolean.
void SetConfigValue(const QString& key, const QString& value);

// Frees the settings at shutdown; nothing is written.
void FreeConfig();

// "True"/"False" in any letter case, or a number (0 is false).
bool TryTextToBool(const QString& text, bool& value);

} // namespace pw
