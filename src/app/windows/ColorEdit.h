#pragma once

#include <QToolButton>

#include <cstdint>
#include <functional>

namespace pw {

// A colour swatch that opens the colour chooser when pressed. It holds the
// platform colour (0x00BBGGRR), as the settings panels exchange it.
class TColorEdit : public QToolButton {
public:
    explicit TColorEdit(const QString& name, QWidget* parent = nullptr);

    std::uint32_t Color() const { return FColor; }
    // Runs OnChange when the colour differs.
    void SetColor(std::uint32_t color);

    std::function<void()> OnChange;

private:
    void Choose();
    void ShowSwatch();

    std::uint32_t FColor = 0;
};

} // namespace pw
