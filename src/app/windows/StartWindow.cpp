/*
 * Builds the start window from its designer form, which it owns and reads the message label from.
 */
#include "app/windows/StartWindow.h"

#include "ui_StartWindow.h"

namespace pw {

TStartWindow::TStartWindow(QWidget* parent) : QMainWindow(parent), FUi(std::make_unique<Ui::StartWindow>())
{
    FUi->setupUi(this);
}

TStartWindow::~TStartWindow() = default;

QString TStartWindow::MessageText() const
{
    return FUi->lblMessage->text();
}

} // namespace pw
