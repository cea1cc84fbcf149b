#pragma once

#include <string>
#include <vector>

// The two table passwords registered with every session, in order. They come from the
// system-wide setting file gerenciador-backup/gerenciador-backup.ini (on Linux under /etc/xdg),
// keys senha1 and senha2 of the group [tabelas]; a missing key takes the factory value.
std::vector<std::string> senhas_tabelas();

// The factory values: public, so every real installation sets its own in the setting file.
std::vector<std::string> senhas_de_fabrica();
