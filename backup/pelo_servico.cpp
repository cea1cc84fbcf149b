/*
 * Hands one task to a systemd unit and shows the run in the window as if it were done here.
 * pelo_servico chooses the unit and the state file for the task, starts the unit unless it is
 * already active, and gives Interacao a callback that stays inside segue until the run ends. segue
 * rereads the state file at each turn and passes what it finds to the progress figures. The last
 * state is kept in fim, whose messages and code become what the operator reads and the Desfecho
 * returned. Whether the unit is active must be asked before it is started, or the window's own run
 * would pass for an earlier one.
 */
#include "pelo_servico.h"

#include "caminho_em_bytes.h"
#include "destino_backup.h"
#include "estado_servico.h"
#include "relato_copia.h"
#include "store/backup_store.h"
#include "system/child_process.h"
#include "system/folder_watch.h"

#include <QDateTime>
#include <QFile>
#include <QStandardPaths>
#include <chrono>
#include <stdexcept>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// systemctl, which asks polkit whether this account may start or stop the unit.
class UnidadesDoSystemd : public UnidadesDoServico {
public:
    // With --no-block systemctl returns once the job is queued, so success here does not mean the
    // task has begun or gone well. The true makes a refusal throw; para passes false and stays
    // silent when it fails.
    void inicia(const std::string& unidade) override { systemctl({"start", "--no-block", unidade}, true); }
    void para(const std::string& unidade) override { systemctl({"stop", "--no-block", unidade}, false); }
    bool ativa(const std::string& unidade) override {
        return systemctl({"is-active", "--quiet", unidade}, false).has_value();
    }
    std::string execucao(const std::string& unidade) override {
        std::string numero =
            systemctl({"show", "--property=InvocationID", "--value", unidade}, false).value_or(std::string());
        // systemctl ends its value with a newline. For "ab12\n" the last kept character is at 3
        // and the erase starts at 4; when there are only blanks, npos + 1 wraps to 0 and the whole
        // text goes, which gives the empty string the header promises.
        numero.erase(numero.find_last_not_of(" \n") + 1);
        return numero;
    }
    std::filesystem::path pasta_de_estado() const override { return "/run/gerenciador-backup"; }
    std::optional<AgendaDoBackup> agenda() override {
        try {
            const std::optional<std::string> saida = systemctl(
                {"show", "--timestamp=unix",
                 "--property=LoadState,ActiveState,TimersCalendar,NextElapseUSecRealtime", kTimerDoBackup},
                false);
            return saida ? agenda_de_systemctl(*saida) : std::nullopt;
        } catch (const std::runtime_error&) {
            return std::nullopt; // no systemctl: no timer to tell of
        }
    }
    bool atende(const std::filesystem::path& pasta) const override { return destino_do_servico(pasta); }

private:
    // What systemctl wrote, when it succeeded.
    static std::optional<std::string> systemctl(std::vector<std::string> argumentos, bool falha_diz) {
        // Looked up in PATH at each call. Its absence throws even when falha_diz is false, which
        // is why agenda has a catch of its own.
        const std::string programa =
            QStandardPaths::findExecutable(QStringLiteral("systemctl")).toStdString();
        if (programa.empty())
            throw std::runtime_error("Este computador não tem o systemctl, que pede o backup ao serviço.");
        std::vector<std::string> ambiente;
        for (char** variavel = environ; *variavel != nullptr; ++variavel)
            ambiente.emplace_back(*variavel);
        // Goes before the verb. Without a password prompt, a refusal comes back as a failed call
        // instead of a wait for an answer.
        argumentos.insert(argumentos.begin(), "--no-ask-password");
        const auto [saida, fim] = platform::RunProgram(programa, argumentos, ambiente);
        // Only the first line of systemctl's errors goes into the sentence; with no line break
        // find gives npos and substr keeps the whole text.
        if (!fim.Succeeded() && falha_diz)
            throw std::runtime_error("O serviço de backup não pôde ser chamado (" +
                                     fim.errors.substr(0, fim.errors.find('\n')) +
                                     "). Confira se este usuário é do grupo " GB_GRUPO_OPERADORES
                                     ", ou chame quem cuida da instalação.");
        if (!fim.Succeeded())
            return std::nullopt;
        return saida;
    }
};

// Not owned: whoever sets it keeps the object alive while it is in use. Null means systemd's.
UnidadesDoServico* unidades_definidas = nullptr;

