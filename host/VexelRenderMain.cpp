// vexel-render: see host/RenderTool.h.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "host/RenderTool.h"

int main(int argc, char** argv) {
    RefHost::holdStandardStreams();
    RefHost::stopOnSignals();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = RefHost::runVexelRender(args, std::cout, std::cerr);
    // The tool flushes what it writes as it goes (a failure has its status);
    // this is for anything left.
    std::cout.flush();
    std::fflush(nullptr);
    if (const int signal = RefHost::stopSignal()) {
        RefHost::endBySignal(signal);
        return 128 + signal;
    }
    return status;
}
