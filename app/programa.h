#pragma once

#include <thread>

class Aplicacao;

// Reads the fonts' configuration on another core while the application object connects to the
// screen: the main window's first label would otherwise wait for it. Joined as it goes.
std::jthread prepara_fontes();

// What the command line asks of the window program: its window, the window with the history over
// it, or the companion by the clock that the desktop session starts.
enum class Pedido { Janela, Historico, Bandeja };
Pedido pedido(int argc, char* argv[]);

// The start-up order of the program on an initialised application object; returns the exit code.
int executa_programa(Aplicacao& aplicacao, Pedido pedido = Pedido::Janela);

// The arguments the window program answers on the terminal, before any window, folder or
// database: --versao prints the version, --ajuda (-h, --help) what the program is; anything else
// on the command line but --historico and --bandeja is not read.
bool pede_versao(int argc, char* argv[]);
int mostra_versao();
bool pede_ajuda(int argc, char* argv[]);
int mostra_ajuda();

// Without a display to show the window on, says so in Portuguese (the toolkit would abort in
// English) and returns false.
bool tem_tela();
