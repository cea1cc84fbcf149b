/*
 * Has the service read the backup when it attends the destination's folder, and otherwise calls
 * `confere_backup` directly, with the same place and window interaction either way.
 */
#include "verifica_backup.h"

#include "caminho_em_bytes.h"
#include "interacao_janela.h"
#include "pelo_servico.h"
#include "sequencia_backup.h"

void verifica_backup(QWidget* pai, const QString& destino, const QString& nome) {
    InteracaoJanela interacao(pai);
    const platform::BackupPlace lugar{bytes_de_texto(destino), nome.toStdString()};
    if (unidades_do_servico().atende(lugar.folder))
        pelo_servico(TarefaDoServico::Verificacao, lugar, unidades_do_servico(), interacao);
    else
        confere_backup(lugar, interacao);
}
