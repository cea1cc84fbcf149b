#pragma once

class Aplicacao;

// The start-up order of the program on an initialised application object; returns the exit code.
int executa_programa(Aplicacao& aplicacao);

// The one argument the window program answers: --versao prints the version and ends; anything
// else on the command line is not read.
bool pede_versao(int argc, char* argv[]);
int mostra_versao();
