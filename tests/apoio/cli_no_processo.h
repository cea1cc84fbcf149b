#pragma once

#include "apoio/operacoes_com_falhas.h"
#include "cli.h"

#include <QStringList>
#include <QTextStream>
#include <atomic>

// One run of gerenciador-backup-cli in the test's own process: its exit code and what it wrote.
struct Execucao {
    int codigo = -1;
    QString saida;
    QString erro;
};

// Runs it with these arguments (its name is put first) and file operations; `pedido`, when given,
// is its stop request, as a signal would set it.
inline Execucao executa(const QStringList& argumentos, platform::FileOperations& arquivos,
                        std::atomic<bool>* pedido = nullptr) {
    Execucao execucao;
    QTextStream saida(&execucao.saida);
    QTextStream erro(&execucao.erro);
    cli::Terminal terminal{saida, erro, false};
    std::atomic<bool> proprio{false};
    execucao.codigo = cli::programa(QStringList{QStringLiteral("gerenciador-backup-cli")} + argumentos,
                                    arquivos, terminal, pedido != nullptr ? *pedido : proprio);
    return execucao;
}

// The same with the system's file operations.
inline Execucao executa(const QStringList& argumentos, std::atomic<bool>* pedido = nullptr) {
    OperacoesComFalhas operacoes;
    return executa(argumentos, operacoes, pedido);
}
