#pragma once

#include <QString>

class QWidget;

// Reads the backup `nome` of the destination back from the disk with the progress window,
// records the outcome in the destination's history and tells the operator what it found, or why
// it could not be done.
void verifica_backup(QWidget* pai, const QString& destino, const QString& nome);
