/*
 * Plays the part of systemd by running each unit as a child process in a process group of its own.
 * `inicia` forks it, `para` signals the group, and `ativa` or `espera` collects its exit status.
 * `processo_` is positive only while a child has not been collected, and `codigo_` then holds the
 * exit code of the last one. The mutex guards this state, the request list and the schedule.
 */
#include "servico_de_teste.h"

#include <QDir>
#include <QUuid>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

ServicoDeTeste::ServicoDeTeste(QString programa, QString instalacao, QString destino, QStringList antes)
    : programa_(std::move(programa)), instalacao_(std::move(instalacao)), destino_(std::move(destino)),
      antes_(std::move(antes)) {}

ServicoDeTeste::~ServicoDeTeste() {
    // `ativa` first collects a child that has already ended, so the kill goes to a live group;
    // `espera` then collects the killed one, which would otherwise stay a zombie.
    if (ativa({})) {
        ::kill(-processo_, SIGKILL);
        espera();
    }
}

void ServicoDeTeste::inicia(const std::string& unidade) {
    const std::lock_guard trava(trava_);
    pedidos_ << QStringLiteral("inicia ") + QString::fromStdString(unidade);
    // The unit's own command: gerenciador-backup.service, -verificar@DIA.service, -restaurar@DIA.service,
    // -testar@DIA.service.
    const QString nome = QString::fromStdString(unidade);
    const QString dia = nome.section(u'@', 1).section(QStringLiteral(".service"), 0, 0);
    QStringList argumentos;
    if (nome.contains(QStringLiteral("-verificar@")))
        argumentos = {QStringLiteral("verificar"), dia};
    else if (nome.contains(QStringLiteral("-restaurar@")))
        argumentos = {QStringLiteral("restaurar"), dia, QStringLiteral("--sim")};
    else if (nome.contains(QStringLiteral("-testar@")))
        argumentos = {QStringLiteral("testar-restauracao"), dia};
    else
        argumentos = {QStringLiteral("backup")};
    argumentos << QStringLiteral("--destino") << destino_;
    std::vector<std::string> textos;
    for (const QString& argumento : antes_ + QStringList{programa_} + argumentos)
        textos.push_back(argumento.toStdString());
    // putenv keeps a pointer to the string rather than a copy, so this and `numero` are locals
    // that last until the child's exec.
    const std::string estado = "RUNTIME_DIRECTORY=" + estado_.path().toStdString();
    execucao_ = QUuid::createUuid().toString(QUuid::Id128).toStdString();
    const std::string numero = "INVOCATION_ID=" + execucao_;
    const std::string pasta = instalacao_.toStdString();
    const pid_t filho = ::fork();
    if (filho == 0) {
        std::vector<char*> args;
        // The pointers lead into `textos`, which must not change or go away before the exec.
        for (std::string& texto : textos)
            args.push_back(texto.data());
        args.push_back(nullptr);
        ::putenv(const_cast<char*>(estado.c_str()));
        ::putenv(const_cast<char*>(numero.c_str()));
        // A group of its own, which a stop reaches whole, as systemd's reaches the unit.
        ::setpgid(0, 0);
        // execvp returns only on failure, so 127 means that the folder could not be entered or the
        // program not run, as in a shell.
        if (::chdir(pasta.c_str()) == 0)
            ::execvp(args[0], args.data());
        ::_exit(127);
    }
    processo_ = filho;
    // Cleared so that the code of an earlier run is not taken for this one's.
    codigo_ = -1;
}

void ServicoDeTeste::para(const std::string& unidade) {
    const std::lock_guard trava(trava_);
    pedidos_ << QStringLiteral("para ") + QString::fromStdString(unidade);
    // A negative number addresses the whole group. The check matters: with `processo_` at -1, the
    // negated value would be process 1.
    if (processo_ > 0)
        ::kill(-processo_, SIGTERM);
}

bool ServicoDeTeste::ativa(const std::string&) {
    const std::lock_guard trava(trava_);
    if (processo_ <= 0)
        return false;
    int estado = 0;
    // WNOHANG returns 0 while the child runs. Once it has ended, this call also collects it, so
    // the code must be kept here.
    if (::waitpid(processo_, &estado, WNOHANG) != processo_)
        return true;
    // An exit with 3 gives 3; an end by SIGTERM, signal 15, gives 143, as a shell reports it.
    codigo_ = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
    processo_ = -1;
    return false;
}

std::string ServicoDeTeste::execucao(const std::string& unidade) {
    // Asked before taking the lock, since `ativa` locks the same mutex, which is not recursive.
    const bool em_curso = ativa(unidade);
    const std::lock_guard trava(trava_);
    return em_curso ? execucao_ : std::string();
}

std::filesystem::path ServicoDeTeste::pasta_de_estado() const { return estado_.path().toStdString(); }

std::optional<AgendaDoBackup> ServicoDeTeste::agenda() {
    const std::lock_guard trava(trava_);
    return agenda_;
}

void ServicoDeTeste::define_agenda(std::optional<AgendaDoBackup> agenda) {
    const std::lock_guard trava(trava_);
    agenda_ = std::move(agenda);
}

bool ServicoDeTeste::atende(const std::filesystem::path& pasta) const {
    // Compares the cleaned text only: "/a/b/" matches "/a/b", but a symbolic link to the folder
    // does not.
    return QDir::cleanPath(QString::fromStdString(pasta.string())) == QDir::cleanPath(destino_);
}

QStringList ServicoDeTeste::pedidos() const {
    const std::lock_guard trava(trava_);
    return pedidos_;
}

int ServicoDeTeste::espera() {
    for (;;) {
        {
            const std::lock_guard trava(trava_);
            // With nothing running this returns at once: the last code collected, or -1 if no unit
            // was ever started.
            if (processo_ <= 0)
                return codigo_;
            int estado = 0;
            if (::waitpid(processo_, &estado, 0) == processo_) {
                codigo_ = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
                processo_ = -1;
                return codigo_;
            }
        }
    }
}
