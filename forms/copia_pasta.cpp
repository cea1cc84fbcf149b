#include "copia_pasta.h"

#include "backup_retention.h"
#include "byte_size.h"
#include "configuracao_sistema.h"
#include "folder_copy.h"
#include "operador.h"
#include "registro_tentativa.h"
#include "ualerta.h"
#include "uprinc.h"
#include "uprogresso.h"
#include "verifica_backup.h"

namespace {

platform::FileOperations* operacoes_definidas = nullptr;

QString caminho(const std::filesystem::path& pasta) {
    return QStringLiteral("«%1»").arg(QString::fromStdString(pasta.string()));
}

QString lista(const std::vector<platform::NotCopied>& itens) {
    QStringList linhas;
    for (const auto& item : itens)
        linhas << QStringLiteral("%1: %2").arg(QString::fromStdString(item.path.string()),
                                               QString::fromStdString(item.reason));
    return linhas.join(u'\n');
}

QString detalhes(const platform::CopyResult& resultado) {
    QStringList partes;
    for (const auto* itens :
         {&resultado.skipped, &resultado.changed, &resultado.not_copied, &resultado.notes})
        if (!itens->empty())
            partes << lista(*itens);
    return partes.join(u'\n');
}

// "1 item ... não foi copiado", "3 itens ... não foram copiados".
QString itens(std::size_t quantos, const QString& singular, const QString& plural) {
    return quantos == 1 ? QStringLiteral("1 item %1").arg(singular)
                        : QStringLiteral("%1 itens %2").arg(quantos).arg(plural);
}

QString fica_ate_o_proximo(const platform::CopyResult& resultado) {
    return QStringLiteral("ficou em %1; o próximo backup apaga essa pasta.").arg(caminho(resultado.staging));
}

// What the operator must know once the copy has ended; nothing for a complete backup that left
// nothing out.
void informa_resultado(const platform::CopyResult& resultado) {
    const QString anterior =
        resultado.earlier_backup
            ? QStringLiteral(" O backup anterior %1 não foi alterado.").arg(caminho(resultado.destination))
            : QString();
    switch (resultado.outcome) {
    case platform::CopyOutcome::Complete: {
        QStringList faltas;
        if (!resultado.not_copied.empty())
            faltas << itens(resultado.not_copied.size(), QStringLiteral("da pasta de dados não foi copiado"),
                            QStringLiteral("da pasta de dados não foram copiados"));
        if (!resultado.notes.empty())
            faltas << itens(resultado.notes.size(),
                            QStringLiteral("foi copiado sem algo que o disco de destino não guarda"),
                            QStringLiteral("foram copiados sem algo que o disco de destino não guarda"));
        if (!resultado.changed.empty())
            faltas << itens(
                resultado.changed.size(),
                QStringLiteral("foi copiado enquanto era alterado e pode estar inconsistente"),
                QStringLiteral("foram copiados enquanto eram alterados e podem estar inconsistentes"));
        const QString sobra =
            resultado.earlier_left.empty()
                ? QString()
                : QStringLiteral(
                      " O backup anterior deste dia não pôde ser apagado (%1) e ficou em %2; o próximo "
                      "backup tenta apagá-lo de novo.")
                      .arg(QString::fromStdString(resultado.earlier_left_reason),
                           caminho(resultado.earlier_left));
        if (faltas.isEmpty()) {
            if (!sobra.isEmpty())
                operador::avisa(
                    frmprinc,
                    QStringLiteral("O backup foi feito em %1.%2").arg(caminho(resultado.destination), sobra));
            return;
        }
        const QString ultima = faltas.takeLast();
        const QString conselho =
            resultado.changed.empty()
                ? QString()
                : QStringLiteral(" Repita o backup com os programas da instalação fechados.");
        operador::avisa(frmprinc,
                        QStringLiteral("O backup foi feito em %1, mas %2.%3 Veja os detalhes.%4")
                            .arg(caminho(resultado.destination),
                                 faltas.isEmpty()
                                     ? ultima
                                     : faltas.join(QStringLiteral(", ")) + QStringLiteral(" e ") + ultima,
                                 conselho, sobra),
                        detalhes(resultado));
        return;
    }
    case platform::CopyOutcome::Incomplete:
        operador::avisa(
            frmprinc,
            QStringLiteral("A cópia terminou incompleta: %1, por isso ela não vale como backup. O que foi "
                           "copiado %2%3")
                .arg(itens(resultado.skipped.size(), QStringLiteral("não foi copiado"),
                           QStringLiteral("não foram copiados")),
                     fica_ate_o_proximo(resultado), anterior),
            detalhes(resultado));
        return;
    case platform::CopyOutcome::Cancelled:
        std::error_code erro;
        if (!std::filesystem::exists(resultado.staging, erro)) {
            operador::avisa(
                frmprinc,
                QStringLiteral("A cópia foi cancelada antes de começar: nada foi copiado.%1").arg(anterior));
            return;
        }
        operador::avisa(frmprinc, QStringLiteral("A cópia foi cancelada e não vale como backup. O que já foi "
                                                 "copiado %1%2")
                                      .arg(fica_ate_o_proximo(resultado), anterior));
        return;
    }
}

// With [backup] manter set, the oldest backups beyond that number go once a new one is complete.
void mantem_os_mais_novos(const std::filesystem::path& feito) {
    const std::size_t manter = backups_a_manter();
    if (manter == 0)
        return;
    try {
        platform::KeepNewestBackups(feito.parent_path(), manter, feito.filename().string());
    } catch (const std::exception& erro) {
        operador::avisa(
            frmprinc,
            QStringLiteral("O backup foi feito em %1, mas os backups antigos não foram apagados: %2")
                .arg(caminho(feito), QString::fromUtf8(erro.what())));
    }
}

// Offers to remove the oldest backups when they free what the copy lacks; true once they are gone.
bool libera_espaco(const QString& destino, const platform::SpaceShortage& falta) {
    const std::filesystem::path pasta = std::filesystem::path(destino.toStdString()).parent_path();
    const std::string hoje = std::filesystem::path(destino.toStdString()).filename().string();
    const std::vector<platform::FreeingBackup> velhos = platform::BackupsFreeing(pasta, falta.missing, hoje);
    if (velhos.empty())
        return false;
    QStringList nomes;
    std::vector<std::string> apagar;
    std::uint64_t libera = 0;
    for (const auto& velho : velhos) {
        nomes << QStringLiteral("«%1»").arg(QString::fromStdString(velho.name));
        apagar.push_back(velho.name);
        libera += velho.frees;
    }
    const QString ultimo = nomes.takeLast();
    const QString lista =
        nomes.isEmpty() ? ultimo : nomes.join(QStringLiteral(", ")) + QStringLiteral(" e ") + ultimo;
    const QString oferta =
        velhos.size() == 1
            ? QStringLiteral("Apagar o backup mais antigo desta pasta, %1, libera cerca de %2. Apagá-lo e "
                             "continuar?")
            : QStringLiteral("Apagar os backups mais antigos desta pasta, %1, libera cerca de %2. Apagá-los "
                             "e continuar?");
    if (!operador::confirma(
            frmprinc, QStringLiteral("%1\n\nFaltam %2. %3")
                          .arg(QString::fromUtf8(falta.what()),
                               QString::fromStdString(platform::FormatBytes(falta.missing)),
                               oferta.arg(lista, QString::fromStdString(platform::FormatBytes(libera))))))
        return false;
    platform::RemoveBackups(pasta, apagar);
    return true;
}

// One copy with its window; a shortage of space may be met once by removing old backups.
void copia(const QString& origem, const QString& destino, bool pode_liberar_espaco) {
    const QString inicio = momento_atual();
    Tfrmprogresso janela(frmprinc);
    platform::CopyResult resultado;
    try {
        platform::FileOperations& operacoes =
            operacoes_definidas != nullptr ? *operacoes_definidas : platform::SystemFileOperations();
        resultado = janela.copia(origem.toStdString(), destino.toStdString(), operacoes);
    } catch (const platform::SpaceShortage& falta) {
        registra_tentativa(destino, inicio, &janela.figuras(), nullptr, falta.what());
        if (pode_liberar_espaco && libera_espaco(destino, falta)) {
            copia(origem, destino, false);
            return;
        }
        exibe_alerta(QStringLiteral(" Houve um erro na cópia ") + QString::fromUtf8(falta.what()), 0);
        return;
    } catch (const std::exception& erro) {
        registra_tentativa(destino, inicio, &janela.figuras(), nullptr, erro.what());
        exibe_alerta(QStringLiteral(" Houve um erro na cópia ") + QString::fromUtf8(erro.what()), 0);
        return;
    }
    registra_tentativa(destino, inicio, &janela.figuras(), &resultado, {});
    informa_resultado(resultado);
    if (resultado.outcome != platform::CopyOutcome::Complete)
        return;
    mantem_os_mais_novos(resultado.destination);
    if (verificar_apos_backup())
        verifica_backup(frmprinc, QString::fromStdString(resultado.destination.parent_path().string()),
                        QString::fromStdString(resultado.destination.filename().string()));
}

} // namespace

void define_operacoes_arquivo(platform::FileOperations* operacoes) { operacoes_definidas = operacoes; }

void copia_pasta(const QString& origem, const QString& destino) { copia(origem, destino, true); }
