#include "verifica_backup.h"

#include "atendimento_janela.h"
#include "sequencia_backup.h"

void verifica_backup(QWidget* pai, const QString& destino, const QString& nome) {
    AtendimentoJanela atendimento(pai);
    confere_backup({destino.toStdString(), nome.toStdString()}, atendimento);
}
