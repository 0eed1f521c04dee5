// vexel-render: see host/RenderTool.h.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "host/RenderTool.h"

int main(int argc, char** argv) {
    RefHost::stopOnSignals();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = RefHost::runVexelRender(args, std::cout, std::cerr);
    if (const int signal = RefHost::stopSignal()) {
        // Ended by the signal, as its sender expects (a shell stops a script
        // on an interrupted command only when it sees the signal).
        std::cout.flush();
        std::fflush(nullptr);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return status;
}
