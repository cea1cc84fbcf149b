#pragma once

// A socket on a loopback port that takes connections into its queue and never answers: a database
// server that hangs. Closed when destroyed.
class ServidorMudo {
public:
    explicit ServidorMudo(int porta);
    ~ServidorMudo();
    ServidorMudo(const ServidorMudo&) = delete;
    ServidorMudo& operator=(const ServidorMudo&) = delete;

    // How many connections were made to it since the last call.
    int conexoes();

private:
    int ouvinte_;
};
