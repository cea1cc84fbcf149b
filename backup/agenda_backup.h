#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <string>

// The nightly backup's timer as the service manager has it.
struct AgendaDoBackup {
    bool ligada = false; // the timer runs: the backup will start by itself
    QString calendario;  // when it elapses, as the timer says it ("*-*-* 22:00:00")
    QDateTime proxima;   // its next elapse; invalid when none is due
};

// The timer's unit, which the package installs and `gerenciador-backup-config agendar` sets.
inline constexpr char kTimerDoBackup[] = "gerenciador-backup.timer";
// The restore test's, turned on and off with it.
inline constexpr char kTimerDoTeste[] = "gerenciador-backup-teste.timer";

// Reads `systemctl show` of the timer (with --timestamp=unix): nothing where the machine has no
// such timer (the program installed without its package).
std::optional<AgendaDoBackup> agenda_de_systemctl(const std::string& saida);

// The main window's line: "Backup automático: todo dia às 22:00 (próximo: hoje 22:00)", or
// "Backup automático: desligado"; empty where there is no timer.
QString texto_da_agenda(const std::optional<AgendaDoBackup>& agenda, const QDateTime& agora);
