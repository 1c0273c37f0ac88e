/*
 * Builds the player layout file from the project and the navigation button set's height, by
 * default from "toolbar.swf" in the toolbar folder. Errors are logged and reported, not passed to
 * the caller.
 */
#include "app/windows/Main.h"

#include "app/PlayerLayout.h"
#include "core/MorLog.h"
#include "core/uPathGetter.h"
#include "model/PWProject.h"
#include "platform/UnhandledError.h"

namespace pw {

void TMainForm::BuildPlayerLayout()
{
    BuildPlayerLayout(GetToolbarFolder(true) + QStringLiteral("toolbar.swf"));
}

void TMainForm::BuildPlayerLayout(const QString& layoutFile)
{
    try {
        // The height is read again on each build, so a changed button set takes effect.
        ReadButtonHeight();
        BuildPlayerLayoutFile(layoutFile, *FProject, FNavButtonHeight);
    } catch (const std::exception& error) {
        LogError(QStringLiteral("[Player layout]: ") + QString::fromUtf8(error.what()));
        ReportUnhandledException(std::current_exception());
    }
}

void TMainForm::ReadButtonHeight()
{
    FNavButtonHeight = ReadButtonSetHeight(FProject->navbtn->name);
}

void TMainForm::ConnectPlayerLayout()
{
}

} // namespace pw
