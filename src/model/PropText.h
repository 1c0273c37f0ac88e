#pragma once

// Text forms of property values in the book XML. Numbers are written and
// read with "." whatever the locale, so a file reads the same everywhere.

#include <QString>

#include "model/PropList.h"

namespace pw {

// General form with at most 15 significant digits: 0.5, 1, -0.5,
// 0.333333333333333, and the exponent form (1E-5, 1E20) only below 0.0001
// or beyond 15 integer digits.
QString FloatToXMLText(double value);

// Text of a scalar as written into an attribute: decimal numbers,
// "true"/"false", texts as they are.
QString PropValueToText(const TPropValue& value);

// Strict reading, as from an attribute: a number whose whole part is
// taken for the integer kinds, a double with ".", "true"/"false" in any
// letter case. Raises ModelError when the text does not convert or is out
// of the kind's range.
TPropValue AttrTextToValue(TPropKind kind, const QString& text);

// Lenient reading, as from a child element's text: numbers that do not
// convert give 0; a boolean that is neither word still raises.
TPropValue NodeTextToValue(TPropKind kind, const QString& text);

// Reads a double written with "." (leading and trailing blanks allowed).
bool TryTextToDouble(const QString& text, double& value);

} // namespace pw
