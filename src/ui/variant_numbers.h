#pragma once
// What kind of number a QVariant holds, judged by its type alone (a text of digits is no
// number): settings and arguments that must be numbers are checked with these. Any thread.

#include <QVariant>

namespace orvan::ui {

// One of the integer types.
bool variant_is_integer(const QVariant& v);
// An integer or a floating-point number.
bool variant_is_number(const QVariant& v);

}  // namespace orvan::ui
