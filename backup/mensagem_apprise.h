#pragma once

#include "decisao_avisos.h"

#include <QString>

// Carries the notice to people through Apprise (e-mail, Telegram, WhatsApp, Teams...), as the
// Apprise configuration file `configuracao` lists them. That file holds their credentials: it is
// taken only when the running account alone may read it, and handed to Apprise as an open file, so
// nothing of it reaches a command line, an environment or a log. Throws std::runtime_error
// (Portuguese) when the notice could not be delivered.
void envia_pelo_apprise(const QString& configuracao, const Aviso& aviso);
