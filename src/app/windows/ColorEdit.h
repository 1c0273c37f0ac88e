#pragma once

#include <QColor>
#include <QPushButton>

#include <functional>

namespace pw {

// A button that shows a colour and lets the author pick another.
class TColorEdit : public QPushButton {
public:
    explicit TColorEdit(QWidget* parent = nullptr);

    QColor Color() const { return FColor; }
    // Runs OnChange when the colour differs and notify is set.
    void SetColor(const QColor& color, bool notify = true);

    std::function<void()> OnChange;

private:
    void Pick();

    QColor FColor = Qt::white;
};

} // namespace pw
