/*
 * Turns the state of a backup destination into the problems an operator should be told of, and
 * works out when the passing of time alone will add one. problemas_do_destino hands one list to a
 * helper for each subject, which appends an entry only if its condition holds, then sorts by
 * severity. The current moment is a parameter, so the same state, moment and limits give the same
 * answer. proxima_mudanca_pelo_tempo repeats the day arithmetic of antigo and externa, so a change
 * to a threshold in one place must be made in the other.
 */
#include "situacao_avisos.h"

#include <algorithm>
#include <filesystem>

namespace {

// Seconds since the epoch become local time, so the dates and midnights worked out from it follow
// this computer's calendar.
QDateTime fim(const platform::JournalEntry& entrada) { return QDateTime::fromSecsSinceEpoch(entrada.end); }

// In Qt's format MM is the month and mm the minute. The quotes keep "às" literal; without them its
// "s" would be read as seconds.
QString quando(const QDateTime& momento) { return momento.toString(QStringLiteral("dd/MM/yyyy 'às' HH:mm")); }

// Gives the note ready to follow a word directly: " disco cheio. " becomes ": disco cheio", and an
// empty note becomes nothing. The formats therefore have no space or colon before its placeholder.
QString nota(const platform::JournalEntry& entrada) {
    QString texto = QString::fromStdString(entrada.note).trimmed();
    // The sentence it goes into ends it.
    if (texto.endsWith(u'.'))
        texto.chop(1);
    // Tested after the chop, so a note that was only "." adds no lone colon either.
    return texto.isEmpty() ? QString() : QStringLiteral(": %1").arg(texto);
}

// The last component of the entry's path names the backup. The path must not end in a slash, for
// filename() would then be empty.
QString nome_do_backup(const platform::JournalEntry& entrada) {
    return QString::fromStdString(std::filesystem::path(entrada.folder).filename().string());
}

// When the newest complete backup ended, as its history line or, without one, its records say.
QDateTime feito(const platform::BackupStatus& estado) {
    // An invalid date stands for "no complete backup"; callers test isValid() before showing it or
    // counting from it.
    if (estado.newest.empty())
        return {};
    return estado.newest_entry ? fim(*estado.newest_entry)
                               : QDateTime::fromSecsSinceEpoch(estado.newest_finished);
}

const QString kOqueFazerBackup = QStringLiteral(
    "O que fazer: abra o Gerenciador de BACKUP e clique em \"Realizar BACKUP\"; se falhar de novo, chame o "
    "suporte e mostre esta mensagem.");

// Reports at most one problem, in this order: disk absent, folder unreadable, folder missing. The
// status has no moment at which these began, so `agora` is given as their start and differs from
// call to call, unlike the starts the other helpers derive from the history.
void destino(const platform::BackupStatus& estado, const QDateTime& agora, std::vector<Problema>& lista) {
    // The values of each Problema go by position: a key, the severity, the start, a short title,
    // the full text with what to do, and the sentence for when it is over. The text for an
    // unreadable folder puts no full stop after %1, so the reason has to bring its own.
    if (!estado.absent_disk.empty())
        lista.push_back(
            {QStringLiteral("destino"), Gravidade::Grave, agora,
             QStringLiteral("o disco de backup está desconectado"),
             QStringLiteral("O disco de backup não está conectado (ele fica em «%1»): nenhum backup "
                            "pode ser feito até ele voltar. O que fazer: conecte o disco de backup "
                            "neste computador; o próximo backup o usará.")
                 .arg(QString::fromStdString(estado.absent_disk)),
             QStringLiteral("O disco de backup está conectado de novo.")});
    else if (!estado.unreadable.empty())
        lista.push_back(
            {QStringLiteral("destino"), Gravidade::Grave, agora,
             QStringLiteral("a pasta de backup não pode ser lida"),
             QStringLiteral("A pasta de backup não pode ser lida: %1 Nenhum backup pode ser feito "
                            "nela. O que fazer: chame o suporte e mostre esta mensagem.")
                 .arg(QString::fromStdString(estado.unreadable)),
             QStringLiteral("A pasta de backup pode ser lida de novo.")});
    // A backup without a window never makes it: its disk may be the one not plugged in.
    else if (estado.folder_missing)
        lista.push_back(
            {QStringLiteral("destino"), Gravidade::Grave, agora,
             QStringLiteral("a pasta de backup não existe"),
             QStringLiteral("A pasta de backup não existe (um disco que não está conectado?): "
                            "nenhum backup agendado pode ser feito nela. O que fazer: conecte o disco de "
                            "backup; se ele está conectado, chame o suporte."),
             QStringLiteral("A pasta de backup existe de novo.")});
}

// Looks only at the latest attempt: none at all, or a complete one, gives no problem. An
// incomplete backup is Atencao, while a cancelled one and any other outcome are Grave.
void tentativa(const platform::BackupStatus& estado, std::vector<Problema>& lista) {
    if (!estado.last_attempt || estado.last_attempt->outcome == platform::JournalOutcome::Complete)
        return;
    const platform::JournalEntry& entrada = *estado.last_attempt;
    const QDateTime ultimo = feito(estado);
    // Starts with a space because the format joins it straight to the full stop before it, as in
    // "falhou: disco cheio. O último backup completo é de …".
    const QString desde = ultimo.isValid()
                              ? QStringLiteral(" O último backup completo é de %1.").arg(quando(ultimo))
                              : QStringLiteral(" Não há nenhum backup completo nesta pasta.");
    const QString resolvido = QStringLiteral("O backup voltou a funcionar: o mais novo está completo.");
    // The strings go to arg() in a single call, which replaces the placeholders in one pass, so a
    // "%1" inside a note from the history stays as text.
    if (entrada.outcome == platform::JournalOutcome::Incomplete)
        lista.push_back(
            {QStringLiteral("backup"), Gravidade::Atencao, fim(entrada),
             QStringLiteral("o backup ficou incompleto"),
             QStringLiteral("O backup de %1 ficou incompleto%2. O que fazer: veja no histórico o que "
                            "ficou de fora e feche os programas que usam esses arquivos antes do "
                            "próximo backup.")
                 .arg(quando(fim(entrada)), nota(entrada)),
             resolvido});
    else
        lista.push_back(
            {QStringLiteral("backup"), Gravidade::Grave, fim(entrada),
             entrada.outcome == platform::JournalOutcome::Cancelled ? QStringLiteral("o backup foi cancelado")
                                                                    : QStringLiteral("o backup falhou"),
             QStringLiteral("O backup de %1 %2%3.%4 %5")
                 .arg(quando(fim(entrada)),
                      entrada.outcome == platform::JournalOutcome::Cancelled ? QStringLiteral("foi cancelado")
                                                                             : QStringLiteral("falhou"),
                      nota(entrada), desde, kOqueFazerBackup),
             resolvido});
}

// Reports a newest complete backup that is too old. A limit of zero or less turns it off, and with
// no complete backup there is no day to count from, so nothing is added here.
void antigo(const platform::BackupStatus& estado, const QDateTime& agora, const LimitesDosAvisos& limites,
            std::vector<Problema>& lista) {
    const QDateTime ultimo = feito(estado);
    // daysTo counts calendar dates, not spans of 24 hours: a backup that ended at 23:50 is one day
    // old at 00:10.
    if (limites.dias_sem_backup <= 0 || !ultimo.isValid() || ultimo.daysTo(agora) < limites.dias_sem_backup)
        return;
    // The start is the midnight at which the limit was reached, not `agora`, so it stays the same
    // on later calls. With a limit of 3, a backup of the 10th gives the 13th at 00:00, while the
    // text goes on counting the days.
    lista.push_back({QStringLiteral("sem_backup"), Gravidade::Grave,
                     QDateTime(ultimo.date().addDays(limites.dias_sem_backup), QTime(0, 0)),
                     QStringLiteral("sem backup há %1 dias").arg(ultimo.daysTo(agora)),
                     QStringLiteral("Nenhum backup completo há %1 dias: o último é de %2. %3")
                         .arg(ultimo.daysTo(agora))
                         .arg(quando(ultimo), kOqueFazerBackup),
                     QStringLiteral("Há de novo um backup completo recente.")});
}

// Only the latest verification counts, and only when it found defects or could not be finished;
// any other outcome adds nothing. Both cases share one key and one advice and differ in wording.
void verificacao(const platform::BackupStatus& estado, std::vector<Problema>& lista) {
    if (!estado.last_verification)
        return;
    const platform::JournalEntry& entrada = *estado.last_verification;
    const bool defeitos = entrada.outcome == platform::JournalOutcome::VerificationFound;
    if (!defeitos && entrada.outcome != platform::JournalOutcome::VerificationFailed)
        return;
    lista.push_back(
        {QStringLiteral("verificacao"), Gravidade::Grave, fim(entrada),
         defeitos ? QStringLiteral("a verificação encontrou defeitos")
                  : QStringLiteral("a verificação falhou"),
         QStringLiteral("A verificação do backup «%1», em %2, %3%4. O que fazer: faça um novo backup "
                        "hoje; se a verificação dele também achar defeitos, o disco de backup pode "
                        "estar falhando: chame o suporte.")
             .arg(nome_do_backup(entrada), quando(fim(entrada)),
                  defeitos ? QStringLiteral("encontrou defeitos") : QStringLiteral("falhou"), nota(entrada)),
         QStringLiteral("O backup mais novo não tem defeitos conhecidos.")});
}

// Only a failed latest test is a problem; having no test on record is not reported.
void teste(const platform::BackupStatus& estado, std::vector<Problema>& lista) {
    if (!estado.last_restore_test ||
        estado.last_restore_test->outcome != platform::JournalOutcome::RestoreTestFailed)
        return;
    const platform::JournalEntry& entrada = *estado.last_restore_test;
    lista.push_back(
        {QStringLiteral("teste"), Gravidade::Grave, fim(entrada),
         QStringLiteral("o teste de restauração falhou"),
         QStringLiteral("O teste de restauração do backup «%1», em %2, falhou%3. Esse backup pode não "
                        "servir no dia em que for preciso. O que fazer: chame o suporte e mostre "
                        "esta mensagem.")
             .arg(nome_do_backup(entrada), quando(fim(entrada)), nota(entrada)),
         QStringLiteral("O último teste de restauração passou.")});
}

// May add two entries under different keys. The first depends on the last sending in the history
// alone; the second on the configured limits and the age of the last complete sending. A failed
// sending after a long gap therefore yields both.
void externa(const platform::BackupStatus& estado, const QDateTime& agora, const LimitesDosAvisos& limites,
             std::vector<Problema>& lista) {
    const QString resolvido = QStringLiteral("A cópia externa voltou a funcionar.");
    if (estado.last_offsite &&
        (estado.last_offsite->outcome == platform::JournalOutcome::OffsiteFailed ||
         estado.last_offsite->outcome == platform::JournalOutcome::OffsiteIncomplete)) {
        const platform::JournalEntry& entrada = *estado.last_offsite;
        lista.push_back(
            {QStringLiteral("externa"), Gravidade::Atencao, fim(entrada),
             QStringLiteral("a cópia externa falhou"),
             QStringLiteral("O envio do backup «%1» para a cópia externa, em %2, %3%4. Os backups "
                            "deste computador estão bem, mas não há cópia deles fora da loja. O que "
                            "fazer: confira a internet (ou o disco da cópia externa); se o próximo "
                            "envio falhar também, chame o suporte.")
                 .arg(nome_do_backup(entrada), quando(fim(entrada)),
                      entrada.outcome == platform::JournalOutcome::OffsiteIncomplete
                          ? QStringLiteral("ficou incompleto")
                          : QStringLiteral("falhou"),
                      nota(entrada)),
             resolvido});
    }
    // Without a complete backup there is nothing to send and no date to count from, so the age
    // check ends here.
    if (!limites.com_copia_externa || limites.dias_sem_copia_externa <= 0 || estado.newest.empty())
        return;
    // Left invalid when nothing was ever sent; the title and text below use that to choose between
    // "há %1 dias" and "nunca foi enviada".
    const QDateTime enviada = estado.last_offsite_sent ? fim(*estado.last_offsite_sent) : QDateTime();
    // Never sent: the oldest day it could have been is the newest backup's, no earlier.
    const QDateTime desde = enviada.isValid() ? enviada : feito(estado);
    // The same calendar count as in antigo: with a limit of 7, a copy sent on the 1st becomes a
    // problem on the 8th at 00:00, whatever the hour it was sent.
    if (desde.daysTo(agora) < limites.dias_sem_copia_externa)
        return;
    lista.push_back(
        {QStringLiteral("sem_copia_externa"), Gravidade::Atencao,
         QDateTime(desde.date().addDays(limites.dias_sem_copia_externa), QTime(0, 0)),
         enviada.isValid() ? QStringLiteral("sem cópia externa há %1 dias").arg(enviada.daysTo(agora))
                           : QStringLiteral("a cópia externa nunca foi enviada"),
         (enviada.isValid() ? QStringLiteral("Nenhuma cópia externa completa há %1 dias: a última é "
                                             "de %2.")
                                  .arg(enviada.daysTo(agora))
                                  .arg(quando(enviada))
                            : QStringLiteral("A cópia externa está configurada, mas nenhum backup foi "
                                             "enviado para ela.")) +
             QStringLiteral(" O que fazer: deixe o computador ligado e com internet na hora do "
                            "backup; se continuar assim, chame o suporte."),
         QStringLiteral("Há de novo uma cópia externa recente.")});
}

} // namespace

