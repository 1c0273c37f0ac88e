#pragma once

#include <QMainWindow>

#include <memory>

namespace Ui {
class StartWindow;
}

namespace pw {

// Stands in for the main window until the authoring window is built, so
// that the program starts and shows what it has.
class TStartWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TStartWindow(QWidget* parent = nullptr);
    ~TStartWindow() override;

    QString MessageText() const;

private:
    std::unique_ptr<Ui::StartWindow> FUi;
};

} // namespace pw
