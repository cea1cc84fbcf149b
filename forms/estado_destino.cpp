/*
 * Turns the status of a backup folder into a short line, a longer detail and an alert flag.
 * texto_estado takes one of three paths: a folder that cannot be read, one with no complete
 * backup, and one with a backup; the first two return early with the alert set. The last joins
 * date, size and verification into the line, then puts any warnings in front of both texts.
 * Outcomes are compared as the words stored in the history entries.
 */
#include "estado_destino.h"

#include "byte_size.h"

#include <QLocale>

namespace {

// Must match the way the history writes its times. Text in another form gives an invalid
// QDateTime, which the formatting functions below turn into empty text.
const QString formato_registro = QStringLiteral("dd/MM/yyyy HH:mm:ss");

// When a line of the history says an attempt ended; invalid when it cannot be read.
QDateTime fim(const platform::JournalEntry& entrada) {
    return QDateTime::fromString(QString::fromStdString(entrada.end), formato_registro);
}

QString quando(const QDateTime& momento) { return momento.toString(QStringLiteral("dd/MM/yyyy HH:mm")); }

QString dia(const QDateTime& momento) { return momento.toString(QStringLiteral("dd/MM/yyyy")); }

// The count uses Brazilian digit grouping: 1 gives "1 arquivo", 0 gives "0 arquivos" and 1234
// gives "1.234 arquivos".
QString arquivos(std::uint64_t quantos) {
    return quantos == 1 ? QStringLiteral("1 arquivo")
                        : QStringLiteral("%1 arquivos")
                              .arg(QLocale(QLocale::Portuguese, QLocale::Brazil)
                                       .toString(static_cast<qulonglong>(quantos)));
}

// What a failed, incomplete or cancelled attempt is called, or nothing for a complete one.
QString tentativa_sem_backup(const platform::JournalEntry& entrada) {
    if (entrada.outcome == "falhou")
        return QStringLiteral("falhou");
    if (entrada.outcome == "incompleto")
        return QStringLiteral("terminou incompleta");
    if (entrada.outcome == "cancelado")
        return QStringLiteral("foi cancelada");
    // An outcome other than these three also ends here, so callers treat it as needing no warning.
    return {};
}

// The newest backup's verification, as one piece of the line; `alerta` when it found defects or
// could not be done.
QString verificacao(const platform::BackupStatus& estado, bool& alerta) {
    // A backup not yet verified is mentioned but raises no alert.
    if (!estado.last_verification)
        return QStringLiteral("não verificado");
    const platform::JournalEntry& entrada = *estado.last_verification;
    const QString data = dia(fim(entrada));
    if (entrada.outcome == platform::kVerificationPassed)
        return QStringLiteral("verificado em %1").arg(data);
    if (entrada.outcome == platform::kVerificationCancelled)
        return QStringLiteral("verificação de %1 cancelada").arg(data);
    // Reached by every outcome other than passed or cancelled, so an unknown one is worded as a
    // failure. The flag is only ever raised here, never cleared.
    alerta = true;
    if (entrada.outcome == platform::kVerificationFound)
        return QStringLiteral("a verificação de %1 encontrou defeitos").arg(data);
    return QStringLiteral("a verificação de %1 falhou").arg(data);
}

} // namespace

TextoEstado texto_estado(const platform::BackupStatus& estado, const QDateTime& agora, int dias_aviso) {
    // Tested first, because an unreadable folder says nothing about its backups and must not be
    // reported as having none.
    if (!estado.unreadable.empty()) {
        const QString linha = QStringLiteral("Não foi possível ler esta pasta: %1.")
                                  .arg(QString::fromStdString(estado.unreadable));
        return {linha, linha, true};
    }
    if (estado.newest.empty()) {
        TextoEstado texto{QStringLiteral("Nenhum backup completo nesta pasta"), {}, true};
        QStringList historia{texto.linha,
                             estado.folder_missing
                                 ? QStringLiteral("A pasta ainda não existe; o primeiro backup a cria.")
                                 : QStringLiteral("Não há nesta pasta nenhum backup completo feito por este "
                                                  "programa.")};
        // The three texts go in through one arg call, so a "%1" inside the error message is not
        // replaced. With no error, trimmed removes the space left at the end.
        if (estado.last_attempt && !tentativa_sem_backup(*estado.last_attempt).isEmpty())
            historia << QStringLiteral("A última tentativa, em %1, %2. %3")
                            .arg(quando(fim(*estado.last_attempt)),
                                 tentativa_sem_backup(*estado.last_attempt),
                                 QString::fromStdString(estado.last_attempt->error))
                            .trimmed();
        texto.detalhe = historia.join(u'\n');
        return texto;
    }

    TextoEstado texto;
    QDateTime feito = estado.newest_entry ? fim(*estado.newest_entry) : QDateTime();
    // Falls back to the recorded finish time, in seconds since 1970, when the backup has no
    // history entry or its end cannot be read.
    if (!feito.isValid())
        feito = QDateTime::fromSecsSinceEpoch(estado.newest_finished);
    QStringList partes{QStringLiteral("Último backup: %1").arg(quando(feito))};
    if (estado.newest_entry) {
        const platform::JournalEntry& entrada = *estado.newest_entry;
        // Linked files belong to the backup as much as copied ones: 3 copied and 997 linked show
        // as "1.000 arquivos".
        partes << QStringLiteral("%1, %2").arg(
            arquivos(entrada.files_copied + entrada.files_linked),
            QString::fromStdString(platform::FormatBytes(entrada.bytes_copied + entrada.bytes_linked)));
    }
    // May raise texto.alerta by itself, without adding a warning in front of the line.
    partes << verificacao(estado, texto.alerta);
    texto.linha = partes.join(QStringLiteral(" · "));
    texto.detalhe =
        QStringLiteral("%1\nPasta do backup: «%2».").arg(texto.linha, QString::fromStdString(estado.newest));

    QStringList avisos;
    // daysTo counts changes of date, not periods of 24 hours: from 23:50 to 00:10 the next day is
    // 1. With dias_aviso at 7, the warning starts on the seventh day; zero or less turns it off.
    const qint64 dias = feito.daysTo(agora);
    if (dias_aviso > 0 && dias >= dias_aviso)
        avisos << QStringLiteral("Sem backup há %1 dias.").arg(dias);
    if (estado.last_attempt && !tentativa_sem_backup(*estado.last_attempt).isEmpty()) {
        const platform::JournalEntry& ultima = *estado.last_attempt;
        avisos << QStringLiteral("A última tentativa (%1) %2.")
                      .arg(quando(fim(ultima)), tentativa_sem_backup(ultima));
        // The error text goes only into the detail, keeping the line short.
        if (!ultima.error.empty())
            texto.detalhe +=
                QStringLiteral("\nA última tentativa: %1").arg(QString::fromStdString(ultima.error));
    }
    if (!avisos.isEmpty()) {
        texto.alerta = true;
        // The detail already holds its own copy of the line without warnings, so each text gets
        // them exactly once.
        texto.linha = avisos.join(u' ') + u' ' + texto.linha;
        texto.detalhe = avisos.join(u' ') + u'\n' + texto.detalhe;
    }
    return texto;
}
