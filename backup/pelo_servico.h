#pragma once

#include "agenda_backup.h"
#include "interacao.h"
#include "sequencia_backup.h"
#include "store/backup_layout.h"

#include <filesystem>
#include <string>

// What the window asks of the backup service, which alone writes an installation's protected
// destination: the day's backup, the verification of a backup, the restore of a backup, the
// restore test of a backup.
enum class TarefaDoServico { Backup, Verificacao, Restauracao, Teste };

// The one seam between the window and the service, which the window's tests replace: what starts,
// stops and looks at the service's units, and where their runs leave their state.
class UnidadesDoServico {
public:
    virtual ~UnidadesDoServico() = default;
    // Starts the unit and returns at once; throws std::runtime_error (Portuguese) when refused.
    virtual void inicia(const std::string& unidade) = 0;
    // Asks the unit to stop, as Cancel: the run ends cleanly in its own time.
    virtual void para(const std::string& unidade) = 0;
    virtual bool ativa(const std::string& unidade) = 0;
    // The number the service manager gave the unit's run under way (its $INVOCATION_ID, which the
    // run's state carries); empty when it has none.
    virtual std::string execucao(const std::string& unidade) = 0;
    virtual std::filesystem::path pasta_de_estado() const = 0;
    // The nightly backup's timer; nothing where the machine has none (or no service manager runs).
    virtual std::optional<AgendaDoBackup> agenda() = 0;
    // Whether the destination is one the service writes for this account (see destino_do_servico).
    virtual bool atende(const std::filesystem::path& pasta) const = 0;
};

// systemd's (systemctl, the operators' group allowed by the package's polkit rule), unless a test
// gave its own.
UnidadesDoServico& unidades_do_servico();
void define_unidades_do_servico(UnidadesDoServico* unidades);

// The unit that does the task on the backup named `backup` (dd.mm.aaaa; the day's, for a backup).
std::string unidade_de(TarefaDoServico tarefa, const std::string& backup);

// Whether `pasta` is a destination this account may only read, the service's alone: the window then
// asks the service, and writes nothing there itself.
bool destino_do_servico(const std::filesystem::path& pasta);

// Asks the service for the task on the backup at `lugar`, or follows the one it is doing already
// (the night's backup, say: two never overlap), shows its progress from the state file it writes,
// stops it on the operator's Cancel, and tells how it ended as the run itself would have.
Desfecho pelo_servico(TarefaDoServico tarefa, const platform::BackupPlace& lugar, UnidadesDoServico& unidades,
                      Interacao& interacao);