std::vector<Problema> problemas_do_destino(const platform::BackupStatus& estado, const QDateTime& agora,
                                           const LimitesDosAvisos& limites) {
    std::vector<Problema> lista;
    destino(estado, agora, lista);
    tentativa(estado, lista);
    antigo(estado, agora, limites, lista);
    verificacao(estado, lista);
    teste(estado, lista);
    externa(estado, agora, limites, lista);
    // The sort must be stable: entries of equal severity keep the order of the calls above, so a
    // destination problem stays ahead of a failed backup of the same severity. The comparison uses
    // the enum's own order, highest value first.
    std::stable_sort(lista.begin(), lista.end(), [](const Problema& um, const Problema& outro) {
        return um.gravidade > outro.gravidade;
    });
    return lista;
}

// Gives the next midnight at which antigo or the age check of externa would start to report, if
// the state stays as it is. Those are the two whose condition depends on the clock. The result is
// invalid when no such moment lies ahead.
QDateTime proxima_mudanca_pelo_tempo(const platform::BackupStatus& estado, const QDateTime& agora,
                                     const LimitesDosAvisos& limites) {
    QDateTime proxima;
    // Keeps the earliest midnight still to come. With a backup of the 10th and a limit of 3, and a
    // sending of the 8th and a limit of 7, the candidates are the 13th and the 15th: asked on the
    // 12th it gives the 13th, asked on the 14th it gives the 15th.
    const auto considera = [&](const QDateTime& base, int dias) {
        if (!base.isValid() || dias <= 0)
            return;
        // Days as the problem counts them, the calendar's: it begins at that day's midnight.
        const QDateTime quando(base.date().addDays(dias), QTime(0, 0));
        // Strictly later than `agora`: a midnight already reached has its problem in the list, and
        // returning it would announce a change that has happened.
        if (quando > agora && (!proxima.isValid() || quando < proxima))
            proxima = quando;
    };
    considera(feito(estado), limites.dias_sem_backup);
    // The same conditions and starting date as in externa, including the newest backup's date when
    // nothing was ever sent.
    if (limites.com_copia_externa && !estado.newest.empty())
        considera(estado.last_offsite_sent ? fim(*estado.last_offsite_sent) : feito(estado),
                  limites.dias_sem_copia_externa);
    return proxima;
}
