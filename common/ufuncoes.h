#pragma once

#include <QString>

// The file version of the running executable as four numbers joined by dots ("4.2.0.1").
// Fails with the reader's error when the executable carries no readable version record.
QString versao_executavel();

// True exactly when the text is the word TRUE in any mix of ASCII case; never fails.
bool texto_logico(const QString& texto);

// The process-wide short date format, set by the main window when it becomes active.
void define_formato_data_curta(const QString& formato);
QString formato_data_curta();
