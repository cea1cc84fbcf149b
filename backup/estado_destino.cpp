#include "estado_destino.h"

#include "numeros.h"
#include "relato_copia.h"

#include <QDate>
#include <filesystem>

namespace {

// When a line of the history says an attempt ended, in local time.
QDateTime fim(const platform::JournalEntry& entrada) { return QDateTime::fromSecsSinceEpoch(entrada.end); }

QString quando(const QDateTime& momento) { return momento.toString(QStringLiteral("dd/MM/yyyy HH:mm")); }

// The line is short: the year only when it is not this one.
QString quando_curto(const QDateTime& momento, const QDateTime& agora) {
    return momento.date().year() == agora.date().year() ? momento.toString(QStringLiteral("dd/MM HH:mm"))
                                                        : quando(momento);
}

QString arquivos(std::uint64_t quantos) {
    return contagem(quantos, QStringLiteral("arquivo"), QStringLiteral("arquivos"));
}

struct Tentativa {
    QString curta; // for the line: "Falhou em 13/12 18:10"
    QString frase; // for the tip: "falhou"
};

// A failed, incomplete or cancelled attempt as the line and the tip say it; nothing for a
// complete one.
std::optional<Tentativa> tentativa_sem_backup(const platform::JournalEntry& entrada, const QDateTime& agora) {
    const QString momento = quando_curto(fim(entrada), agora);
    if (entrada.outcome == platform::JournalOutcome::Failed)
        return Tentativa{QStringLiteral("Falhou em %1").arg(momento), QStringLiteral("falhou")};
    if (entrada.outcome == platform::JournalOutcome::Incomplete)
        return Tentativa{QStringLiteral("Incompleto em %1").arg(momento),
                         QStringLiteral("terminou incompleta")};
    if (entrada.outcome == platform::JournalOutcome::Cancelled)
        return Tentativa{QStringLiteral("Cancelado em %1").arg(momento), QStringLiteral("foi cancelada")};
    return std::nullopt;
}

QString historia_da_tentativa(const platform::JournalEntry& entrada, const Tentativa& tentativa) {
    QString frase =
        QStringLiteral("A última tentativa, em %1, %2.").arg(quando(fim(entrada)), tentativa.frase);
    if (!entrada.note.empty())
        frase += u' ' + QString::fromStdString(entrada.note);
    return frase;
}

// The newest backup's verification: a piece for the line (empty when there is nothing worth
// the room), a sentence for the tip, and whether it calls for attention.
struct Verificacao {
    QString curta;
    QString frase;
    bool alerta = false;
};

Verificacao verificacao(const platform::BackupStatus& estado) {
    if (!estado.last_verification)
        return {{}, QStringLiteral("Ainda não foi verificado."), false};
    const platform::JournalEntry& entrada = *estado.last_verification;
    const QString data = fim(entrada).toString(QStringLiteral("dd/MM/yyyy"));
    if (entrada.outcome == platform::JournalOutcome::VerificationPassed)
        return {QStringLiteral("verificado"), QStringLiteral("Verificado em %1, sem defeitos.").arg(data),
                false};
    if (entrada.outcome == platform::JournalOutcome::VerificationCancelled)
        return {{}, QStringLiteral("A verificação de %1 foi cancelada.").arg(data), false};
    if (entrada.outcome == platform::JournalOutcome::VerificationFound)
        return {QStringLiteral("a verificação achou defeitos"),
                QStringLiteral("A verificação de %1 encontrou defeitos: %2.")
                    .arg(data, QString::fromStdString(entrada.note)),
                true};
    return {QStringLiteral("a verificação falhou"),
            QStringLiteral("A verificação de %1 falhou: %2").arg(data, QString::fromStdString(entrada.note)),
            true};
}

// The destination's place, when it does not protect the data: a warning and a sentence for the tip.
void acrescenta_disco(const platform::BackupStatus& estado, TextoEstado& texto) {
    if (!estado.same_disk_as_data)
        return;
    texto.disco = QStringLiteral("no mesmo disco dos dados: não protege contra defeito do disco");
    texto.detalhe += QStringLiteral(
        "\nA pasta de destino fica no mesmo disco que a pasta de dados: um defeito desse disco perde os "
        "dados e os backups juntos. Faça o backup num disco externo ou em outro computador.");
}

// The newest backup's size in the operator's words: what the backup holds and what of it this
// backup wrote, at three lengths for the line, and whole for the tip.
struct Medida {
    QString longa; // "3.052 arquivos, 892 MB (162 MB novos; o resto sem alteração desde o backup anterior)"
    QString media; // "3.052 arquivos, 892 MB (162 MB novos)"
    QString curta; // "892 MB, 162 MB novos"
    QString total; // "3.052 arquivos, 892 MB"
    QString explicacao; // the tip's sentence on what was written
};

Medida medida_do_backup(const platform::JournalEntry& entrada) {
    Medida medida;
    const QString inteiro = tamanho(entrada.bytes_copied + entrada.bytes_linked);
    medida.total =
        QStringLiteral("%1, %2").arg(arquivos(entrada.files_copied + entrada.files_linked), inteiro);
    if (entrada.files_linked == 0) { // a first backup: everything in it was written
        medida.longa = medida.media = medida.total;
        medida.curta = inteiro;
        return medida;
    }
    const QString novos = entrada.bytes_copied == 0
                              ? QStringLiteral("nada novo")
                              : QStringLiteral("%1 novos").arg(tamanho(entrada.bytes_copied));
    medida.longa =
        QStringLiteral("%1 (%2; o resto sem alteração desde o backup anterior)").arg(medida.total, novos);
    medida.media = QStringLiteral("%1 (%2)").arg(medida.total, novos);
    medida.curta = QStringLiteral("%1, %2").arg(inteiro, novos);
    medida.explicacao =
        QStringLiteral(
            " Desse total, %1 foram gravados neste backup; o resto não mudou desde o backup anterior "
            "e é compartilhado com ele, sem ocupar o disco de novo.")
            .arg(tamanho(entrada.bytes_copied));
    return medida;
}

// A line that calls for attention, with its tip and, when given, a shorter telling.
TextoEstado em_alerta(const QString& linha, const QString& detalhe, const QString& curta) {
    TextoEstado texto;
    texto.linha = linha;
    texto.detalhe = detalhe;
    texto.alerta = true;
    if (!curta.isEmpty())
        texto.curtas << curta;
    return texto;
}

// What the folders and the history tell.
TextoEstado texto_dos_backups(const platform::BackupStatus& estado, const QDateTime& agora, int dias_aviso) {
    if (!estado.absent_disk.empty()) {
        const QString linha = QStringLiteral("O disco de backup não está montado em %1")
                                  .arg(entre_aspas(std::filesystem::path(estado.absent_disk)));
        return em_alerta(linha,
                         linha +
                             QStringLiteral(": conecte-o (ou monte-o). Sem ele, a pasta de destino fica no "
                                            "disco do sistema, e nenhum backup é feito nela."),
                         QStringLiteral("O disco de backup não está montado"));
    }
    if (!estado.unreadable.empty()) {
        const QString linha = QStringLiteral("Não foi possível ler esta pasta: %1.")
                                  .arg(QString::fromStdString(estado.unreadable));
        return em_alerta(linha, linha, QStringLiteral("Não foi possível ler esta pasta"));
    }
    const auto tentativa =
        estado.last_attempt ? tentativa_sem_backup(*estado.last_attempt, agora) : std::nullopt;
    if (estado.newest.empty()) {
        TextoEstado texto = em_alerta(QStringLiteral("Nenhum backup completo nesta pasta"), {}, {});
        QStringList historia{texto.linha,
                             estado.folder_missing
                                 ? QStringLiteral("A pasta ainda não existe; o primeiro backup a cria.")
                                 : QStringLiteral("Não há nesta pasta nenhum backup completo feito por este "
                                                  "programa.")};
        if (tentativa)
            historia << historia_da_tentativa(*estado.last_attempt, *tentativa);
        texto.detalhe = historia.join(u'\n');
        return texto;
    }

    QDateTime feito = estado.newest_entry ? fim(*estado.newest_entry) : QDateTime();
    if (!feito.isValid())
        feito = QDateTime::fromSecsSinceEpoch(estado.newest_finished);
    const Medida medida = estado.newest_entry ? medida_do_backup(*estado.newest_entry) : Medida{};
    const Verificacao verificado = verificacao(estado);

    QStringList avisos;   // for the line
    QStringList historia; // for the tip
    if (tentativa) {
        avisos << tentativa->curta;
        historia << historia_da_tentativa(*estado.last_attempt, *tentativa);
    }
    const qint64 dias = feito.daysTo(agora);
    if (dias_aviso > 0 && dias >= dias_aviso) {
        avisos << QStringLiteral("Sem backup há %1 dias").arg(dias);
        historia << QStringLiteral("Nenhum backup completo há %1 dias.").arg(dias);
    }
    historia << QStringLiteral("Último backup completo: %1%2, na pasta «%3».%4")
                    .arg(quando(feito),
                         medida.total.isEmpty() ? QString() : QStringLiteral(", ") + medida.total,
                         QString::fromStdString(estado.newest), medida.explicacao)
             << verificado.frase;

    // The line has room for one story: what calls for attention, else the size of the backup, told
    // at each length the place may take.
    const auto linha_com = [&](const QString& tamanho_do_backup) {
        QStringList linha;
        if (avisos.isEmpty()) {
            linha << QStringLiteral("Último backup: %1").arg(quando_curto(feito, agora));
            if (!tamanho_do_backup.isEmpty() && !verificado.alerta)
                linha << tamanho_do_backup;
        } else {
            linha << avisos << QStringLiteral("último backup: %1").arg(quando_curto(feito, agora));
        }
        if (!verificado.curta.isEmpty())
            linha << verificado.curta;
        return linha.join(QStringLiteral(" · "));
    };
    TextoEstado texto;
    texto.linha = linha_com(medida.longa);
    texto.detalhe = historia.join(u'\n');
    texto.alerta = !avisos.isEmpty() || verificado.alerta;
    // Shorter: the size told in fewer words, then left out; at last the first part alone.
    const QString primeira = linha_com(QString()).section(QStringLiteral(" · "), 0, 0);
    for (const QString& outra :
         {linha_com(medida.media), linha_com(medida.curta), linha_com(QString()), primeira})
        if (outra != texto.linha && !texto.curtas.contains(outra))
            texto.curtas << outra;
    return texto;
}

// The off-site copy, once the destination's history has a sending or a repository is configured:
// when it last went, red when that failed, never happened or is as old as the warning's days.
void acrescenta_externa(const platform::BackupStatus& estado, const QDateTime& agora, int dias_aviso,
                        bool com_copia_externa, TextoEstado& texto) {
    if (!estado.last_offsite) {
        if (com_copia_externa) {
            texto.externa = QStringLiteral("Cópia externa: nunca enviada");
            texto.externa_alerta = true;
            texto.detalhe += QStringLiteral("\nA cópia externa está configurada, mas nenhum backup desta "
                                            "pasta foi enviado para ela ainda.");
        }
        return;
    }
    const bool falhou = estado.last_offsite->outcome != platform::JournalOutcome::OffsiteSent;
    QString parte;
    QString frase;
    bool velha = true;
    if (estado.last_offsite_sent) {
        const QDateTime enviada = fim(*estado.last_offsite_sent);
        velha = dias_aviso > 0 && enviada.daysTo(agora) >= dias_aviso;
        parte = QStringLiteral("Cópia externa: %1").arg(enviada.toString(QStringLiteral("dd/MM HH:mm")));
        frase = QStringLiteral("Última cópia externa: %1, do backup «%2».")
                    .arg(quando(enviada),
                         QString::fromStdString(
                             std::filesystem::path(estado.last_offsite_sent->folder).filename().string()));
    } else {
        parte = QStringLiteral("Cópia externa: nenhuma");
        frase = QStringLiteral("Nenhuma cópia externa foi enviada ainda.");
    }
    if (falhou) {
        const platform::JournalOutcome como = estado.last_offsite->outcome;
        parte += como == platform::JournalOutcome::OffsiteIncomplete
                     ? QStringLiteral(" (a última ficou incompleta)")
                     : QStringLiteral(" (a última falhou)");
        frase += QStringLiteral(" O último envio, em %1, %2: %3")
                     .arg(quando(fim(*estado.last_offsite)),
                          como == platform::JournalOutcome::OffsiteCancelled ? QStringLiteral("foi cancelado")
                          : como == platform::JournalOutcome::OffsiteIncomplete
                              ? QStringLiteral("ficou incompleto")
                              : QStringLiteral("falhou"),
                          QString::fromStdString(estado.last_offsite->note));
    }
    texto.externa = parte;
    texto.detalhe += u'\n' + frase;
    texto.externa_alerta = falhou || velha;
}

// The last restore test, once the history has one: of which backup, and how it ended; red when it
// failed or is older than two periods.
void acrescenta_teste(const platform::BackupStatus& estado, const QDateTime& agora, int dias_entre_testes,
                      TextoEstado& texto) {
    if (!estado.last_restore_test)
        return;
    const platform::JournalEntry& teste = *estado.last_restore_test;
    const bool passou = teste.outcome == platform::JournalOutcome::RestoreTestPassed;
    const QDate dia =
        QDate::fromString(QString::fromStdString(std::filesystem::path(teste.folder).filename().string()),
                          QStringLiteral("dd.MM.yyyy"));
    const bool velho = dias_entre_testes > 0 && fim(teste).daysTo(agora) > 2 * dias_entre_testes;
    texto.teste = QStringLiteral("Testado: %1 %2")
                      .arg(dia.toString(QStringLiteral("dd/MM")),
                           passou ? QStringLiteral("ok") : QStringLiteral("falhou"));
    texto.teste_alerta = !passou || velho;
    texto.detalhe += QStringLiteral("\nÚltimo teste de restauração, em %1: %2")
                         .arg(quando(fim(teste)), QString::fromStdString(teste.note));
    if (velho)
        texto.detalhe +=
            QStringLiteral(" Ele tem mais de %1 dias: teste de novo.").arg(2 * dias_entre_testes);
}

} // namespace

TextoEstado texto_estado(const platform::BackupStatus& estado, const QDateTime& agora, int dias_aviso,
                         bool com_copia_externa, int dias_entre_testes) {
    TextoEstado texto = texto_dos_backups(estado, agora, dias_aviso);
    if (estado.unreadable.empty() && estado.absent_disk.empty()) {
        acrescenta_externa(estado, agora, dias_aviso, com_copia_externa, texto);
        acrescenta_teste(estado, agora, dias_entre_testes, texto);
        acrescenta_disco(estado, texto);
    }
    return texto;
}
