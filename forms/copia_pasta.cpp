#include "copia_pasta.h"

#include "folder_copy.h"
#include "operador.h"
#include "ualerta.h"
#include "uprinc.h"
#include "uprogresso.h"

namespace {

platform::FileOperations* operacoes_definidas = nullptr;

QString caminho(const std::filesystem::path& pasta) {
    return QStringLiteral("«%1»").arg(QString::fromStdString(pasta.string()));
}

QString lista(const std::vector<platform::NotCopied>& itens) {
    QStringList linhas;
    for (const auto& item : itens)
        linhas << QStringLiteral("%1: %2").arg(QString::fromStdString(item.path.string()),
                                               QString::fromLocal8Bit(item.reason));
    return linhas.join(u'\n');
}

// What the operator must know once the copy has ended; nothing for a complete backup.
void informa_resultado(const platform::CopyResult& resultado) {
    const QString anterior =
        resultado.earlier_backup
            ? QStringLiteral(" O backup anterior %1 não foi alterado.").arg(caminho(resultado.destination))
            : QString();
    switch (resultado.outcome) {
    case platform::CopyOutcome::Complete:
        if (!resultado.not_copied.empty())
            operador::avisa(
                frmprinc,
                QStringLiteral("O backup foi feito em %1, mas %2 item(ns) da pasta de dados não foram "
                               "copiados por não serem arquivos comuns.")
                    .arg(caminho(resultado.destination))
                    .arg(resultado.not_copied.size()),
                lista(resultado.not_copied));
        return;
    case platform::CopyOutcome::Incomplete:
        operador::avisa(
            frmprinc,
            QStringLiteral("A cópia terminou incompleta: %1 item(ns) não foram copiados, por isso ela não "
                           "vale como backup. O que foi copiado ficou em %2.%3")
                .arg(resultado.skipped.size())
                .arg(caminho(resultado.staging), anterior),
            lista(resultado.skipped) +
                (resultado.not_copied.empty() ? QString() : u'\n' + lista(resultado.not_copied)));
        return;
    case platform::CopyOutcome::Cancelled:
        std::error_code erro;
        if (!std::filesystem::exists(resultado.staging, erro)) {
            operador::avisa(
                frmprinc,
                QStringLiteral("A cópia foi cancelada antes de começar: nada foi copiado.%1").arg(anterior));
            return;
        }
        operador::avisa(frmprinc,
                        QStringLiteral("A cópia foi cancelada e não vale como backup. O que já foi copiado "
                                       "ficou em %1.%2")
                            .arg(caminho(resultado.staging), anterior));
        return;
    }
}

} // namespace

void define_operacoes_arquivo(platform::FileOperations* operacoes) { operacoes_definidas = operacoes; }

void copia_pasta(const QString& origem, const QString& destino) {
    try {
        Tfrmprogresso janela(frmprinc);
        platform::FileOperations& operacoes =
            operacoes_definidas != nullptr ? *operacoes_definidas : platform::SystemFileOperations();
        informa_resultado(janela.copia(origem.toStdString(), destino.toStdString(), operacoes));
    } catch (const std::exception& erro) {
        exibe_alerta(QStringLiteral(" Houve um erro na cópia ") + QString::fromUtf8(erro.what()), 0);
    }
}
