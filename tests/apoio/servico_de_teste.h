#pragma once

#include "pelo_servico.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <mutex>
#include <sys/types.h>

// The backup service as the window's tests have it, in place of systemd: each unit asked for runs
// the command-line program itself, as the unit would (in the installation's folder, with a runtime
// folder of the test's), and stopping it sends SIGTERM, as `systemctl stop` does. It serves the one
// destination it is given.
class ServicoDeTeste : public UnidadesDoServico {
public:
    // `programa`: the command-line program; `instalacao`: the folder of the settings table;
    // `antes`: a program the unit's command runs under (strace slowing it down, say).
    ServicoDeTeste(QString programa, QString instalacao, QString destino, QStringList antes = {});
    ~ServicoDeTeste() override;

    void inicia(const std::string& unidade) override;
    void para(const std::string& unidade) override;
    bool ativa(const std::string& unidade) override;
    std::string execucao(const std::string& unidade) override;
    std::filesystem::path pasta_de_estado() const override;
    std::optional<AgendaDoBackup> agenda() override;
    // The timer the window is to find.
    void define_agenda(std::optional<AgendaDoBackup> agenda);
    bool atende(const std::filesystem::path& pasta) const override;

    // What the window asked, in order: "inicia <unidade>", "para <unidade>".
    QStringList pedidos() const;
    // Waits for the running unit's program to end; its exit code.
    int espera();

private:
    QString programa_;
    QString instalacao_;
    QString destino_;
    QStringList antes_;
    QTemporaryDir estado_;
    mutable std::mutex trava_;
    QStringList pedidos_;
    pid_t processo_ = -1;
    std::string execucao_; // the running unit's number, as systemd would give it
    std::optional<AgendaDoBackup> agenda_;
    int codigo_ = -1;
};
