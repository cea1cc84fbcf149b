#pragma once

#include <QString>

class QWidget;

// The restore of the backup `nome` of the destination into the installation's data folder, from
// the window: the program's own data database closed for it and opened again after, each step in
// the program's dialogs and progress window over `pai`.
void restaura_na_janela(QWidget* pai, const QString& destino, const QString& nome);

// Some files of the backup `nome`, chosen from its list, copied into a new folder inside a folder
// the operator picks.
void restaura_arquivos_na_janela(QWidget* pai, const QString& destino, const QString& nome);

// The restore test of the backup `nome` of the destination (see testa_restauracao), with its
// progress and Cancel, and how it ended told at the end.
void testa_restauracao_na_janela(QWidget* pai, const QString& destino, const QString& nome);
