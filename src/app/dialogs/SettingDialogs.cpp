/*
 * Each function here returns 2, the Cancel result, without using its arguments or showing a
 * window.
 */
#include "app/dialogs/SettingDialogs.h"

namespace pw {

int ShowKeySettingForm(TPWButtons&, QWidget*)
{
    return 2;
}
int ShowBtnMarginsForm(TPWButtons&, QWidget*)
{
    return 2;
}
int ShowDownloadSettingForm(TMBook&, QWidget*)
{
    return 2;
}
int ShowViewBgForm(TPWProject&, QWidget*)
{
    return 2;
}
int ShowSaveAsTemplateForm(QString&, QWidget*)
{
    return 2;
}

} // namespace pw
