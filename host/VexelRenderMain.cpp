// vexel-render: see host/RenderTool.h.
#include <iostream>
#include <string>
#include <vector>

#include "host/RenderTool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RefHost::runVexelRender(args, std::cout, std::cerr);
}
