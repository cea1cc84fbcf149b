/*
 * Returns the pinned date while it is valid, otherwise the system's date.
 */
#include "relogio.h"

namespace {

QDate& dia_fixado() {
    static QDate dia;
    return dia;
}

} // namespace

QDate hoje() { return dia_fixado().isValid() ? dia_fixado() : QDate::currentDate(); }

void fixa_hoje(const QDate& dia) { dia_fixado() = dia; }
