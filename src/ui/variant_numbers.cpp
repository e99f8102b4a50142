/*
 * Classifies a QVariant by its stored type id without trying a conversion, so a bool, a char or
 * the text "12" is no number; the wider check builds on the integer one.
 */
#include "ui/variant_numbers.h"

namespace orvan::ui {

bool variant_is_integer(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            return true;
        default:
            return false;
    }
}

bool variant_is_number(const QVariant& v) {
    return variant_is_integer(v) || v.typeId() == QMetaType::Double ||
           v.typeId() == QMetaType::Float;
}

}  // namespace orvan::ui