// The switch has no default, so a compiler can warn when a task is added without its file;
// Restauracao leaves it to reach the final return.
const char* arquivo_de(TarefaDoServico tarefa) {
    switch (tarefa) {
    case TarefaDoServico::Backup:
        return kEstadoDoBackup;
    case TarefaDoServico::Verificacao:
        return kEstadoDaVerificacao;
    case TarefaDoServico::Teste:
        return kEstadoDoTeste;
    case TarefaDoServico::Restauracao:
        break;
    }
    return kEstadoDaRestauracao;
}

// The state the run left in the service's folder, as it stands.
std::optional<EstadoDoServico> le_estado(const std::filesystem::path& arquivo) {
    QFile lido(QString::fromStdString(arquivo.string()));
    if (!lido.open(QIODevice::ReadOnly))
        return std::nullopt;
    return estado_de_texto(lido.readAll());
}

// The run the window follows, told from an earlier run of the unit whose state may still be there.
struct Seguida {
    std::int64_t pedida_em = 0; // asked for by the window: its state begins after that
    // Under way when the window asked (the night's backup): the number of that run.
    std::optional<std::string> em_curso;

    // A run already under way is known by its number, since it began before the request. A run
    // asked for here is known by its start: requested at 50000 ms, pedida_em is 49000, so a state
    // begun at 48500 is an older run's and is ignored, while one begun at 50200 is taken.
    bool escreveu(const EstadoDoServico& estado) const {
        return em_curso ? estado.execucao == *em_curso : estado.inicio >= pedida_em;
    }
};

// Follows the run of the unit until its state says it ended, handing each state to `recebe` and
// stopping the unit once `cancelar` is set. A run that ends without saying so (killed) ends the
// following too.
EstadoDoServico segue(UnidadesDoServico& unidades, const std::string& unidade,
                      const std::filesystem::path& arquivo, const Seguida& seguida,
                      const std::atomic<bool>& cancelar,
                      const std::function<void(const EstadoDoServico&)>& recebe) {
    // Set up before the first read, so that a state written between the read and the wait still
    // gives notice. It watches the folder because the file may not exist yet.
    platform::FolderWatch mudancas(arquivo.parent_path());
    bool parou = false;
    for (;;) {
        // The final state also goes to recebe before the return, so the progress shown ends on the
        // run's last figures.
        if (const auto estado = le_estado(arquivo); estado && seguida.escreveu(*estado)) {
            recebe(*estado);
            if (estado->terminou)
                return *estado;
        }
        // The exchange runs only once cancelar is set, and lets para be called a single time. The
        // loop then goes on, because the run still has to write how it ended.
        if (cancelar && !std::exchange(parou, true))
            unidades.para(unidade);
        // No notice for a while: a run that ended without a word is not waited for.
        if (!mudancas.WaitForChange(2s) && !unidades.ativa(unidade)) {
            // Read once more: the run may have written its last state and ended after the read
            // above. Without this, a run that ended well could be told as dead.
            if (const auto estado = le_estado(arquivo);
                estado && seguida.escreveu(*estado) && estado->terminou)
                return *estado;
            EstadoDoServico morto;
            // 2 becomes Desfecho::Falhou in desfecho_de, and the message below is told by the same
            // loop that tells a run's own.
            morto.codigo = 2;
            morto.mensagens.push_back(
                {{QStringLiteral("O serviço de backup parou sem dizer como terminou; veja o histórico e "
                                 "«journalctl -u %1».")
                      .arg(QString::fromStdString(unidade)),
                  {}},
                 Tom::Erro});
            return morto;
        }
    }
}

Desfecho desfecho_de(int codigo) {
    return codigo == 0 ? Desfecho::Completo : codigo == 1 ? Desfecho::ComAvisos : Desfecho::Falhou;
}

} // namespace

UnidadesDoServico& unidades_do_servico() {
    static UnidadesDoSystemd do_systemd;
    return unidades_definidas != nullptr ? *unidades_definidas : do_systemd;
}

void define_unidades_do_servico(UnidadesDoServico* unidades) { unidades_definidas = unidades; }

std::string unidade_de(TarefaDoServico tarefa, const std::string& backup) {
    switch (tarefa) {
    case TarefaDoServico::Backup:
        return GB_USUARIO_SERVICO ".service";
    case TarefaDoServico::Verificacao:
        return GB_USUARIO_SERVICO "-verificar@" + backup + ".service";
    case TarefaDoServico::Teste:
        return GB_USUARIO_SERVICO "-testar@" + backup + ".service";
    case TarefaDoServico::Restauracao:
        break;
    }
    return GB_USUARIO_SERVICO "-restaurar@" + backup + ".service";
}

