#pragma once

class QString;
class QWidget;

namespace pw {

class TMBook;
class TPWButtons;
class TPWProject;

// The design tab's setting dialogs work on the live object they are given.
// The result is 1 for OK and 2 for Cancel or the close button.
int ShowKeySettingForm(TPWButtons& buttons, QWidget* parent = nullptr);
int ShowBtnMarginsForm(TPWButtons& buttons, QWidget* parent = nullptr);
int ShowDownloadSettingForm(TMBook& book, QWidget* parent = nullptr);
int ShowViewBgForm(TPWProject& project, QWidget* parent = nullptr);
// Gives back the name field's text whatever the result.
int ShowSaveAsTemplateForm(QString& name, QWidget* parent = nullptr);

} // namespace pw
