#include "restauracao_janela.h"

#include "caminho_em_bytes.h"
#include "interacao_janela.h"
#include "operacoes_arquivo.h"
#include "operador.h"
#include "passos_backup.h"
#include "pelo_servico.h"
#include "restauracao.h"
#include "senhas_tabelas.h"
#include "store/backup_store.h"
#include "store/backup_verification.h"
#include "teste_restauracao.h"
#include "uarquivos.h"
#include "udm.h"
#include "uespera.h"
#include "uversoes.h"
#include "versoes_arquivo.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

void restaura_na_janela(QWidget* pai, const QString& destino, const QString& nome) {
    if (dm == nullptr)
        throw std::runtime_error("Os bancos de dados não foram preparados.");
    const PedidoRestauracao pedido =
        pedido_de_restauracao(*dm, {bytes_de_texto(destino), nome.toStdString()});
    InteracaoJanela interacao(pai);
    // The service restores from its own destination: the question it would ask is asked here.
    const bool pelo_servico_de_backup = unidades_do_servico().atende(pedido.backup.folder);
    if (pelo_servico_de_backup &&
        !operador::confirma(
            pai, QStringLiteral("O serviço de backup vai guardar os dados atuais ao lado da pasta de "
                                "dados %1 e pôr no lugar deles o backup de %2. Continuar?")
                     .arg(entre_aspas(bytes_de_texto(pedido.dados)), nome)))
        return;
    // The program's own tables in the data folder must not stay open while it is replaced.
    dm->dbdados.Close();
    try {
        if (pelo_servico_de_backup)
            pelo_servico(TarefaDoServico::Restauracao, pedido.backup, unidades_do_servico(), interacao);
        else
            restaura_backup(pedido, operacoes_arquivo(), interacao);
    } catch (...) {
        dm->dbdados.Open();
        interacao.conta_o_fim();
        throw;
    }
    espera(pai, QStringLiteral("Abrindo o banco de dados…"), [] { dm->dbdados.Open(); });
    interacao.conta_o_fim();
}

void testa_restauracao_na_janela(QWidget* pai, const QString& destino, const QString& nome) {
    const platform::BackupPlace lugar{bytes_de_texto(destino), nome.toStdString()};
    // The scratch folder goes in the destination, which in a protected installation only the
    // service writes: it runs the test, and the window follows it.
    if (unidades_do_servico().atende(lugar.folder)) {
        InteracaoJanela interacao(pai);
        pelo_servico(TarefaDoServico::Teste, lugar, unidades_do_servico(), interacao);
        return;
    }
    // The data module says whether the installation keeps its data on a server, whose dump is
    // then tested too.
    const std::optional<BancoDoServidor> banco = dm != nullptr ? origem_do_backup(*dm).banco : std::nullopt;
    InteracaoJanela interacao(pai);
    testa_restauracao(lugar, senhas_tabelas(), banco, operacoes_arquivo(), interacao);
}

void restaura_arquivos_na_janela(QWidget* pai, const QString& destino, const QString& nome) {
    // Read without the lock: the lists do not change, and the destination may be the service's.
    const platform::BackupStoreView vista(bytes_de_texto(destino));
    std::vector<platform::BackupStoreView::ListedFile> listados;
    espera(pai, QStringLiteral("Lendo a lista de arquivos do backup…"),
           [&] { listados = vista.ListedFilesWithFacts(nome.toStdString()); });
    Tfrmarquivos escolha(pai, nome, listados);
    escolha.escolhe_versao = [&](const std::string& arquivo) -> std::optional<QString> {
        std::vector<VersaoArquivo> versoes;
        espera(&escolha, QStringLiteral("Procurando as versões do arquivo nos backups…"),
               [&] { versoes = versoes_do_arquivo(vista, arquivo); });
        Tfrmversoes janela(&escolha, arquivo, versoes);
        if (janela.exec() != QDialog::Accepted)
            return std::nullopt;
        return janela.escolhida();
    };
    if (escolha.exec() != QDialog::Accepted || (escolha.escolhidos().empty() && !escolha.versao()))
        return;
    QString dia = nome;
    std::vector<std::string> escolhidos = escolha.escolhidos();
    if (const auto versao = escolha.versao()) {
        dia = versao->first;
        escolhidos = {versao->second};
    }
    // Beside the data folder, where the operator looks for its files.
    const QString dados = dm != nullptr ? dados_para_o_estado(dm) : QString();
    const QString inicio =
        dados.isEmpty() ? QDir::homePath() : QFileInfo(QDir::cleanPath(dados)).absolutePath();
    const QString acima = operador::escolhe_pasta(pai, inicio);
    if (acima.isEmpty())
        return;
    InteracaoJanela interacao(pai);
    restaura_arquivos({bytes_de_texto(destino), dia.toStdString()}, escolhidos, acima, operacoes_arquivo(),
                      interacao);
}
