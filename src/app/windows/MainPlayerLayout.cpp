#include "app/windows/Main.h"

namespace pw {

// Rewrites the player's toolbar layout file from the project settings.
void TMainForm::BuildPlayerLayout()
{
}

void TMainForm::ConnectPlayerLayout()
{
}

} // namespace pw