bool destino_do_servico(const std::filesystem::path& pasta) {
    return platform::BackupStoreView(pasta).ReservedToService() && !platform::WritesForTheService();
}

Desfecho pelo_servico(TarefaDoServico tarefa, const platform::BackupPlace& lugar, UnidadesDoServico& unidades,
                      Interacao& interacao) {
    // The service backs up where its settings say, which the window also offers at first.
    std::error_code erro;
    // The backup's unit is given no folder, so a different choice has to be refused here or the
    // backup would go elsewhere than shown. Both sides are made canonical so that links and ".."
    // do not make one folder look like two.
    if (tarefa == TarefaDoServico::Backup &&
        std::filesystem::weakly_canonical(lugar.folder, erro) !=
            std::filesystem::weakly_canonical(bytes_de_texto(destino_sem_janela({})), erro)) {
        interacao.conta(
            {QStringLiteral("A pasta %1 é do serviço de backup, que grava só em %2. Escolha essa pasta, "
                            "ou uma pasta sua.")
                 .arg(entre_aspas(lugar.folder), entre_aspas(bytes_de_texto(destino_sem_janela({})))),
             {}},
            Tom::ErroNaCopia);
        return Desfecho::Falhou;
    }
    const std::string unidade = unidade_de(tarefa, lugar.name);
    const std::filesystem::path arquivo = unidades.pasta_de_estado() / arquivo_de(tarefa);
    // Already running (the night's backup): the window follows that run, whatever its start.
    Seguida seguida;
    if (unidades.ativa(unidade))
        seguida.em_curso = unidades.execucao(unidade);
    EstadoDoServico fim;
    try {
        if (!seguida.em_curso) {
            // Taken before inicia, as the run may write its state before that call returns. The
            // second taken off leaves room for a start recorded slightly before the request.
            seguida.pedida_em = QDateTime::currentMSecsSinceEpoch() - 1000;
            unidades.inicia(unidade);
        }
        // The progress windows bring their own cancel flag and figures; this joins them to segue
        // and keeps the last state in fim for the messages after the try.
        const auto segue_com = [&](const std::atomic<bool>& cancelar,
                                   const std::function<void(const EstadoDoServico&)>& recebe) {
            fim = segue(unidades, unidade, arquivo, seguida, cancelar, recebe);
        };
        switch (tarefa) {
        case TarefaDoServico::Verificacao:
            interacao.acompanha_verificacao(lugar.Path(), [&](platform::VerificationProgress& progresso,
                                                              const std::atomic<bool>& cancelar) {
                segue_com(cancelar, [&](const EstadoDoServico& estado) {
                    progresso.files_total = estado.a_verificar;
                    progresso.files_done = estado.verificados;
                    progresso.bytes_done = estado.bytes_lidos;
                    progresso.bytes_total = estado.bytes_a_ler;
                });
                // Left empty because the findings come as messages in the state, told after the
                // switch.
                return platform::VerificationResult{};
            });
            break;
        case TarefaDoServico::Backup:
        case TarefaDoServico::Restauracao:
        case TarefaDoServico::Teste: {
            // The questions go unnamed: the copy runs in another process and nothing here asks
            // any.
            const auto copia = [&](platform::CopyQuestions&, platform::CopyProgress& progresso,
                                   std::atomic<bool>& cancelar) {
                segue_com(cancelar,
                          [&](const EstadoDoServico& estado) { poe_em(estado.figuras, progresso); });
            };
            if (tarefa == TarefaDoServico::Backup)
                interacao.acompanha_copia({}, lugar.Path(), {}, copia);
            else
                interacao.acompanha_restauracao(lugar.Path(), {}, copia);
            break;
        }
        }
    } catch (const std::exception& falha) {
        interacao.conta({QString::fromUtf8(falha.what()), {}},
                        tarefa == TarefaDoServico::Backup ? Tom::ErroNaCopia : Tom::Erro);
        return Desfecho::Falhou;
    }
    if (seguida.em_curso)
        interacao.conta(
            {QStringLiteral("O serviço de backup já estava fazendo isto quando o pedido chegou (o "
                            "backup agendado, talvez): a janela acompanhou o que ele fazia."),
             {}},
            Tom::Noticia);
    for (const EstadoDoServico::Mensagem& mensagem : fim.mensagens)
        interacao.conta(mensagem.relato, mensagem.tom);
    return desfecho_de(fim.codigo);
}
