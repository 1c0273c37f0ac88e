#pragma once

class QString;
class QWidget;

namespace pw {

class TMBook;
class TPWButtons;
class TPWProject;

// The design tab's setting dialogs (frmKeySetting, frmBtnMargins,
// frmDownloadSetting, frmViewBg, frmSaveAsTemplate), each shown modally on
// the live object it is given. The key, margin and background dialogs store
// into it only on OK; the download dialog writes into the book as the author
// types and puts the download texts back on Cancel. The result is 1 for OK
// and 2 for Cancel or the close button.
int ShowKeySettingForm(TPWButtons& buttons, QWidget* parent = nullptr);
int ShowBtnMarginsForm(TPWButtons& buttons, QWidget* parent = nullptr);
int ShowDownloadSettingForm(TMBook& book, QWidget* parent = nullptr);
int ShowViewBgForm(TPWProject& project, QWidget* parent = nullptr);
// Gives back the name field's text whatever the result.
int ShowSaveAsTemplateForm(QString& name, QWidget* parent = nullptr);

} // namespace pw
