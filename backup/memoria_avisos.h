#pragma once

#include "decisao_avisos.h"

#include <filesystem>

// What one account told of each destination, kept in a file of its state folder (outside every
// destination: a backup disk that is not plugged in is a problem to tell too). `quem` names
// who tells: the runs' messages and the till's notices each keep their own.
class MemoriaDosAvisos {
public:
    MemoriaDosAvisos(const QString& quem, const std::filesystem::path& destino);

    // Nothing for a memory that is missing or cannot be read: each problem is then new.
    MemoriaDeAvisos le() const;
    // A memory that cannot be written only forgets: never throws.
    void grava(const MemoriaDeAvisos& memoria) const;

private:
    QString arquivo_;
    QString grupo_;
};
