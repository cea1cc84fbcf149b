#pragma once

#include "copy/copy_types.h"
#include "estado_servico.h"
#include "posix/file_operations.h"
#include "sequencia_backup.h"

#include <QStringList>
#include <QTextStream>
#include <atomic>

// gerenciador-backup-cli: the window's backup with no window, for schedulers and monitoring
// scripts, and the destination's status, history and verification.
namespace cli {

enum Saida { Completo = 0, Incompleto = 1, Falhou = 2, UsoIncorreto = 3 };

// Where the program writes: what it reports, its errors, and whether the report goes to a
// terminal (progress redrawn in place) or to a log.
struct Terminal {
    QTextStream& saida;
    QTextStream& erro;
    bool interativo = false;
    // Run by the backup service for a window that follows it: where its state goes too.
    RelatorDoServico* servico = nullptr;
};

// The whole program: its arguments (its name first) to its exit code. `cancelar`, set from
// outside (a signal), stops a backup or a verification cleanly.
int programa(const QStringList& argumentos, platform::FileOperations& arquivos, Terminal& terminal,
             std::atomic<bool>& cancelar);

// The commands, on the dated backups below `destino`.
int backup(const QString& destino, platform::FileErrorAnswer ao_falhar, platform::FileOperations& arquivos,
           Terminal& terminal, std::atomic<bool>& cancelar);
int verificar(const QString& destino, const QString& data, Terminal& terminal, std::atomic<bool>& cancelar);
int historico(const QString& destino, bool tsv, Terminal& terminal);
int estado(const QString& destino, Terminal& terminal);
// Writes the destination's metrics file for Prometheus' node exporter ([avisos] pasta_metricas).
int metricas(const QString& destino, Terminal& terminal);
// The restore of the backup `data` (the newest, if empty) into the data folder the settings name,
// only with `sim`; with `arquivos`, of those files and folders of it into the new folder `para`.
int restaurar(const QString& destino, const QString& data, bool sim, const QStringList& arquivos,
              const QString& para, platform::FileOperations& operacoes, Terminal& terminal,
              std::atomic<bool>& cancelar);
// The off-site copy by hand: externo enviar [DATA] | listar | verificar | restaurar DATA (into the
// new folder `para`).
int externo(const QString& destino, const QStringList& argumentos, const QString& para, Terminal& terminal,
            std::atomic<bool>& cancelar);
int restaurar_banco(const QString& destino, const QString& data, const QString& novo, Terminal& terminal);
// The restore test of the backup `data` (the newest, if empty): restored into a scratch folder on
// the destination's disk, every table opened and checked; nothing else is touched.
// With `se_devido`, only when the last test is [teste] a_cada_dias days old or more.
int testar_restauracao(const QString& destino, const QString& data, bool se_devido,
                       platform::FileOperations& arquivos, Terminal& terminal, std::atomic<bool>& cancelar);

// The exit code of how a backup or a verification ended.
int codigo_de_saida(Desfecho desfecho);

// The backup a command names: the date given (dd.mm.aaaa or dd/mm/aaaa) or, with none, the newest
// complete backup at `destino`. Nothing, the reason told and `codigo` set, when there is none.
std::optional<QString> backup_pedido(const QString& destino, const QString& data, Terminal& terminal,
                                     int& codigo);

// Runs `trabalho` on a thread of its own, calling `mostra` every fifth of a second meanwhile
// and once more at the end; raises what the work raised.
void com_progresso(const std::function<void()>& trabalho, const std::function<void()>& mostra);

} // namespace cli
