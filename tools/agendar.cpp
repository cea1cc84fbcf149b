/*
 * Turns the daily backup timer on at a chosen time, or off, by driving systemctl. Switching on
 * enables the packaged timers, writes the time to a drop-in file and, where systemd is running,
 * reloads and restarts them; switching off disables and stops them but leaves the drop-in file.
 * Each failed check or step throws, so `Sucesso` is returned only after the whole sequence.
 */
#include "agenda_backup.h"
#include "comandos.h"
#include "system/child_process.h"
#include "valor_campo.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>
#include <unistd.h>

extern char** environ;

namespace comandos {
namespace {

// Where the administrator's changes to a packaged unit go, so an upgrade of the package keeps them.
const QString pasta_do_horario =
    QStringLiteral("/etc/systemd/system/%1.d").arg(QLatin1String(kTimerDoBackup));

// The message repeats `comando`, so the user can run the same request again with sudo.
void exige_superusuario(const QString& comando) {
    if (::geteuid() != 0)
        throw std::runtime_error(
            QStringLiteral("O backup automático é do sistema: use sudo gerenciador-backup-config %1.")
                .arg(comando)
                .toStdString());
}

// Waits for the result and throws unless the program succeeded, so callers can rely on the order
// of their calls.
void systemctl(const std::vector<std::string>& argumentos) {
    const std::string programa = QStandardPaths::findExecutable(QStringLiteral("systemctl")).toStdString();
    if (programa.empty())
        throw std::runtime_error("Este computador não tem o systemctl, que liga o backup automático.");
    std::vector<std::string> ambiente;
    for (char** variavel = environ; *variavel != nullptr; ++variavel)
        ambiente.emplace_back(*variavel);
    const auto [saida, fim] = platform::RunProgram(programa, argumentos, ambiente);
    // Only the first line of the error output is quoted. With no line break `find` gives `npos`,
    // and `substr` then takes the whole text.
    if (!fim.Succeeded())
        throw std::runtime_error("O systemctl recusou o pedido (" +
                                 fim.errors.substr(0, fim.errors.find('\n')) +
                                 "). O pacote gerenciador-backup está instalado?");
}

// Whether systemd runs this machine (else only the unit files change, as in a chroot).
bool systemd_em_execucao() { return QFileInfo(QStringLiteral("/run/systemd/system")).isDir(); }

} // namespace

int agendar(const QString& horario, QTextStream& saida) {
    const QRegularExpressionMatch hora =
        QRegularExpression(QStringLiteral("^([01][0-9]|2[0-3]):([0-5][0-9])$")).match(horario);
    // Hours need two digits: 08:30 passes, while 8:30 and 24:00 are refused. This comes before the
    // superuser check, so a mistyped time is reported without sudo.
    if (!hora.hasMatch())
        throw ValorInvalido(QStringLiteral("O horário «%1» não é válido: use HH:MM, de 00:00 a 23:59.")
                                .arg(horario)
                                .toStdString());
    exige_superusuario(QStringLiteral("agendar %1").arg(horario));
    // Refused where the package did not install the timers, before anything is written. The
    // restore test's runs after the backup, when [teste] a_cada_dias says one is due.
    systemctl({"enable", kTimerDoBackup, kTimerDoTeste});
    QDir().mkpath(pasta_do_horario);
    // QSaveFile writes to a temporary file and replaces the real one at `commit`, so a failed
    // write leaves the earlier schedule as it was.
    QSaveFile arquivo(pasta_do_horario + QStringLiteral("/horario.conf"));
    // The empty `OnCalendar=` clears the times set by the packaged unit; without it the new time
    // would be added to them. For 02:30 the last line is `OnCalendar=*-*-* 02:30:00`.
    const QByteArray conteudo =
        QStringLiteral("# Gravado por gerenciador-backup-config agendar: a hora do backup "
                       "automático.\n[Timer]\nOnCalendar=\nOnCalendar=*-*-* %1:00\n")
            .arg(horario)
            .toUtf8();
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(conteudo) != conteudo.size() ||
        !arquivo.commit())
        throw std::runtime_error(QStringLiteral("Não foi possível gravar %1: %2")
                                     .arg(arquivo.fileName(), arquivo.errorString())
                                     .toStdString());
    if (systemd_em_execucao()) {
        // The reload must come first: a restart alone would use the unit definitions systemd
        // already has in memory, with the old time.
        systemctl({"daemon-reload"});
        systemctl({"restart", kTimerDoBackup, kTimerDoTeste});
    }
    saida << QStringLiteral("Backup automático: todo dia às %1.\n").arg(horario);
    return Sucesso;
}

int desligar(QTextStream& saida) {
    exige_superusuario(QStringLiteral("desligar"));
    // Disabling only keeps the timers from starting at the next boot; those already running need
    // the stop below.
    systemctl({"disable", kTimerDoBackup, kTimerDoTeste});
    if (systemd_em_execucao())
        systemctl({"stop", kTimerDoBackup, kTimerDoTeste});
    saida << QStringLiteral("Backup automático: desligado.\n");
    return Sucesso;
}

} // namespace comandos
