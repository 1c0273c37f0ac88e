#pragma once

namespace pw {

class TMBook;
class TPWProject;

// Turns the project's settings into the book's player settings: reading
// direction, password, page size, slide show, keys, video skin colour,
// page turning and stiffness by the covers, and the background strings.
void ProjectToBook(const TPWProject& project, TMBook& book);

} // namespace pw
