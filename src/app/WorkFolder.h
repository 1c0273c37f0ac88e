#pragma once

#include <QString>

namespace pw {

// The work folder "Temp" beside the program holds the open book's files
// while the window runs. It carries a marker file, so that only a folder
// this program made is ever deleted.

// The marker's name inside the work folder.
QString WorkFolderMarkerName();

// Deletes the work folder with everything in it, but only when it carries
// the marker; a symbolic link in its place is removed as a link and its
// target left alone. True when no work folder is left.
bool DeleteWorkFolder();

// Creates the work folder's tree where it is missing and marks a folder it
// made. A failure on "Temp" itself is logged; the rest fail quietly.
void CreateTempFolders();

// Copies the player movies, the HTML page, its scripts and the input
// picture into the work tree; a missing source is skipped.
void CopyResourceFolders();

// Copies the video skin into the work tree when it exists.
void CopyVideoSkin();

// Copies layout1's toolbar into the work tree; returns the stored name the
// project records as its layout file.
QString InstallDefaultLayout();

} // namespace pw
