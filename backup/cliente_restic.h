#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The off-site repository as the settings name it, and the name this installation's snapshots
// carry there.
struct RepositorioExterno {
    std::string repositorio;
    std::string arquivo_senha;
    std::string maquina;
};

// A sending's figures as restic reports them, read by the window and the terminal meanwhile.
struct ProgressoEnvio {
    std::atomic<std::uint64_t> arquivos_total{0};
    std::atomic<std::uint64_t> bytes_total{0};
    std::atomic<std::uint64_t> arquivos_feitos{0};
    std::atomic<std::uint64_t> bytes_feitos{0};
};

// What a sending did.
struct Envio {
    bool cancelado = false;
    std::string instantaneo; // the snapshot made
    // restic could not read these files of the backup (its exit code 3): the snapshot was made
    // without them, and is marked incomplete in the repository.
    std::vector<std::string> nao_lidos;
    bool incompleto = false;
    std::uint64_t arquivos = 0;       // in the backup
    std::uint64_t arquivos_novos = 0; // new or changed since the last sending
    // What the repository grew by: its stored data measured before and after the sending; where
    // that could not be read, restic's own figure of new data, before compression.
    std::uint64_t bytes_enviados = 0;
    bool crescimento_medido = false;
};

// A backup kept in the repository.
struct Instantaneo {
    std::string id;
    std::string backup;      // the backup's name, dd.mm.aaaa
    std::string momento;     // when it was made, as restic says (ISO 8601)
    bool incompleto = false; // made without files restic could not read
};

// restic, run as a program of its own and read through its JSON output: the repository and the
// password file reach it in its own environment only (RESTIC_REPOSITORY, RESTIC_PASSWORD_FILE),
// never in a command line. Every failure throws std::runtime_error with the reason in
// Portuguese, followed by restic's own words.
class ClienteRestic {
public:
    // Refuses a password file that anyone but its owner and the operators' group may read, and a
    // machine without restic.
    explicit ClienteRestic(RepositorioExterno repositorio);

    // Creates the repository.
    void inicia();
    // Sends the backup folder `pasta`, named `nome`, as a snapshot of its own: its files by their
    // paths inside it, so every day's snapshot has the same tree, the last snapshot as the parent
    // (only what changed is read: `pai` when known, else looked up), the backup's date as the
    // snapshot's time. The figures go to `progresso` as restic reports them; `cancelar` stops
    // restic cleanly (what was uploaded stays for the next sending).
    Envio envia(const std::filesystem::path& pasta, const std::string& nome, const std::string& pai,
                ProgressoEnvio& progresso, const std::atomic<bool>& cancelar);
    // Forgets the snapshots the keep rules leave out, of this machine or (a head office keeping
    // many shops' repository) of each machine; their space is freed by `libera`.
    void esquece(int diarios, int mensais, bool todas_as_maquinas = false);
    // Frees the space of forgotten snapshots; stale locks of runs that died go first.
    void libera();
    // Checks the repository's structure and reads back `parte` of its data ("10%"); returns what
    // restic found wrong, empty when nothing.
    std::string confere(const std::string& parte);
    // This installation's snapshots, oldest first.
    std::vector<Instantaneo> lista();
    // Brings the newest complete snapshot of the backup `nome` back into the new folder `para`; the
    // newest incomplete one only when there is no complete one. Returns the snapshot brought.
    // With `so`, only those files (paths inside the backup).
    Instantaneo restaura(const std::string& nome, const std::filesystem::path& para,
                         const std::vector<std::string>& so = {});

private:
    // The size of the data the repository holds, compressed as stored; nothing when it cannot be
    // read.
    std::optional<std::uint64_t> tamanho_guardado();
    // Puts the repository's growth since `antes` in the sending's figures, when both are known.
    void mede_o_crescimento(const std::optional<std::uint64_t>& antes, Envio& envio);
    std::vector<std::string> ambiente() const;
    // Tags the snapshot as made without some files, where the repository lets it be tagged.
    void marca_incompleto(const std::string& instantaneo);
    std::string executa(const std::vector<std::string>& argumentos);

    RepositorioExterno repositorio_;
    std::string programa_;
};

// Why restic failed, in Portuguese, from what it wrote to its error output and its exit code (see
// ErrosDoRestic::motivo).
std::string motivo_do_restic(const std::string& erros, int codigo);
