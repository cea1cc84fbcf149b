/*
 * Brings up the settings table first, then uses its values to configure and open the data
 * database. DataModuleCreate runs the whole sequence and relies on abre_tabela_path, since the
 * fields it reads throw while their table is closed. Two sessions are involved: slocal serves the
 * settings and sessao the data, and both get the same passwords.
 */
#include "udm.h"

#include "campos_path.h"
#include "conversao.h"
#include "engine_error.h"
#include "senhas_tabelas.h"
#include "ufuncoes.h"

Tdm* dm = nullptr;

namespace {

void registra_senhas(engine::Session& sessao) {
    for (auto& senha : senhas_tabelas())
        sessao.AddPassword(std::move(senha));
}

} // namespace

// The databases only keep references to their sessions until they open, so the components can
// be declared in the module's order.
Tdm::Tdm()
    : dblocal(slocal, "dblocal"), sessao("sessao"), dbdados(sessao, "dbdados"),
      tblpath(dblocal, "path", campos_path()), slocal("slocal"), tblpathdados(tblpath.FieldByName("dados")),
      tblpathlocal(tblpath.FieldByName("local")), tblpathipserver(tblpath.FieldByName("ipserver")),
      tblpathhostserver(tblpath.FieldByName("hostserver")), tblpathbanco(tblpath.FieldByName("banco")),
      tblpathportabanco(tblpath.FieldByName("portabanco")), tblpathuser(tblpath.FieldByName("user")),
      tblpathpw(tblpath.FieldByName("pw")) {}

// The explicit order matters because members are destroyed in reverse order of declaration, so
// slocal would go before tblpath and dblocal, which depend on it.
Tdm::~Tdm() {
    dbdados.Close();
    tblpath.Close();
    dblocal.Close();
    sessao.Close();
    slocal.Close();
}

void Tdm::Loaded() {
    slocal.Open();
    dblocal.Open();
}

void Tdm::abre_tabela_path() {
    slocal.Open();
    registra_senhas(slocal);
    try {
        tblpath.Open();
    } catch (const engine::EngineError& erro) {
        std::error_code ignorado;
        // A file that exists failed for another reason, so advice on creating it would not fit and
        // the original error goes on.
        if (std::filesystem::exists(tblpath.File(), ignorado))
            throw;
        // A new machine, or the program started outside the installation: say how it is made.
        throw engine::EngineError(
            std::string(erro.what()) +
            " Abra o programa na pasta da instalação, onde fica a tabela path.db. Numa instalação nova, "
            "crie-a com «gerenciador-backup-config criar» e diga onde ficam os dados com "
            "«gerenciador-backup-config definir dados=<pasta dos dados> local=True».");
    }
}

void Tdm::DataModuleCreate() {
    pasta_temp = std::filesystem::current_path() / "temp";
    std::error_code ignorado; // a missing temp folder is the engine's business, not start-up's
    if (!std::filesystem::is_directory(pasta_temp, ignorado))
        std::filesystem::create_directory(pasta_temp, ignorado);

    abre_tabela_path();
    sessao.PrivateDir(pasta_temp);

    if (texto_logico(QString::fromStdString(tblpathlocal.DisplayText()))) {
        // The kind is set before Open, as an active session refuses to change it.
        sessao.SessionType(engine::SessionKind::Local);
        sessao.Open();
        registra_senhas(sessao);
        // An empty `dados` makes dbdados use the working directory.
        dbdados.Directory(tblpathdados.DisplayText());
    } else {
        sessao.SessionType(engine::SessionKind::Remote);
        sessao.RemoteAddress(tblpathipserver.DisplayText());
        sessao.RemoteHost(tblpathhostserver.DisplayText());
        sessao.RemotePort(inteiro_de_texto(QString::fromStdString(tblpathportabanco.DisplayText())));
        sessao.RemoteUser(tblpathuser.DisplayText());
        sessao.RemotePassword(tblpathpw.DisplayText());
        dbdados.RemoteDatabase(tblpathbanco.DisplayText());
        // Opening pings the server with the login, so address, host and port must be set by now.
        sessao.Open();
        registra_senhas(sessao);
    }
    dbdados.Open();
}
