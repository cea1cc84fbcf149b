#pragma once

#include <QStringList>
#include <QTextStream>
#include <filesystem>

// The tool's commands on the settings table `path` of a folder, and on the backup's system
// settings. Each returns the exit code.
namespace comandos {

enum Saida { Sucesso = 0, Falha = 1, UsoIncorreto = 2 };

int criar(const std::filesystem::path& pasta, bool protegida, QTextStream& saida);
int definir(const std::filesystem::path& pasta, const QStringList& atribuicoes, QTextStream& saida);
int mostrar(const std::filesystem::path& pasta, QTextStream& saida);
int verificar(const std::filesystem::path& pasta, QTextStream& saida);
int proteger(const std::filesystem::path& pasta, QTextStream& saida);
// The backup's settings in the system's setting file: shown, or changed with CHAVE=VALOR.
int configurar(const QStringList& atribuicoes, QTextStream& saida);
// The records a destination kept from before it was the operators' group's (backups made as root,
// say), given to the group so the operators' backups can add to them; the installation runs it.
int compartilhar(const std::filesystem::path& destino, QTextStream& saida);
// A destination and everything in it given to the scheduled backups' account, its group kept to
// reading: the installation of a protected shop runs it, as root.
int reservar(const std::filesystem::path& destino, QTextStream& saida);
// The off-site copy's repository made, with a new random password file unless one is there.
int externo_iniciar(QTextStream& saida);
// The nightly backup's timer, as root: set to run every day at `horario` (HH:MM) and turned on,
// or turned off (its time kept for the next agendar).
int agendar(const QString& horario, QTextStream& saida);
int desligar(QTextStream& saida);

} // namespace comandos
