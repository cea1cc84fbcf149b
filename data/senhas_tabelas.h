#pragma once

#include <string>
#include <vector>

// The two table passwords registered with every session, in order. They come from the
// system-wide setting file gerenciador-backup/gerenciador-backup.ini (on Linux under /etc/xdg),
// keys senha1 and senha2 of the group [tabelas]; a missing key takes the installation's value.
std::vector<std::string> senhas_tabelas();
