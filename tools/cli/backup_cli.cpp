#include "cli.h"
#include "configuracao_sistema.h"
#include "destino_backup.h"
#include "interacao_terminal.h"
#include "passos_backup.h"
#include "relogio.h"
#include "sequencia_backup.h"
#include "udm.h"

#include <optional>

namespace cli {

int codigo_de_saida(Desfecho desfecho) {
    switch (desfecho) {
    case Desfecho::Completo:
        return Completo;
    case Desfecho::ComAvisos:
        return Incompleto;
    case Desfecho::Falhou:
        // Falhou shares the return below the switch, so a value outside the cases also ends as 2,
        // never as success.
        break;
    }
    return Falhou;
}

int backup(const QString& pasta, platform::FileErrorAnswer ao_falhar, platform::FileOperations& arquivos,
           Terminal& terminal, std::atomic<bool>& cancelar) {
    const platform::BackupPlace lugar = lugar_do_backup(pasta, hoje());
    InteracaoTerminal interacao(terminal, cancelar, ao_falhar);
    // Too little space: the oldest backups go only where the settings say so (no one is there to ask).
    interacao.responde(liberar_espaco_sem_janela(), QStringLiteral("[backup] liberar_espaco=true"));
    // The databases are opened once: a server that does not answer costs one wait, not two.
    std::optional<Tdm> modulo;
    const auto abre_e_le = [&] {
        modulo.emplace();
        modulo->Loaded();
        modulo->DataModuleCreate();
        return origem_do_backup(*modulo);
    };
    try {
        return codigo_de_saida(realiza_backup(abre_e_le, lugar, arquivos, interacao));
    } catch (const std::exception& erro) {
        terminal.erro << QString::fromUtf8(erro.what()) << u'\n';
        interacao.registra_no_sistema(lugar.Path(), QStringLiteral("falhou"));
        return Falhou;
    }
}

} // namespace cli
