#pragma once

// The ready-made backgrounds beside the program, static pictures and
// moving ones, one of which becomes the project's background.

#include "app/dialogs/SettingForm.h"

class QListWidget;
class QTabWidget;

namespace pw {

class TPWProject;

class TViewBgForm : public TSettingForm {
    Q_OBJECT
public:
    // Only OK stores into the project.
    explicit TViewBgForm(TPWProject& project, QWidget* parent = nullptr);

    QTabWidget* PcBackground = nullptr;
    QListWidget* LvStatic = nullptr;
    QListWidget* LvDynamic = nullptr;

    // The file the current tab's selection stands for: the picture itself
    // on "Static", the movie beside it on "Dynamic"; empty without one.
    QString SelectedFile() const;
    void BtnOKClick();

private:
    // Lists the ".jpg" files of the tab's folder "res/background/<tab>/".
    void FillGrid(QListWidget* grid, const QString& tab);
    void TabChanged();
    void UpdateOK();

    TPWProject& FProject;
    bool FDynamicFilled = false;
};

} // namespace pw
