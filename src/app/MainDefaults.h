#pragma once

#include <QString>

#include <memory>

namespace pw {

class TMBook;
class TMChapter;
class TPWProject;

// Gives a fresh book its one chapter, which holds every page, and the
// player defaults the window starts with; returns that chapter.
TMChapter* InitBookDefaults(TMBook& book);

// A project with its own defaults, the "tunnel" preloader and the outline
// file of the work tree.
std::unique_ptr<TPWProject> CreateDefaultProject();

// Replaces the project by a default one with the theme file loaded into
// it, keeping the page size, the navigation keys and the outline file of
// the old one. A theme file that does not load leaves the project as it
// was and raises.
void ApplyFullTheme(std::unique_ptr<TPWProject>& project, const QString& themeFile);

// A feature theme changes one thing of the project ("landscape",
// "hardpage", "righttoleft" or "openbook" as its template name, any letter
// case); false, with nothing changed, for any other theme. Landscape marks
// every page but the first and the last as a spread page; refitting the
// page files is the page panel's work.
bool ApplyFeatureTheme(TPWProject& project, TMChapter* chapter, const QString& themeFile);

// A feature theme, or else the full theme.
void ApplyTheme(std::unique_ptr<TPWProject>& project, TMChapter* chapter, const QString& themeFile);

} // namespace pw
