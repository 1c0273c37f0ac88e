#pragma once

#include "core/FileUtils.h"
#include "core/MorLog.h"
#include "core/UserEnvironment.h"
#include "core/uConfig.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

namespace pw::test {

// A copy of the assembled program folder's shipped files in a temporary
// folder that stands in as the program folder, with its own log and a home
// folder of its own for the settings' default folders.
class ProgramCopy {
public:
    ProgramCopy()
    {
        for (const char* folder : {"res/", "skin/"})
            CopyFolderTree(QStringLiteral(PW_PROGRAM_DIR) + QLatin1String(folder), FFolder.file(QLatin1String(folder)));
        SetProgramFolder(FFolder.path());
        MorLogInitialization();
    }
    ~ProgramCopy()
    {
        FreeConfig();
        MorLogFinalization();
        SetProgramFolder(QString());
    }
    ProgramCopy(const ProgramCopy&) = delete;
    ProgramCopy& operator=(const ProgramCopy&) = delete;

    QString path() const { return FFolder.path(); }
    QString file(const QString& name) const { return FFolder.file(name); }

private:
    UserEnvironment FUser;
    TempFolder FFolder;
};

} // namespace pw::test
