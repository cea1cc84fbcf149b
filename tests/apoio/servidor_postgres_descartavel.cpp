// Starts a throwaway PostgreSQL server with a database dados_loja, writes "PORTA USUARIO SENHA"
// on one line for the script that started it, and stops the server when its input closes.
#include "servidor_postgres.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>

int main(int argc, char* argv[]) {
    QCoreApplication aplicacao(argc, argv);
    try {
        ServidorPostgres servidor;
        servidor.cria_banco(QStringLiteral("dados_loja"));
        std::printf("%d %s %s\n", servidor.porta(), qPrintable(servidor.usuario()),
                    qPrintable(servidor.senha()));
        std::fflush(stdout);
        for (std::string linha; std::getline(std::cin, linha);) {
        }
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "%s\n", erro.what());
        return 1;
    }
}
