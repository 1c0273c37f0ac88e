#include "app/dialogs/frmLoadProject.h"

namespace pw {

int ShowLoadProjectForm(const QString&, TPWProject&, TMBook&, QWidget*)
{
    return 2;
}

} // namespace pw
