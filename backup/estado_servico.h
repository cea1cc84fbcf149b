#pragma once

#include "interacao.h"
#include "textos_progresso.h"

#include <QByteArray>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// What a run of the backup service tells the window that asked for it: a file of the service's
// runtime folder (RuntimeDirectory=, which the operators' group reads), replaced whole as the run
// goes. How far it got and, once it ended, how, with the messages a window would have shown.
struct EstadoDoServico {
    std::int64_t inicio = 0; // when the run began, in milliseconds since 1970
    // The service manager's number of the run ($INVOCATION_ID), which tells it from an earlier
    // run of the same unit; empty outside one.
    std::string execucao;
    bool terminou = false;
    int codigo = 0;       // the run's exit code, once it ended
    FigurasCopia figuras; // of a backup or a restore
    // Of a verification.
    std::uint64_t a_verificar = 0;
    std::uint64_t verificados = 0;
    std::uint64_t bytes_lidos = 0;
    std::uint64_t bytes_a_ler = 0; // the backup's size; 0 unknown
    struct Mensagem {
        Relato relato;
        Tom tom = Tom::Noticia;
    };
    std::vector<Mensagem> mensagens;
};

QByteArray texto_do_estado(const EstadoDoServico& estado);
// Nothing for a text that is not one (a file cut short cannot be: it is replaced whole).
std::optional<EstadoDoServico> estado_de_texto(const QByteArray& texto);

// The file of each of the service's runs, by what it does.
inline constexpr const char* kEstadoDoBackup = "backup";
inline constexpr const char* kEstadoDaVerificacao = "verificacao";
inline constexpr const char* kEstadoDaRestauracao = "restauracao";
inline constexpr const char* kEstadoDoTeste = "teste";

// Writes the state of the run it is given as it changes, at most five times a second while it
// goes, into `pasta` (made by the service manager): each writing replaces the file whole, so the
// window never reads half of one. A file that cannot be written costs only the window's view.
class RelatorDoServico {
public:
    RelatorDoServico(std::filesystem::path pasta, std::string nome);

    void figuras(const FigurasCopia& figuras);
    void verificacao(const platform::VerificationProgress& progresso);
    void mensagem(const Relato& relato, Tom tom);
    void fim(int codigo);

private:
    void grava(bool ja);

    std::filesystem::path pasta_;
    std::string nome_;
    EstadoDoServico estado_;
    std::int64_t gravado_em_ = 0;
};
