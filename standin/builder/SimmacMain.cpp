// tarnwick-simmac: builds simulated Macs (see SimmacCommand.h and standin/README.md).
#include <iostream>

#include "standin/builder/SimmacCommand.h"

int main(int argc, char** argv) {
    return tarnwick::standin::runSimmacCommand(std::vector<std::string>(argv + 1, argv + argc),
                                               std::cout, std::cerr);
}
