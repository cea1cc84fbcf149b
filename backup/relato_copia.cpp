/*
 * Turns the result of a copy into the message for the operator and the list behind it. The outcome
 * picks the sentence, and small helpers supply its optional parts: what is missing, advice,
 * repairs and leftover folders. Those parts are either empty or begin with their own space, so
 * they can be put one after another without further checks. A complete backup with nothing to
 * mention gives no message at all.
 */
#include "relato_copia.h"

#include "numeros.h"
#include "posix/quoted.h"
#include "posix/system_reason.h"
#include "system/account.h"

#include <QStringList>
#include <algorithm>
#include <cerrno>

namespace {

QString caminho(const std::filesystem::path& pasta) { return entre_aspas(pasta); }

QString lista(const std::vector<platform::PathReason>& itens) {
    QStringList linhas;
    for (const auto& item : itens)
        linhas << QStringLiteral("%1: %2").arg(QString::fromStdString(item.path.string()),
                                               QString::fromStdString(item.reason));
    return linhas.join(u'\n');
}

// The lists come in a fixed order: skipped, changed, not copied, notes. Empty ones are passed
// over, so they leave no blank lines.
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
    // The noun goes in front of both forms here, so callers give only the phrase that follows it.
    return contagem(quantos, QStringLiteral("item ") + singular, QStringLiteral("itens ") + plural);
}

// What the copy lacks: the item itself, when it is one, with its reason.
QString o_que_faltou(const std::vector<platform::PathReason>& faltas) {
    // A single item is named with its reason in the sentence itself; any other number is given as
    // a count, and the names are left to the details.
    if (faltas.size() != 1)
        return itens(faltas.size(), QStringLiteral("não foi copiado"), QStringLiteral("não foram copiados"));
    return QStringLiteral("%1 não foi copiado (%2)")
        .arg(caminho(faltas.front().path), QString::fromStdString(faltas.front().reason));
}

// Files the account running the backup may not read: what is missing, and who can give it.
QString conselho_de_leitura(const std::vector<platform::PathReason>& faltas) {
    // The refusal is recognised by its text: each reason is searched for the system's own wording
    // for EACCES. Both must therefore come from the same wording, or the advice is not given.
    // Searching instead of comparing allows other words around it.
    const std::string negado = platform::SystemReason(EACCES);
    const bool sem_permissao =
        std::any_of(faltas.begin(), faltas.end(), [&](const platform::PathReason& falta) {
            return falta.reason.find(negado) != std::string::npos;
        });
    if (!sem_permissao)
        return {};
    return QStringLiteral(" Falta ao usuário %1 a permissão de leitura: peça a quem cuida da instalação para "
                          "dá-la e faça o backup de novo.")
        .arg(entre_aspas(platform::RunningAccount()));
}

// What of the day's earlier folders the backup could not remove (another account's), and where it is.
QString sobras(const platform::CopyResult& resultado) {
    // The two leftovers are independent, so the text may hold neither, one or both. The first is
    // retried by the next backup, while the second needs a person to delete it.
    QString texto;
    if (!resultado.earlier_left.empty())
        texto +=
            QStringLiteral(" O backup anterior deste dia não pôde ser apagado (%1) e ficou em %2; o próximo "
                           "backup tenta apagá-lo de novo.")
                .arg(QString::fromStdString(resultado.earlier_left_reason), caminho(resultado.earlier_left));
    if (!resultado.staging_set_aside.empty())
        texto +=
            QStringLiteral(" Uma cópia anterior deste dia, de outra conta, não pôde ser apagada (%1) e foi "
                           "posta de lado, como estava, em %2: quem cuida da instalação pode apagá-la.")
                .arg(QString::fromStdString(resultado.staging_set_aside_reason),
                     caminho(resultado.staging_set_aside));
    return texto;
}

