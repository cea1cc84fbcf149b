#pragma once

#include <QString>

class QWidget;

// The one place that asks or tells the operator something, so titles, texts and buttons stay
// alike across the program. Every box is titled with the application's name.
namespace operador {

// The default error display: a message box with the error's text.
void mostra_erro(QWidget* pai, const QString& texto);

// The system's folder picker; an empty text when the operator gives up.
QString escolhe_pasta(QWidget* pai, const QString& inicial);

} // namespace operador
