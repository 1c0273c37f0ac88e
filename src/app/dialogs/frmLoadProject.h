#pragma once

class QString;
class QWidget;

namespace pw {

class TMBook;
class TPWProject;

// Opens a project file behind a progress window. 1 when it was opened and
// installed into project and book, 2 when cancelled or failed (they are then
// left as they were).
int ShowLoadProjectForm(const QString& path, TPWProject& project, TMBook& book, QWidget* parent = nullptr);

} // namespace pw