QString fica_ate_o_proximo(const platform::CopyResult& resultado) {
    // Completes a sentence begun by the caller ("O que foi copiado ..."), hence the small letter
    // and no leading space.
    return QStringLiteral("ficou em %1; o próximo backup apaga essa pasta.").arg(caminho(resultado.staging));
}

} // namespace

std::optional<Relato> relato_do_resultado(const platform::CopyResult& resultado) {
    // Used by the incomplete and cancelled messages, where the operator needs to know that the
    // backup already at the destination still stands.
    const QString anterior =
        resultado.earlier_backup
            ? QStringLiteral(" O backup anterior %1 não foi alterado.").arg(caminho(resultado.destination))
            : QString();
    switch (resultado.outcome) {
    case platform::CopyOutcome::Complete: {
        // Each entry completes "O backup foi feito em ..., mas"; the backup counts as complete in
        // spite of them.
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
        const QString sobra = sobras(resultado);
        const QString reparo =
            resultado.repaired == 0 ? QString()
            : resultado.repaired == 1
                ? QStringLiteral(
                      " O arquivo que uma verificação achou com defeito no backup anterior foi copiado "
                      "de novo da pasta de dados.")
                : QStringLiteral(
                      " Os %1 arquivos que uma verificação achou com defeito no backup anterior foram "
                      "copiados de novo da pasta de dados.")
                      .arg(numero(resultado.repaired));
        // With nothing missing, only a repair or a leftover folder is worth a message, and it
        // needs no details.
        if (faltas.isEmpty()) {
            if (!sobra.isEmpty() || !reparo.isEmpty())
                return Relato{QStringLiteral("O backup foi feito em %1.%2%3")
                                  .arg(caminho(resultado.destination), reparo, sobra),
                              {}};
            return std::nullopt;
        }
        // `faltas` cannot be empty here. Two phrases read "A e B", three read "A, B e C", and a
        // single one leaves the list empty and is used alone.
        const QString ultima = faltas.takeLast();
        // Closing the programs helps only with files that changed during the copy, so the advice
        // depends on that list and not on the others.
        const QString conselho =
            resultado.changed.empty()
                ? QString()
                : QStringLiteral(" Repita o backup com os programas da instalação fechados.");
        // All five values go in by one call to arg, so a percent sign in a path is not taken for a
        // placeholder.
        return Relato{QStringLiteral("O backup foi feito em %1, mas %2.%3 Veja os detalhes.%4%5")
                          .arg(caminho(resultado.destination),
                               faltas.isEmpty()
                                   ? ultima
                                   : faltas.join(QStringLiteral(", ")) + QStringLiteral(" e ") + ultima,
                               conselho, reparo, sobra),
                      detalhes(resultado)};
    }
    case platform::CopyOutcome::Incomplete:
        // The sentence speaks of `skipped` alone, the items that keep the copy from counting as a
        // backup; the other lists appear in the details.
        return Relato{
            QStringLiteral("A cópia terminou incompleta: %1, por isso ela não vale como backup.%2 O que foi "
                           "copiado %3%4")
                .arg(o_que_faltou(resultado.skipped), conselho_de_leitura(resultado.skipped),
                     fica_ate_o_proximo(resultado), anterior),
            detalhes(resultado)};
    case platform::CopyOutcome::Cancelled:
        std::error_code erro;
        // The staging folder tells a copy cancelled before it began from one cancelled midway,
        // whose files are still there. The error_code form keeps a failed lookup from throwing.
        if (!std::filesystem::exists(resultado.staging, erro)) {
            return Relato{
                QStringLiteral("A cópia foi cancelada antes de começar: nada foi copiado.%1").arg(anterior),
                {}};
        }
        return Relato{QStringLiteral("A cópia foi cancelada e não vale como backup. O que já foi "
                                     "copiado %1%2")
                          .arg(fica_ate_o_proximo(resultado), anterior),
                      {}};
    }
    // Each case above returns, so this serves a value that none of them names.
    return std::nullopt;
}

QString entre_aspas(const std::filesystem::path& caminho) {
    return QString::fromStdString(platform::Quoted(caminho));
}
