#pragma once

#include "platform/PlatformError.h"

#include <QString>

namespace pw {

// A stored name that would leave its folder: absolute, with a drive, or
// climbing out with "..".
class UnsafeNameError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

// The folder of the running executable, absolute, with a trailing '/'.
// Everything "beside the program" lives here.
QString ProgramFolder();

// Start-up records the real folder; tests point it at a temporary one.
void SetProgramFolder(const QString& folder);

// Stored names keep backslashes ("res\pages\a.jpg") wherever they are
// written: in project files, book and project XML and the player's
// configuration. These two only swap the separators.
QString StoredNameToNative(const QString& storedName);
QString NativeToStoredName(const QString& nativeName);

// True when the stored name is relative, has no drive, no NUL and no ".."
// component, and is not empty.
bool IsSafeStoredName(const QString& storedName);

// The native path of a stored name inside baseFolder; raises
// UnsafeNameError for a name that IsSafeStoredName refuses. Call this
// whenever a stored name is about to touch the disk.
QString ResolveStoredName(const QString& baseFolder, const QString& storedName);

} // namespace pw
