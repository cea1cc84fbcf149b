/*
 * Hands one named backup of a destination to confere_backup, with pai behind its windows.
 */
#include "verifica_backup.h"

#include "interacao_janela.h"
#include "sequencia_backup.h"

void verifica_backup(QWidget* pai, const QString& destino, const QString& nome) {
    InteracaoJanela interacao(pai);
    confere_backup({destino.toStdString(), nome.toStdString()}, interacao);
}
