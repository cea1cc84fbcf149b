/*
 * Starts from the factory passwords and lets the `tabelas` group of the settings override each
 * one.
 */
#include "senhas_tabelas.h"

#include "configuracao_sistema.h"

std::vector<std::string> senhas_de_fabrica() { return {"tulipaw@86392851629", "rwb@96284135862"}; }

std::vector<std::string> senhas_tabelas() {
    const auto configuracao = configuracao_sistema();
    configuracao->beginGroup(QStringLiteral("tabelas"));
    std::vector<std::string> senhas = senhas_de_fabrica();
    // Pointers let the loop write back into `senhas`, whose current element serves as the fallback
    // value.
    for (const auto& [chave, senha] :
         {std::pair{QStringLiteral("senha1"), &senhas[0]}, std::pair{QStringLiteral("senha2"), &senhas[1]}})
        *senha = configuracao->value(chave, QString::fromStdString(*senha)).toString().toStdString();
    return senhas;
}
