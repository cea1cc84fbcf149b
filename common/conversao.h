#pragma once

#include <QString>
#include <stdexcept>

class ErroConversao : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text as a signed 32-bit integer: leading blanks are skipped, a sign is allowed, and a $ or 0x
// prefix reads the digits as hexadecimal (up to 32 bits, as two's complement). Anything else,
// a trailing blank included, fails with an error that quotes the text.
qint32 inteiro_de_texto(const QString& texto);
