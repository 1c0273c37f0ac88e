/*
 * Converts property values between their XML text and their typed form. AttrTextToValue is strict
 * and throws ModelError on unreadable or out-of-range text. NodeTextToValue turns bad numbers into
 * 0 but still sends booleans, text and objects down the strict path. Numbers and booleans are
 * trimmed before reading, and whole numbers accept decimal text by truncating it. PropValueToText
 * writes the reverse form.
 */
#include "model/PropText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "core/MediaUtils.h"
#include "model/ModelError.h"

namespace pw {

namespace {

std::string TrimmedLatin(const QString& text)
{
    return text.trimmed().toStdString();
}

bool ParseDouble(const std::string& s, double& value)
{
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // std::from_chars rejects a leading plus sign, so it is stepped over. The whole text must be
    // consumed, so "1.5x" fails.
    if (first != last && *first == '+')
        ++first;
    if (first == last)
        return false;
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    return ec == std::errc() && ptr == last;
}

// The whole part of a number, or false when the text is no number.
bool ParseWhole(const std::string& s, long double& whole)
{
    const char* first = s.data();
    const char* last = s.data() + s.size();
    if (first != last && *first == '+')
        ++first;
    int64_t exact = 0;
    // Plain integers are tried first so that values beyond double precision stay exact.
    auto [ptr, ec] = std::from_chars(first, last, exact);
    if (ec == std::errc() && ptr == last && first != last) {
        whole = static_cast<long double>(exact);
        return true;
    }
    // Out of range with every character consumed means an integer too long to hold. It becomes an
    // infinity so that the caller's range check reports it as out of range rather than invalid.
    if (ec == std::errc::result_out_of_range && ptr == last) {
        whole = (*first == '-') ? -std::numeric_limits<long double>::infinity()
                                : std::numeric_limits<long double>::infinity();
        return true;
    }
    // Everything else goes through the double parser and is truncated toward zero: "2.9" gives 2,
    // "-2.9" gives -2 and "1e3" gives 1000. NaN is refused.
    double d = 0;
    if (!ParseDouble(s, d) || std::isnan(d))
        return false;
    whole = std::trunc(static_cast<long double>(d));
    return true;
}

[[noreturn]] void RaiseNotValid(const QString& text, const char* what)
{
    throw ModelError(QStringLiteral("'%1' is not a valid %2 value").arg(text, QLatin1String(what)));
}

[[noreturn]] void RaiseOutOfRange(const QString& text)
{
    throw ModelError(QStringLiteral("'%1' is out of range").arg(text));
}

template <class T> T WholeInRange(const QString& text, const char* what)
{
    long double whole = 0;
    if (!ParseWhole(TrimmedLatin(text), whole))
        RaiseNotValid(text, what);
    // For example, "3000000000" is out of range for Integer but fits Unsigned.
    if (whole < static_cast<long double>(std::numeric_limits<T>::min()) ||
        whole > static_cast<long double>(std::numeric_limits<T>::max()))
        RaiseOutOfRange(text);
    return static_cast<T>(whole);
}

bool ParseBoolean(const QString& text, bool& value)
{
    const QString t = text.trimmed();
    // Only the words true and false count, in any letter case; "1" and "yes" are rejected.
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        value = true;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        value = false;
        return true;
    }
    return false;
}

template <class T> T LenientWhole(const QString& text)
{
    long double whole = 0;
    // Unreadable or out-of-range text yields 0 instead of throwing. " 12abc " trims to "12abc",
    // the integer read stops at "a" and the double read fails, so the result is 0.
    if (!ParseWhole(TrimmedLatin(text), whole) || whole < static_cast<long double>(std::numeric_limits<T>::min()) ||
        whole > static_cast<long double>(std::numeric_limits<T>::max()))
        return 0;
    return static_cast<T>(whole);
}

} // namespace

bool TryTextToDouble(const QString& text, double& value)
{
    return ParseDouble(TrimmedLatin(text), value);
}

QString FloatToXMLText(double value)
{
    return FloatToGeneralText(value);
}

QString PropValueToText(const TPropValue& value)
{
    // The case numbers follow the order of TPropValue's alternatives, so reordering that variant
    // changes what this switch writes.
    switch (value.index()) {
    case 0:
        return QString::number(std::get<int32_t>(value));
    case 1:
        return QString::number(std::get<uint32_t>(value));
    case 2:
        return QString::number(std::get<int64_t>(value));
    case 3:
        return FloatToXMLText(std::get<double>(value));
    case 4:
        return std::get<bool>(value) ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return std::get<QString>(value);
    }
}

TPropValue AttrTextToValue(TPropKind kind, const QString& text)
{
    switch (kind) {
    case TPropKind::Integer:
        return WholeInRange<int32_t>(text, "integer");
    case TPropKind::Unsigned:
        return WholeInRange<uint32_t>(text, "integer");
    case TPropKind::Int64:
        return WholeInRange<int64_t>(text, "integer");
    case TPropKind::Double: {
        double d = 0;
        if (!TryTextToDouble(text, d))
            RaiseNotValid(text, "floating point");
        return d;
    }
    case TPropKind::Boolean: {
        bool b = false;
        if (!ParseBoolean(text, b))
            RaiseNotValid(text, "boolean");
        return b;
    }
    case TPropKind::Text:
    case TPropKind::WideText:
        // Text is returned as given, without trimming.
        return text;
    case TPropKind::Object:
        break;
    }
    throw ModelError(QStringLiteral("An object property has no text form"));
}

TPropValue NodeTextToValue(TPropKind kind, const QString& text)
{
    switch (kind) {
    case TPropKind::Integer:
        return LenientWhole<int32_t>(text);
    case TPropKind::Unsigned:
        return LenientWhole<uint32_t>(text);
    case TPropKind::Int64:
        return LenientWhole<int64_t>(text);
    case TPropKind::Double: {
        double d = 0;
        if (!TryTextToDouble(text, d))
            d = 0;
        return d;
    }
    default:
        // Booleans stay strict, so a bad boolean still throws, and so does the Object kind.
        return AttrTextToValue(kind, text);
    }
}

} // namespace pw
