# Sourced by the scripts that build what becomes the Debian package: the options its build takes.
# Debian's hardening for what runs as root and as the service user (fortified functions, stack
# protection, read-only relocations bound at start), and debug symbols for the -dbgsym package.
bandeira_do_pacote() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
opcoes_do_pacote=(
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_CXX_FLAGS=$(bandeira_do_pacote CPPFLAGS) $(bandeira_do_pacote CXXFLAGS)"
    "-DCMAKE_EXE_LINKER_FLAGS=$(bandeira_do_pacote LDFLAGS)"
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
)
