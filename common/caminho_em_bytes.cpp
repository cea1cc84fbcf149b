#include "caminho_em_bytes.h"

namespace {

constexpr char16_t kPrimeiroByte = 0xDC80; // where the bytes 0x80 to 0xFF that are no UTF-8 go

// The length of the UTF-8 sequence at `inicio`, or 0 when it is not one (cut short, overlong, a
// surrogate or beyond U+10FFFF).
std::size_t sequencia(std::string_view bytes, std::size_t inicio) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char primeiro = byte(inicio);
    std::size_t tamanho = 0;
    char32_t minimo = 0;
    if (primeiro >= 0xC2 && primeiro <= 0xDF) {
        tamanho = 2;
        minimo = 0x80;
    } else if (primeiro >= 0xE0 && primeiro <= 0xEF) {
        tamanho = 3;
        minimo = 0x800;
    } else if (primeiro >= 0xF0 && primeiro <= 0xF4) {
        tamanho = 4;
        minimo = 0x10000;
    } else {
        return 0;
    }
    if (inicio + tamanho > bytes.size())
        return 0;
    char32_t ponto = primeiro & (0x7F >> tamanho);
    for (std::size_t i = 1; i < tamanho; ++i) {
        if ((byte(inicio + i) & 0xC0) != 0x80)
            return 0;
        ponto = (ponto << 6) | (byte(inicio + i) & 0x3F);
    }
    if (ponto < minimo || ponto > 0x10FFFF || (ponto >= 0xD800 && ponto <= 0xDFFF))
        return 0;
    return tamanho;
}

} // namespace

QString texto_de_bytes(std::string_view bytes) {
    QString texto;
    texto.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            texto += QLatin1Char(static_cast<char>(byte));
            ++i;
        } else if (const std::size_t tamanho = sequencia(bytes, i); tamanho > 0) {
            texto += QString::fromUtf8(bytes.data() + i, static_cast<qsizetype>(tamanho));
            i += tamanho;
        } else {
            texto += QChar(static_cast<char16_t>(kPrimeiroByte + (byte - 0x80)));
            ++i;
        }
    }
    return texto;
}

std::string bytes_de_texto(const QString& texto) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(texto.size()));
    qsizetype inicio = 0; // of the run of ordinary text not yet turned into bytes
    const auto fecha = [&](qsizetype ate) {
        if (ate > inicio)
            bytes += QStringView(texto).mid(inicio, ate - inicio).toUtf8().toStdString();
    };
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char16_t unidade = texto[i].unicode();
        // A lone low surrogate from the range above is the byte it stands for.
        const bool sozinha = unidade >= kPrimeiroByte && unidade <= 0xDCFF &&
                             (i == 0 || !QChar::isHighSurrogate(texto[i - 1].unicode()));
        if (!sozinha)
            continue;
        fecha(i);
        bytes += static_cast<char>(0x80 + (unidade - kPrimeiroByte));
        inicio = i + 1;
    }
    fecha(texto.size());
    return bytes;
}
