#pragma once

#include <functional>

class QDialog;

// Shows the dialog modally while `trabalho` runs on a thread of its own, and returns once the work
// has ended, raising its failure here. When it ends, `ao_terminar` runs on the dialog's thread —
// from then on the dialog must let itself close — and the dialog closes.
void mostra_durante(QDialog& janela, const std::function<void()>& trabalho,
                    const std::function<void()>& ao_terminar);
