/*
 * Turns the service manager's property lines into a timer record, then that record into one
 * Portuguese sentence. Parsing keeps the timer's own calendar text, and the wording is chosen only
 * when the sentence is built. The current time is passed in, so the result depends on the
 * arguments and the local time zone.
 */
#include "agenda_backup.h"

#include <QRegularExpression>
#include <QStringList>

std::optional<AgendaDoBackup> agenda_de_systemctl(const std::string& saida) {
    QString carregada;
    QString ativa;
    AgendaDoBackup agenda;
    for (const QString& linha : QString::fromStdString(saida).split(u'\n')) {
        const QString chave = linha.section(u'=', 0, 0);
        // Takes everything after the first equals sign, so a value holding "OnCalendar=" stays
        // whole.
        const QString valor = linha.section(u'=', 1);
        if (chave == u"LoadState") {
            carregada = valor;
        } else if (chave == u"ActiveState") {
            ativa = valor;
        } else if (chave == u"TimersCalendar") {
            // "{ OnCalendar=*-*-* 22:00:00 ; next_elapse=... }"
            const QRegularExpressionMatch achado =
                QRegularExpression(QStringLiteral("OnCalendar=([^;}]*[^ ;}])")).match(valor);
            // The pattern's last character cannot be a space, so the example above yields "*-*-*
            // 22:00:00" without the blank before the semicolon.
            if (achado.hasMatch())
                agenda.calendario = achado.captured(1);
        } else if (chave == u"NextElapseUSecRealtime" && valor.startsWith(u'@')) {
            bool numero = false;
            const qint64 segundos = valor.mid(1).toLongLong(&numero);
            // "@0" or text that is not a number leaves the date invalid, and the sentence then
            // omits the next run.
            if (numero && segundos > 0)
                agenda.proxima = QDateTime::fromSecsSinceEpoch(segundos);
        }
    }
    // Tested after the loop, so the order of the properties does not matter; output without
    // LoadState also gives nothing.
    if (carregada != u"loaded")
        return std::nullopt;
    agenda.ligada = ativa == u"active";
    return agenda;
}

namespace {

// "todo dia às 22:00" for a daily time; the timer's own words for anything else.
QString periodo(const QString& calendario) {
    // Only zero seconds match: "*-*-* 9:05:00" becomes "09:05", while "*-*-* 22:00:30" is returned
    // as it came.
    const QRegularExpressionMatch diario =
        QRegularExpression(QStringLiteral("^(?:\\*-\\*-\\* |daily )?(\\d{1,2}):(\\d{2})(?::00)?$"))
            .match(calendario);
    if (diario.hasMatch())
        return QStringLiteral("todo dia às %1:%2")
            .arg(diario.captured(1).rightJustified(2, u'0'), diario.captured(2));
    if (calendario == u"daily")
        return QStringLiteral("todo dia à meia-noite");
    return calendario;
}

QString quando(const QDateTime& momento, const QDateTime& agora) {
    const QString hora = momento.toString(QStringLiteral("HH:mm"));
    // Counts calendar days, not spans of 24 hours: from 23:00 to 01:00 is one day, "amanhã".
    const qint64 dias = agora.date().daysTo(momento.date());
    if (dias == 0)
        return QStringLiteral("hoje ") + hora;
    if (dias == 1)
        return QStringLiteral("amanhã ") + hora;
    return momento.toString(QStringLiteral("dd/MM HH:mm"));
}

} // namespace

QString texto_da_agenda(const std::optional<AgendaDoBackup>& agenda, const QDateTime& agora) {
    if (!agenda)
        return {};
    if (!agenda->ligada)
        return QStringLiteral("Backup automático: desligado");
    QString texto = QStringLiteral("Backup automático: ") + periodo(agenda->calendario);
    if (agenda->proxima.isValid())
        texto += QStringLiteral(" (próximo: %1)").arg(quando(agenda->proxima.toLocalTime(), agora));
    return texto;
}
