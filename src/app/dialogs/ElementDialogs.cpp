#include "app/dialogs/ElementDialogs.h"

namespace pw {

int ShowAddTextForm(TMTxt&, QWidget*)
{
    return 2;
}
int ShowAddLinkForm(TMTxt&, QWidget*)
{
    return 2;
}
int ShowAddImgForm(TMImg&, QWidget*)
{
    return 2;
}
int ShowAddSWFForm(TMImg&, QWidget*)
{
    return 2;
}
int ShowAddVideoForm(TMVid&, QWidget*)
{
    return 2;
}
int ShowAddSndForm(TMSnd&, QWidget*)
{
    return 2;
}
int ShowAddAreaForm(TMArea&, QWidget*)
{
    return 2;
}
int ShowAddYTBForm(TMImg&, QWidget*)
{
    return 2;
}

} // namespace pw
