#pragma once

#include "database.h"
#include "field.h"
#include "session.h"
#include "table.h"

#include <filesystem>

// The data module: the settings table `path` in the working directory, read through a local
// session, and the installation's data database, in a folder or on a database server as the
// settings say.
class Tdm {
public:
    Tdm();
    Tdm(const Tdm&) = delete;
    Tdm& operator=(const Tdm&) = delete;
    ~Tdm();

    // The end of loading: the settings session is active and its database connected.
    void Loaded();
    // Reads the settings and opens the data database accordingly. A failure leaves the module
    // as far as it got.
    void DataModuleCreate();
    // Opens the settings table alone, for what it says, without reaching the data database.
    void abre_tabela_path();

    engine::Database dblocal;
    engine::Session sessao;
    engine::Database dbdados;
    engine::Table tblpath;
    engine::Session slocal;

    engine::Field& tblpathdados;
    engine::Field& tblpathlocal;
    engine::Field& tblpathipserver;
    engine::Field& tblpathhostserver;
    engine::Field& tblpathbanco;
    engine::Field& tblpathportabanco;
    engine::Field& tblpathuser;
    engine::Field& tblpathpw;

    // The session's folder for temporary files: "temp" below the working directory.
    std::filesystem::path pasta_temp;
};

// The data module while the program runs; set by the application object.
extern Tdm* dm;
