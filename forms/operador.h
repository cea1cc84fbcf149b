#pragma once

#include <QString>

class QWidget;

// The one place that asks or tells the operator something, so titles, texts and buttons stay
// alike across the program. Every box is titled with the application's name.
namespace operador {

// The default error display: a message box with the error's text.
void mostra_erro(QWidget* pai, const QString& texto);

// A notice that needs attention, with a list of details the operator can unfold.
void avisa(QWidget* pai, const QString& texto, const QString& detalhes = {});

// Information the operator asked for, such as a verification's clean result.
void informa(QWidget* pai, const QString& texto);

// A yes/no question; true for "Sim". "Não" is the default.
bool confirma(QWidget* pai, const QString& texto);

enum class RespostaFalha { TentarNovamente, Ignorar, Cancelar };

// Asks what to do about a file that could not be copied, naming it and the system's reason.
RespostaFalha pergunta_falha(QWidget* pai, const QString& arquivo, const QString& motivo);

// The system's folder picker; an empty text when the operator gives up.
QString escolhe_pasta(QWidget* pai, const QString& inicial);

} // namespace operador
