#pragma once

class Aplicacao;

// The start-up order of the program on an initialised application object; returns the exit code.
int executa_programa(Aplicacao& aplicacao);
