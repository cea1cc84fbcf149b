#pragma once

#include "cliente_restic.h"
#include "copy/copy_types.h"
#include "store/backup_verification.h"

#include <QString>
#include <cstdint>

// What a copy (or a sending to the off-site copy) is doing, as the progress window says it.
enum class FaseCopia { Contando, Preparando, CopiandoBanco, Ligando, Copiando, Enviando, Gravando };

// One reading of the copy's figures, as the progress window takes them.
struct FigurasCopia {
    FaseCopia fase = FaseCopia::Contando;
    bool apagando = false;   // an earlier run's staging folder is being removed
    bool cancelando = false; // the operator asked to cancel
    std::uint64_t arquivos_total = 0;
    std::uint64_t bytes_total = 0;
    std::uint64_t arquivos_ligados = 0;
    std::uint64_t bytes_ligados = 0;
    std::uint64_t arquivos_feitos = 0;
    std::uint64_t bytes_feitos = 0;
    std::uint64_t bytes_do_banco = 0; // of the server's database, written so far
    qint64 ms_copiando = 0;           // since copying (or sending) began
};

// What the window shows for them: what it is doing, the figures of that phase, and the bar
// (maximum 0 for a bar that only shows it is busy).
struct TextosProgresso {
    QString estado;
    QString arquivos;
    QString ligados; // the files that need no copy, on a line of their own
    QString bytes;
    QString tempo;
    int barra_maximo = 0;
    int barra_valor = 0;
};

TextosProgresso textos_do_progresso(const FigurasCopia& figuras);

// A sending whose totals restic has not told yet: nothing of it can be counted, and a bar of
// "0 of 0" would read as done.
bool envio_sem_totais(const FigurasCopia& figuras);

// What this backup copies itself, the files linked to the earlier backup left out: how much is
// done so far, of how much.
struct ParteCopiada {
    std::uint64_t arquivos = 0;
    std::uint64_t arquivos_total = 0;
    std::uint64_t bytes = 0;
    std::uint64_t bytes_total = 0;
};
ParteCopiada parte_copiada(const FigurasCopia& figuras);

// A reading of the copy's figures as they stand, and of a sending's; `ms_copiando` left for the
// caller, who knows since when it copies.
FigurasCopia figuras_de(const platform::CopyProgress& progresso, bool cancelando);
// The other way round: the figures a run elsewhere reported, as a progress window reads them.
void poe_em(const FigurasCopia& figuras, platform::CopyProgress& progresso);
FigurasCopia figuras_do_envio(const ProgressoEnvio& progresso, bool cancelando);

// A verification's progress as the window and the terminal show it: the files and bytes read, and
// the bar, which follows the bytes where the backup's size is known (one large table weighs more
// than a thousand small files), else the files.
struct TextosVerificacao {
    QString arquivos; // "120 de 3.052 arquivos"
    QString bytes;    // "300,0 MB de 892,0 MB lidos"
    int barra_maximo = 0;
    int barra_valor = 0;
};
TextosVerificacao textos_da_verificacao(const platform::VerificationProgress& progresso);
