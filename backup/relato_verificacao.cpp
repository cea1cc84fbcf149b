/*
 * Records how the reading back of a backup ended and words it for the operator. A result is sorted
 * into cancelled, clean or defective, in that order; its line goes into the history first, because
 * what the destination answers to that is appended to the message. A verification that failed has
 * no result, so it is recorded with its error alone and only that answer is returned.
 */
#include "relato_verificacao.h"

#include "numeros.h"
#include "registro_tentativa.h"

#include <QStringList>

namespace {

// "2 arquivos faltando, 1 alterado": what was found, in one phrase.
QString resumo(const platform::VerificationResult& resultado) {
    // Only the kinds that were found take part, so the phrase is empty when all four lists are.
    QStringList partes;
    if (!resultado.missing.empty())
        partes << contagem(resultado.missing.size(), QStringLiteral("arquivo faltando"),
                           QStringLiteral("arquivos faltando"));
    if (!resultado.changed.empty())
        partes << contagem(resultado.changed.size(), QStringLiteral("alterado"), QStringLiteral("alterados"));
    if (!resultado.unreadable.empty())
        partes << contagem(resultado.unreadable.size(), QStringLiteral("ilegível"),
                           QStringLiteral("ilegíveis"));
    // This phrase does not change with the number, so both forms are the same.
    if (!resultado.extra.empty())
        partes << contagem(resultado.extra.size(), QStringLiteral("a mais, fora da lista"),
                           QStringLiteral("a mais, fora da lista"));
    return partes.join(QStringLiteral(", "));
}

QString detalhes(const platform::VerificationResult& resultado) {
    QStringList linhas;
    // One label serves a whole list of names. Unreadable files have a loop of their own because
    // each carries its own reason.
    const auto lista = [&](const std::vector<std::string>& nomes, const QString& rotulo) {
        for (const std::string& nome : nomes)
            linhas << QStringLiteral("%1: %2").arg(QString::fromStdString(nome), rotulo);
    };
    lista(resultado.missing, QStringLiteral("faltando"));
    lista(resultado.changed,
          QStringLiteral("alterado, não confere com o checksum (o conteúdo mudou desde que foi copiado)"));
    for (const platform::PathReason& item : resultado.unreadable)
        linhas << QStringLiteral("%1: ilegível (%2)")
                      .arg(QString::fromStdString(item.path.string()), QString::fromStdString(item.reason));
    lista(resultado.extra,
          QStringLiteral("a mais, fora da lista de checksums (não estava no backup quando ele foi feito)"));
    return linhas.join(u'\n');
}

QString registra(DestinoAberto& destino, const platform::BackupPlace& lugar, std::int64_t inicio,
                 platform::JournalOutcome resultado, const QString& observacao, std::uint64_t identidade) {
    platform::JournalEntry entrada = linha_do_historico(lugar, inicio, resultado, observacao.toStdString());
    // The common line does not set the identity, so it is added here, before the entry is handed
    // over, to tie the line to the backup that was read.
    entrada.backup_id = identidade;
    return destino.registra(entrada);
}

// The text with what the operator must know of its line in the history, if anything.
QString com_nota(const QString& texto, const QString& nota) {
    // The space is added only with a note, so a text without one ends cleanly.
    return nota.isEmpty() ? texto : texto + u' ' + nota;
}

} // namespace

Relato registra_verificacao(DestinoAberto& destino, const platform::BackupPlace& lugar, std::int64_t inicio,
                            const platform::VerificationResult& resultado) {
    const QString backup = entre_aspas(lugar.Path());
    // Tested before Clean(), so an interrupted reading is reported as cancelled whatever it had
    // found until then, and is never recorded as passed.
    if (resultado.cancelled) {
        const QString nota = registra(destino, lugar, inicio, platform::JournalOutcome::VerificationCancelled,
                                      {}, resultado.backup_id);
        return {com_nota(QStringLiteral("A verificação do backup %1 foi cancelada.").arg(backup), nota), {}};
    }
    if (resultado.Clean()) {
        // The note stays empty: the outcome says it all.
        const QString nota = registra(destino, lugar, inicio, platform::JournalOutcome::VerificationPassed,
                                      {}, resultado.backup_id);
        return {com_nota(QStringLiteral("O backup %1 foi lido do disco e confere com a lista de checksums (a "
                                        "impressão digital de cada arquivo) feita quando ele foi copiado.")
                             .arg(backup),
                         nota),
                {}};
    }
    // The same phrase goes into the history and the message, so the two agree; with two files
    // missing and one changed it is "2 arquivos faltando, 1 alterado".
    const QString achado = resumo(resultado);
    const QString nota = registra(destino, lugar, inicio, platform::JournalOutcome::VerificationFound, achado,
                                  resultado.backup_id);
    // `defects_not_noted` holds the reason the defects could not be written down for the next
    // backup. Empty means there is nothing to add; otherwise the text brings its own leading
    // space, as it follows a full stop.
    const QString anotacao =
        resultado.defects_not_noted.empty()
            ? QString()
            : QStringLiteral(
                  " Os arquivos com defeito não puderam ser anotados para o próximo backup (%1): faça-o "
                  "com uma conta que possa gravar na pasta de destino, ou ele pode repetir os defeitos.")
                  .arg(QString::fromStdString(resultado.defects_not_noted));
    // The history's note comes last, after the advice, and the files are listed one by one only in
    // the details.
    return {
        com_nota(QStringLiteral("O backup %1 tem defeitos: %2. Não conte com ele para recuperar os dados; "
                                "faça um backup novo. Veja os detalhes.%3")
                     .arg(backup, achado, anotacao),
                 nota),
        detalhes(resultado)};
}

QString registra_falha_de_verificacao(DestinoAberto& destino, const platform::BackupPlace& lugar,
                                      std::int64_t inicio, const QString& erro) {
    // There is no result to take the identity from, so it is looked up at the destination by the
    // backup's folder and name.
    return registra(destino, lugar, inicio, platform::JournalOutcome::VerificationFailed, erro,
                    platform::BackupStoreView(lugar.folder).BackupId(lugar.name));
}
