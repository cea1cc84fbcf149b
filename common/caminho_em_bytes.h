#pragma once

#include <QString>
#include <string>
#include <string_view>

// A path on this system is bytes, not always UTF-8: a folder a program named in Latin-1 has bytes
// that are no UTF-8 at all. Text made from such bytes keeps each byte that is not part of UTF-8 as
// a code unit of its own (U+DC80 to U+DCFF, as Python's "surrogateescape" does), so that turning
// the text back gives the very bytes, and the folder is found.
QString texto_de_bytes(std::string_view bytes);
std::string bytes_de_texto(const QString& texto);
