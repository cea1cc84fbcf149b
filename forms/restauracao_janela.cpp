/*
 * Runs two kinds of restore from the window. The full one closes the program's data database,
 * replaces the folder and opens the database again before the outcome is told. The partial one
 * leaves that database alone and asks for the files and a folder before copying.
 */
#include "restauracao_janela.h"

#include "copia_pasta.h"
#include "interacao_janela.h"
#include "operador.h"
#include "restauracao.h"
#include "store/backup_store.h"
#include "store/backup_verification.h"
#include "uarquivos.h"
#include "udm.h"
#include "uespera.h"

#include <QDir>
#include <stdexcept>

void restaura_na_janela(QWidget* pai, const QString& destino, const QString& nome) {
    if (dm == nullptr)
        throw std::runtime_error("Os bancos de dados não foram preparados.");
    // Built before the database is closed, so a failure here leaves it open.
    const PedidoRestauracao pedido = pedido_de_restauracao(*dm, {destino.toStdString(), nome.toStdString()});
    InteracaoJanela interacao(pai);
    // The program's own tables in the data folder must not stay open while it is replaced.
    dm->dbdados.Close();
    try {
        restaura_backup(pedido, operacoes_arquivo(), interacao);
    } catch (...) {
        // The database is opened again and the queued messages told here, since the destructor
        // stays silent once the exception goes on.
        dm->dbdados.Open();
        interacao.conta_o_fim();
        throw;
    }
    espera(pai, QStringLiteral("Abrindo o banco de dados…"), [] { dm->dbdados.Open(); });
    interacao.conta_o_fim();
}

void restaura_arquivos_na_janela(QWidget* pai, const QString& destino, const QString& nome) {
    std::vector<std::string> listados;
    espera(pai, QStringLiteral("Lendo a lista de arquivos do backup…"), [&] {
        // The store lives only inside this lambda, so it is let go before the operator starts
        // choosing.
        const platform::BackupStore aberto(destino.toStdString(), platform::BackupStore::Missing::Refuse);
        listados = aberto.ListedFiles(nome.toStdString());
    });
    Tfrmarquivos escolha(pai, nome, listados);
    if (escolha.exec() != QDialog::Accepted || escolha.escolhidos().empty())
        return;
    const QString acima = operador::escolhe_pasta(pai, QDir::homePath());
    if (acima.isEmpty())
        return;
    const QString para = QDir(acima).filePath(QStringLiteral("arquivos-do-backup-") + nome);
    // Its destructor tells the outcome when the function returns normally.
    InteracaoJanela interacao(pai);
    restaura_arquivos({destino.toStdString(), nome.toStdString()}, escolha.escolhidos(), para,
                      operacoes_arquivo(), interacao);
}
