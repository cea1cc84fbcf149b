#pragma once

#include <string>
#include <string_view>
#include <vector>

// What restic said on its error output, read a line at a time: with --json it writes its errors
// about single files as JSON objects ({"message_type":"error","item":…}), and a later restic its
// fatal error too ({"message_type":"exit_error",…}); the rest is text, its fatal error on a line
// of its own ("Fatal: …"), sometimes followed by a Go stack.
class ErrosDoRestic {
public:
    void le(std::string_view linha);

    // The files restic could not read, as it named them.
    const std::vector<std::string>& arquivos() const { return arquivos_; }
    // Why restic failed, in Portuguese, with restic's own first error line after it: the
    // repository out of reach, a wrong password, a lock, a full disk, no repository there.
    // `codigo` is restic's exit code (a later restic says the reason in it).
    std::string motivo(int codigo) const;

private:
    std::vector<std::string> arquivos_;
    std::string fatal_;              // the fatal error's text
    std::vector<std::string> texto_; // the lines that are neither JSON nor a Go stack
    bool pilha_ = false;             // a Go stack began: what follows is not a reason
};
